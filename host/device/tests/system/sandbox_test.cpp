// The device sandbox (scripts/sandbox): needs root or user namespaces.
#include "testdir.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

namespace {

// `status` is the exit code 0 to 255, or -1 when the command could not be started or was ended by
// a signal.
struct Result {
    int status;
    std::string out;
};

// Reads to end of file before `pclose`, so a command with much output never blocks on a full pipe.
// A background process that keeps the pipe open would hold this call up, which is why the peer
// started further down redirects its output.
Result run(const std::string &cmd) {
    Result r{-1, ""};
    FILE *p = popen(cmd.c_str(), "r");  // standard error stays the test's
    if (!p) return r;
    char buf[4096];
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, p)) > 0) r.out.append(buf, n);
    int raw = pclose(p);
    r.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
    return r;
}

// Gives the start of a shell command line, not a path: callers append options and may put a
// variable assignment such as PATH=... in front. Unset variables fall back to the current
// directory.
std::string sandbox() {
    const char *src = getenv("AP_SOURCE_DIR");
    const char *bin = getenv("AP_BINARY_DIR");
    return std::string(src ? src : ".") + "/scripts/sandbox --build " + (bin ? bin : ".");
}

// Returns the first line without its newline; a missing or empty file gives an empty string, so a
// poll can call it while the file is being replaced.
std::string sandbox_test_read(const std::filesystem::path &p) {
    std::ifstream in(p);
    std::string s;
    std::getline(in, s);
    return s;
}

// Uses `lstat`, so a symbolic link counts as present even when its target does not exist.
bool hostHas(const char *path) {
    struct stat st;
    return lstat(path, &st) == 0;
}

class SandboxTest : public ::testing::Test {
protected:
    TestDir dir;
    std::string device;
    // `device` is filled in only after the check passes. A skip here leaves it empty, and since
    // TearDown still runs after a skip, that is how it knows there is nothing to stop.
    void SetUp() override {
        Result check = run(sandbox() + " --check");
        if (check.status != 0) GTEST_SKIP() << "no device sandbox here: " << check.out;
        device = sandbox() + " --device " + (dir / "dev");
    }
    void TearDown() override {
        if (!device.empty()) run(device + " --stop");
    }
};

TEST_F(SandboxTest, InsideSeesOnlyItsOwnDeviceAndWritesLandInTheDeviceFolder) {
    // Taken before the device starts, because a host may have this folder already; the last check
    // only asks that the run did not change that.
    bool hostQuolnet = hostHas("/quolnet");
    std::ofstream(dir / "hostonly") << "x";
    Result r = run(device + " -- sh -c '"
                            "ls /sys/class/net | tr \"\\n\" \" \"; echo;"
                            "echo saved > /mnt/rwfs/probe; echo q > /quolnet/probe;"
                            "echo 2 > /proc/irq/163/smp_affinity && cat /proc/irq/163/smp_affinity;"
                            "nvram get rftestflag;"
                            "wc -c < /dev/bcm_flash_chrdev;"
                            "cat /proc/1/cmdline | tr \"\\0\" \" \"; echo;"
                            "[ -e " + (dir / "hostonly") + " ] && echo host /tmp || echo fresh /tmp;"
                            "grep CapBnd /proc/self/status; exit 3'");
    EXPECT_EQ(r.status, 3) << r.out;
    // The script prints exactly one line per probe, seven in all, and the reads below take them in
    // the same order. A probe added above needs its read at the same place here.
    std::istringstream lines(r.out);
    std::string line;
    std::getline(lines, line);
    EXPECT_EQ(line, "eth0 lo ") << r.out;
    std::getline(lines, line);
    EXPECT_EQ(line, "2");  // the scratch /proc/irq took the write
    std::getline(lines, line);
    EXPECT_EQ(line, "1");  // the default image boots in normal mode
    std::getline(lines, line);
    EXPECT_EQ(line, std::to_string(std::filesystem::file_size(dir / "dev/flash.img")));  // the image
    std::getline(lines, line);
    EXPECT_NE(line.find("sandbox --inside"), std::string::npos) << line;  // its own PID namespace
    std::getline(lines, line);
    EXPECT_EQ(line, "fresh /tmp");
    std::getline(lines, line);
    // Parses the hexadecimal mask after the tab; bit 25 is the value 0x2000000, which must be
    // absent from the bounding set.
    unsigned long long caps = std::stoull(line.substr(line.find('\t') + 1), nullptr, 16);
    EXPECT_EQ(caps & (1ull << 25), 0u) << line;  // CAP_SYS_TIME: the host clock is out of reach
    EXPECT_EQ(readText(dir / "dev/rwfs/probe"), "saved\n");
    EXPECT_EQ(readText(dir / "dev/quolnet-root/probe"), "q\n");
    EXPECT_EQ(hostHas("/quolnet"), hostQuolnet);
}

