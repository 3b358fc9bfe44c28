// Firmware upgrade of the virtual access point, as its users run it: an
// image uploaded through the web front end with the progress read while it
// writes, and one fetched by the CLI from a TFTP server (tftpd-hpa) in the
// LAN; each restarts the device on the new version. Needs root or user
// namespaces.
#include <gtest/gtest.h>

#include <signal.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "device/tests/system/daemonFixture.h"

namespace {

namespace fs = std::filesystem;
using sandbox_test::readFile;
using sandbox_test::runOutput;

class FirmwareDaemon : public sandbox_test::DaemonTest {
protected:
    void SetUp() override {
        DaemonTest::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        fs::create_directories(dir_ / "dev");
        fs::create_directories(dir_ / "tftp");
        // The device image carries the public half of a test key.
        int status = -1;
        std::string blob = runOutput(bin_ + "/tools/mkfirmware --make-key " + (dir_ / "key.pem").string() + " 2>/dev/null", &status);
        ASSERT_EQ(status, 0);
        blob.erase(blob.find_last_not_of("\n") + 1);
        ASSERT_EQ(blob.size(), 200u);
        std::ofstream(dev("product.conf")) << readFile(src_ + "/host/pal/product.default.conf") << "upgrade_key=" << blob << "\n";
    }
    std::string image(const std::string &name, const std::string &args) {
        const std::string out = (dir_ / name).string();
        int status = -1;
        runOutput(bin_ + "/tools/mkfirmware --key " + (dir_ / "key.pem").string() + " --product " + dev("product.conf").string() +
                      " --out " + out + " " + args,
                  &status);
        EXPECT_EQ(status, 0) << name;
        return out;
    }
    void start() { DaemonTest::start("", "AP_CLI_PORT=2329"); }
    std::string port(const std::string &name) {
        const std::string ports = readFile(dev("ports"));
        const size_t at = ports.find(name + " 127.0.0.1 ");
        return at == std::string::npos ? "" : ports.substr(at + name.size() + 11, ports.find('\n', at) - at - name.size() - 11);
    }
    // The administrator's browser on the host, through the forwarded port:
    // logged in with the factory account's digest, then the call.
    // A login of its own in the cookie jar named.
    std::string logIn(const std::string &name) {
        const std::string jar = (dir_ / name).string();
        runOutput("curl -s -c " + jar + " -o /dev/null \"http://127.0.0.1:" + port("web") +
                  "/zux/zux_http_LoginCheck?name=admin&password=21232F297A57A5A743894A0E4A801FC3\"");
        return jar;
    }
    std::string asLoggedIn(const std::string &jar, const std::string &handler, const std::string &curlArgs = "") {
        return runOutput("curl -s -b " + jar + " " + curlArgs + " http://127.0.0.1:" + port("web") + "/zux/" + handler);
    }
    std::string browser(const std::string &handler, const std::string &curlArgs = "") {
        return asLoggedIn(logIn("admin.jar"), handler, curlArgs);
    }
    // One try on the console line: an upgrade ends its session by restarting
    // the device, and a retry would run it again.
    sandbox_test::Result cliOnce(const std::string &lines) {
        return sandbox_test::run(sandbox_ + " --exec -- " + bin_ + "/tools/apcli --console " + dev("run/console.sock").string() +
                                 " " + lines);
    }
    std::string installedVersion() { return readFile(dev("flash.img")).substr(0x146008, 4); }
};

TEST_F(FirmwareDaemon, WebUploadShowsProgressWritesTheFlashAndRestartsOnTheNewVersion) {
    // Partitions large enough that the write takes a while.
    const std::string good = image("good.bin", "--version '1.0.1 1 1' --payload 0x300000");
    start();
    const std::string flashBefore = readFile(dev("flash.img"));
    ASSERT_EQ(installedVersion(), std::string("\0\1\0\0", 4));

    // An upload over the largest image is refused before anything is stored.
    {
        std::ofstream big(dir_ / "big.bin", std::ios::binary);
        big.seekp(16783508);
        big.put('\0');
    }
    const std::string refused = browser("zux_HttpFirmwareCheck", "-F file=@" + (dir_ / "big.bin").string());
    EXPECT_EQ(refused.find("\"errCode\":\t0"), std::string::npos) << refused;
    EXPECT_TRUE(readFile(dev("flash.img")) == flashBefore);
    fs::remove(dir_ / "big.bin");

    std::atomic<bool> polling{true};
    std::vector<std::string> progress;
    std::thread poller([&] {
        // One login of its own: a login per poll would fill the session
        // table and push out the upload's session while it is sent.
        const std::string jar = logIn("poll.jar");
        // Until the finished state: the restart that follows goes without
        // requests through the forwarded port.
        while (polling) {
            progress.push_back(asLoggedIn(jar, "zux_HttpProgressGet"));
            if (progress.back().find("\"cur_state\":\t6,") != std::string::npos) break;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
    });
    const size_t seen = readFile(dev("journal.log")).size();
    const std::string reply = browser("zux_HttpFirmwareCheck", "-F file=@" + good);
    EXPECT_NE(reply.find("\"errCode\":\t0"), std::string::npos) << reply;
    waitRestart(seen);
    polling = false;
    poller.join();

    bool during = false, done = false;
    for (const std::string &p : progress) {
        during |= p.find("\"total_num\":\t0,") == std::string::npos && p.find("\"total_num\"") != std::string::npos;
        done |= p.find("\"cur_state\":\t6,\n\t\t\"percent\":\t100") != std::string::npos;
    }
    EXPECT_TRUE(during) << "no progress read while it wrote (" << progress.size() << " polls)";
    std::string seenStates;
    for (const std::string &p : progress)
        if (seenStates.find(p) == std::string::npos) seenStates += p + "\n";
    EXPECT_TRUE(done) << "no finished state before the restart:\n" << seenStates;

    const std::string journal = readFile(dev("journal.log")).substr(seen);
    EXPECT_NE(journal.find("Flash flash write offset=0x150000 length=65536"), std::string::npos) << "os-image in fragments";
    EXPECT_NE(journal.find("Flash flash write offset=0x141008 length="), std::string::npos) << "the new index";
    EXPECT_NE(journal.find("Log log 0x70300005 Updated data to flash, return code 0."), std::string::npos);
    EXPECT_EQ(installedVersion(), std::string("\0\1\0\1", 4));
    const std::string flashAfter = readFile(dev("flash.img"));
    EXPECT_NE(flashAfter.substr(0x150000, 0x300000), flashBefore.substr(0x150000, 0x300000));

    // The running device now has that version: the same image is refused as such.
    EXPECT_NE(browser("zux_HttpFirmwareCheck", "-F file=@" + good).find("\"errCode\":\t50002"), std::string::npos);
}

TEST_F(FirmwareDaemon, CliFetchesFromATftpServerInTheLan) {
    const std::string fw = image("tftp/fw-1.0.2.bin", "--version '1.0.2 1 1'");
    fs::copy_file(fw, dir_ / "tftp" / "a b.bin");
    fs::copy_file(fw, dir_ / "tftp" / "a;b.bin");
    start();
    ASSERT_EQ(runOutput(sandbox_ + " --lan -- ip addr add 192.168.0.10/24 dev lan0"), "");
    startTftp(dir_ / "tftp", "192.168.0.10");

    for (const char *name : {"\"a b.bin\"", "\"a;b.bin\""}) {
        const size_t seen = readFile(dev("journal.log")).size();
        const sandbox_test::Result r = cliOnce(std::string("-c 'firmware upgrade 192.168.0.10 ") + name + "'");
        EXPECT_NE(r.status, 0) << r.out;
        EXPECT_NE(r.out.find("error code -1"), std::string::npos) << r.out;
        EXPECT_EQ(readFile(dev("journal.log")).find("Command tftp", seen), std::string::npos) << name << ": nothing fetched";
    }
    EXPECT_EQ(installedVersion(), std::string("\0\1\0\0", 4));

    const size_t seen = readFile(dev("journal.log")).size();
    const std::string out = cliOnce("-c 'firmware upgrade 192.168.0.10 fw-1.0.2.bin'").out;
    EXPECT_NE(out.find("Writing firmware 1.0.2 Build 00000001 Rel. 1"), std::string::npos) << out;
    EXPECT_NE(readFile(dev("journal.log")).find("Command tftp -g -l /tmp/httpUploadFile.bin -r fw-1.0.2.bin 192.168.0.10", seen),
              std::string::npos);
    waitRestart(seen);
    EXPECT_EQ(installedVersion(), std::string("\0\1\0\2", 4));
    // A restart makes a new wired side; the LAN end keeps its address.
    ASSERT_NE(runOutput(sandbox_ + " --lan -- ip -o addr show dev lan0").find(" 192.168.0.10/24 "), std::string::npos);
    const std::string again = cliOnce("-c 'firmware upgrade 192.168.0.10 fw-1.0.2.bin'").out;
    EXPECT_NE(again.find("error code 50002"), std::string::npos) << again;

    // The system command's upgrade: the same fetch and check, then its dialogue.
    image("tftp/fw-1.0.3.bin", "--version '1.0.3 1 1'");
    sandbox_test::Result r = cliOnce("-c 'upgrade 192.168.0.10 missing.bin'");
    EXPECT_NE(r.status, 0);
    EXPECT_NE(r.out.find(" Loading failed: no image missing.bin came from the TFTP server 192.168.0.10."), std::string::npos)
        << r.out;
    r = cliOnce("-c 'upgrade 192.168.0.10 fw-1.0.2.bin'");
    EXPECT_NE(r.out.find(" Loading failed: the image check refused fw-1.0.2.bin, error code 50002."), std::string::npos)
        << r.out;
    EXPECT_EQ(r.out.find("Loading success"), std::string::npos) << r.out;
    r = cliOnce("--answer 0 -c 'upgrade 192.168.0.10 fw-1.0.3.bin'");
    EXPECT_NE(r.out.find("Loading success\r\n"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("Upgrading firmware is cancelled."), std::string::npos) << r.out;
    EXPECT_EQ(installedVersion(), std::string("\0\1\0\2", 4));
    // The cancelled image gave the module back: the next one writes.
    const size_t before = readFile(dev("journal.log")).size();
    r = cliOnce("--answer 1 -c 'upgrade 192.168.0.10 fw-1.0.3.bin'");
    EXPECT_NE(r.out.find(" Start to upgrade firmware.Please wait......"), std::string::npos) << r.out;
    waitRestart(before);
    EXPECT_EQ(installedVersion(), std::string("\0\1\0\3", 4));
}

}  // namespace
