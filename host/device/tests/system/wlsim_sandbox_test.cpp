// The driver's stand-in tools inside the device sandbox: the configuration
// tool makes the radio and virtual AP devices, the tools share one driver
// state, killall reaches the stand-in daemons. Needs root or user namespaces.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdio>

#include "testdir.h"

namespace {

// Reads the command's standard output to its end before pclose, so a long output cannot block the
// child on a full pipe.
std::string runShell(const std::string &cmd, int *status) {
    std::string out;
    FILE *p = popen(cmd.c_str(), "r");
    if (!p) return out;
    char buf[4096];
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
    // pclose gives a wait status, not an exit code: on Linux exit 1 arrives as 256 and is unpacked
    // to 1, while a command ended by a signal gives -1.
    int raw = pclose(p);
    *status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
    return out;
}

TEST(WlSimSandbox, ToolsActOnTheSandboxDevices) {
    TestDir dir;
    const char *src = getenv("AP_SOURCE_DIR");
    const char *bin = getenv("AP_BINARY_DIR");
    std::string sandbox = std::string(src ? src : ".") + "/scripts/sandbox --build " + (bin ? bin : ".");
    int status = 0;
    std::string check = runShell(sandbox + " --check", &status);
    if (status != 0) GTEST_SKIP() << "no device sandbox here: " << check;
    std::string device = sandbox + " --device " + (dir / "dev");
    // One shell script does all the steps, and the checks below read its output line by line, so
    // the order of printing here is the order of the checks. The tr call folds the interface list
    // into one line, however many devices there are, and the echo ends that line.
    std::string out = runShell(device + " -- sh -c '"
                                        "nvram set wl0_vifs=\"wl0.1\"; nvram set wl0.1_bss_enabled=1;"
                                        "nvram set pci/1/1/macaddr=00:0a:eb:11:22:07;"
                                        "wlconf eth1 up && wlconf eth1 start;"
                                        "ls /sys/class/net | tr \"\\n\" \" \"; echo;"
                                        "cat /sys/class/net/eth1/address; nvram get wl0.1_ifname;"
                                        "wl -i wl0.1 bss; ip link set dev wl0.1 address 02:0a:eb:18:22:00;"
                                        "ip link set dev wl0.1 up; cat /sys/class/net/wl0.1/address;"
                                        "acsd; killall acsd; echo killed $?; killall acsd 2>/dev/null; echo again $?'",
                               &status);
    // The sandbox is stopped before the first check on the output, so a failing check does not
    // skip the stop.
    runShell(device + " --stop", &status);
    std::istringstream lines(out);
    std::string line;
    std::getline(lines, line);
    EXPECT_NE(line.find("eth1 "), std::string::npos) << out;
    EXPECT_NE(line.find("wl0.1 "), std::string::npos) << out;
    std::getline(lines, line);
    EXPECT_EQ(line, "00:0a:eb:11:22:07") << out;
    std::getline(lines, line);
    EXPECT_EQ(line, "wl0.1");
    std::getline(lines, line);
    // wl0.1 is up because wl0.1_bss_enabled was set before wlconf started the radio.
    EXPECT_EQ(line, "up");
    std::getline(lines, line);
    EXPECT_EQ(line, "02:0a:eb:18:22:00");
    std::getline(lines, line);
    EXPECT_EQ(line, "killed 0");
    std::getline(lines, line);
    // The first killall ended acsd, so the second finds none and exits with 1.
    EXPECT_EQ(line, "again 1");
    std::string journal = readText(dir / "dev/journal.log");
    EXPECT_NE(journal.find("wlconf eth1 up"), std::string::npos);
}

}  // namespace