// The script is the same on every boot and tells them apart by the number of lines in `boots`,
// which persists in the device folder. Line one leads to exit 75, line two to the reboot command,
// whose sleep keeps the shell from falling through to the final echo, and line three to the normal
// end.
TEST_F(SandboxTest, RebootStartsTheDeviceAgainOnTheSameFolder) {
    // First boot: the daemon exits with the reboot status (a bridge over a
    // macvlan of eth0 makes the old namespace slow to go); second: the
    // device's reboot command; third: a plain exit.
    Result r = run(device + " -- sh -c '"
                            "echo boot $(ls /sys/class/net | grep -x eth0) >> /mnt/rwfs/boots;"
                            "n=$(wc -l < /mnt/rwfs/boots);"
                            "[ $n = 1 ] && { ip link add link eth0 name eth0.1 type macvlan; ip link add br1 type bridge;"
                            "  ip link set eth0.1 master br1; nvram set kept=yes commit set lost=yes; exit 75; };"
                            "[ $n = 2 ] && { reboot; sleep 100; };"
                            "echo kept=$(nvram get kept) lost=$(nvram get lost); exit 0'");
    EXPECT_EQ(r.status, 0) << r.out;
    // Every boot has its wired side, though the old pair outlives its device.
    EXPECT_EQ(readText(dir / "dev/rwfs/boots"), "boot eth0\nboot eth0\nboot eth0\n");
    // The live nvram store lives in /tmp: a reboot starts from what was committed.
    EXPECT_EQ(r.out, "kept=yes lost=\n");
}

// The LAN outlives the device: a peer started there answers the device
// after a reboot and after a new start on the folder; the LAN ends with its
// last process. Each start's clock since boot begins at 0.
TEST_F(SandboxTest, LanAndItsPeersOutliveTheDevicesRestarts) {
    // The device idles until the test creates the `reboot` file. It removes the file before
    // exiting with 75, or the next start on the same folder would reboot at once.
    const std::string boot = " -- sh -c 'while [ ! -e /mnt/rwfs/reboot ]; do sleep 0.1; done; rm /mnt/rwfs/reboot; exit 75'";
    Result r = run(device + " --background " + (dir / "pid") + boot);
    ASSERT_EQ(r.status, 0) << r.out;
    // This is shell text, evaluated anew on each run: it prints the identity of the network
    // namespace behind the current `lan.pid`, so equal output before and after means the same LAN.
    const std::string lanNs = "readlink /proc/$(cat " + (dir / "dev/run/lan.pid") + ")/ns/net";
    const std::string lan = run(lanNs).out;
    r = run(device + " --lan -- sh -c 'ip addr add 10.78.0.1/24 dev lan0 && "
                     "{ setsid python3 -m http.server --bind 10.78.0.1 7000 >/dev/null 2>&1 </dev/null & echo $!; }'");
    ASSERT_EQ(r.status, 0) << r.out;
    const std::string peer = r.out.substr(0, r.out.find('\n'));
    // Tries up to 50 times with 0.2 s between, and prints nothing if the peer never answers, so
    // the comparison fails with an empty string.
    auto reached = [&] {
        // The address the device gives itself is gone after each restart.
        return run(device + " --exec -- sh -c 'ip addr add 10.78.0.2/24 dev eth0 2>/dev/null; ip link set eth0 up; "
                            "for i in $(seq 50); do curl -s -o /dev/null http://10.78.0.1:7000/ && { echo reached; break; }; "
                            "sleep 0.2; done'")
            .out;
    };
    // A host up for more than a minute would fail the limit of 60 if the device saw the host's
    // clock.
    auto uptime = [&] { return std::stod(run(device + " --exec -- cut -d\" \" -f1 /proc/uptime").out); };
    EXPECT_EQ(reached(), "reached\n");
    EXPECT_LT(uptime(), 60);

    const std::string firstDevice = sandbox_test_read(dir / "dev/run/device.pid");
    std::ofstream(dir / "dev/rwfs/reboot") << "";
    // Waits up to 600 x 0.1 s = 60 s for both signs: a new pid alone does not show that the start
    // is finished, and a ready mark alone may belong to the first start.
    for (int i = 0; i < 600 && (sandbox_test_read(dir / "dev/run/device.pid") == firstDevice ||
                                !hostHas((dir / "dev/run/ready").c_str()));
         ++i)
        usleep(100000);
    ASSERT_NE(sandbox_test_read(dir / "dev/run/device.pid"), firstDevice) << "no reboot";
    EXPECT_EQ(reached(), "reached\n") << "after the reboot";
    EXPECT_LT(uptime(), 60);

    ASSERT_EQ(run(device + " --stop").status, 0);
    EXPECT_TRUE(hostHas((dir / "dev/run/lan.pid").c_str())) << "the peer keeps the LAN";
    r = run(device + " --background " + (dir / "pid") + boot);
    ASSERT_EQ(r.status, 0) << r.out;
    EXPECT_EQ(run(lanNs).out, lan) << "the same LAN";
    EXPECT_EQ(reached(), "reached\n") << "after a new start";

    // The peer has to go first: as the stop above showed, the LAN stays while a process still
    // lives in it.
    kill(pid_t(std::stol(peer)), SIGTERM);
    ASSERT_EQ(run(device + " --stop").status, 0);
    EXPECT_FALSE(hostHas((dir / "dev/run/lan.pid").c_str())) << "the LAN ends with its last process";
}

TEST_F(SandboxTest, BackgroundDeviceIsReachableFromTheLan) {
    Result r = run(device + " --background " + (dir / "pid") + " -- sleep 600");
    ASSERT_EQ(r.status, 0) << r.out;
    EXPECT_TRUE(hostHas((dir / "pid").c_str()));
    // Joins the running device rather than starting another: process 1 seen from here must carry
    // the command given at the start.
    r = run(device + " --exec -- sh -c 'ip addr add 10.77.0.2/24 dev eth0 && ip link set eth0 up && "
                     "cat /proc/1/cmdline | tr \"\\0\" \" \"'");
    EXPECT_EQ(r.status, 0) << r.out;
    EXPECT_NE(r.out.find("sleep 600"), std::string::npos) << r.out;
    r = run(device + " --lan -- sh -c 'ls /sys/class/net >/dev/null; ip -o link | cut -d: -f2 | tr -d \"\\n\"; echo;"
                     "ip addr add 10.77.0.1/24 dev lan0 && busybox ping -c 1 -W 3 10.77.0.2 >/dev/null && echo reached'");
    // Cutting at the colons leaves each name with a leading space, and removing the newlines joins
    // them into one string.
    EXPECT_NE(r.out.find(" lo lan0 lan0p@"), std::string::npos) << r.out;  // the bridge and the device's port
    EXPECT_NE(r.out.find("reached"), std::string::npos) << r.out;

    r = run(device + " --stop");
    EXPECT_EQ(r.status, 0) << r.out;
    EXPECT_FALSE(hostHas((dir / "dev/ports").c_str()));
    EXPECT_FALSE(hostHas((dir / "dev/run/sandbox.pid").c_str()));
    EXPECT_FALSE(hostHas((dir / "dev/run/lan.pid").c_str()));
    r = run(device + " --exec -- true");
    EXPECT_NE(r.status, 0);
}

TEST_F(SandboxTest, FrontEndsAreForwardedToTheHostLoopback) {
    if (!hostHas(toolPath("apforward").c_str())) GTEST_SKIP() << "apforward is not built";
    // Each `nc` serves a single connection and ends, so the loop listens again for the next one.
    Result r = run(device + " --background " + (dir / "pid") +
                   " -- sh -c 'while :; do echo device cli | busybox nc -l -p 23; done'");
    ASSERT_EQ(r.status, 0) << r.out;
    std::string port;
    // The forwarder may write its file after the start returns, so this polls for up to 5 s; each
    // row is a name, an address and a port.
    for (int i = 0; i < 50 && port.empty(); ++i) {
        std::istringstream ports(readText(dir / "dev/ports"));
        std::string name, addr, p;
        while (ports >> name >> addr >> p)
            if (name == "cli") port = p;
        if (port.empty()) usleep(100000);
    }
    ASSERT_FALSE(port.empty()) << readText(dir / "dev/ports");
    r = run("timeout 5 busybox nc 127.0.0.1 " + port + " </dev/null");
    EXPECT_EQ(r.out, "device cli\n");
}

// Where namespaces cannot be made (here: an unshare that always fails) the
// device does not start and says why.
TEST(SandboxRefusal, NoNamespacesNoDevice) {
    // A plain TEST with its own folder, since the fixture would skip on the very hosts where this
    // refusal matters.
    TestDir dir;
    std::filesystem::create_directories(dir / "bin");
    std::ofstream(dir / "bin/unshare") << "#!/bin/sh\nexit 1\n";
    std::filesystem::permissions(dir / "bin/unshare", std::filesystem::perms::owner_all);
    // The fake folder comes first in the search path, and the assignment holds only for the
    // command it precedes.
    std::string path = "PATH=" + (dir / "bin") + ":$PATH ";
    Result r = run(path + sandbox() + " --device " + (dir / "dev") + " -- true 2>&1");
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.out.find("cannot create mount, network, IPC and PID namespaces"), std::string::npos) << r.out;
    // The refusal must come before anything is set up in the device folder.
    EXPECT_FALSE(hostHas((dir / "dev/flash.img").c_str()));
    // The fixture's SetUp relies on this non-zero status to skip.
    EXPECT_EQ(run(path + sandbox() + " --check").status, 1);
}

}  // namespace
