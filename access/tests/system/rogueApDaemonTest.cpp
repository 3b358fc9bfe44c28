// Rogue AP detection on the virtual access point: neighbours set in the
// simulated driver are found by a scan from the web, the trusted list goes
// out and back in through the web's export and import, refused imports leave
// it alone, and its lines come back after a save and a restart. Needs root or
// user namespaces.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>

#include "device/tests/system/sandboxRun.h"

namespace {

namespace fs = std::filesystem;

class RogueDaemon : public ::testing::Test {
protected:
    void SetUp() override {
        const char *src = std::getenv("AP_SOURCE_DIR");
        const char *bin = std::getenv("AP_BINARY_DIR");
        src_ = src ? src : ".";
        bin_ = bin ? bin : ".";
        int status = 0;
        const std::string check = sandbox_test::runOutput(src_ + "/scripts/sandbox --check", &status);
        if (status != 0) GTEST_SKIP() << "no device sandbox here: " << check;
        char tmpl[] = "/tmp/roguedevXXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        dir_ = tmpl;
        sandbox_ = src_ + "/scripts/sandbox --build " + bin_ + " --device " + (dir_ / "dev").string();
    }
    void TearDown() override {
        if (dir_.empty()) return;
        sandbox_test::runOutput(sandbox_ + " --stop");
        fs::remove_all(dir_);
    }
    fs::path dev(const std::string &rel) const { return dir_ / "dev" / rel; }
    void start(const std::string &until) {
        const size_t seen = sandbox_test::readFile(dev("syslog.log")).size();
        int status = -1;
        const std::string out = sandbox_test::runOutput(
            sandbox_ + " --background " + (dir_ / "pid").string() + " -- env AP_CLI_PORT=2325 " + bin_ + "/apd", &status);
        ASSERT_EQ(status, 0) << out;
        ASSERT_TRUE(sandbox_test::waitServing(dir_ / "dev", 120)) << sandbox_test::readFile(dev("console.log"));
        // A loaded machine can take long to start the device.
        for (int i = 0; i < 1200; ++i) {
            if (sandbox_test::readFile(dev("syslog.log")).find(until, seen) != std::string::npos) return;
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
        FAIL() << "start-up did not log \"" << until << "\"";
    }
    std::string inside(const std::string &cmd) {
        return sandbox_test::runOutput(sandbox_ + " --exec -- sh -c '" + cmd + "'");
    }
    // The administrator's browser logs in (the factory account's digest) before each call.
    void login() {
        sandbox_test::runOutput(sandbox_ + " --exec -- curl -s -c /tmp/admin.jar -o /dev/null "
                                           "\"http://127.0.0.1:80/zux/zux_http_LoginCheck?name=admin&password="
                                           "21232F297A57A5A743894A0E4A801FC3\"");
    }
    std::string web(const std::string &name, const std::string &form) {
        login();
        return sandbox_test::runOutput(sandbox_ + " --exec -- curl -s -b /tmp/admin.jar http://127.0.0.1:80/zux/" + name +
                                       " --data-binary @- <<'EOF'\n" + form + "\nEOF");
    }
    std::string cli(const std::string &lines) {
        std::string out;
        // Status 2: the device is still starting (slow on a loaded machine).
        for (int i = 0; i < 450; ++i) {
            int status = 0;
            out = sandbox_test::runOutput(sandbox_ + " --exec -- " + bin_ + "/tools/apcli --console " + (dir_ / "dev" / "run" / "console.sock").string() + " " + lines, &status);
            if (status != 2) break;
            std::this_thread::sleep_for(std::chrono::milliseconds(200));
        }
        return out;
    }
    // Waits until the simulated driver reports the BSS in that state.
    bool bssBecomes(const std::string &ifname, const std::string &state, int seconds) {
        for (int i = 0; i < seconds * 4; ++i) {
            if (inside("wl -i " + ifname + " bss") == state + "\n") return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(250));
        }
        return false;
    }
    std::string get(const std::string &name) {
        login();
        return sandbox_test::runOutput(sandbox_ + " --exec -- curl -s -b /tmp/admin.jar http://127.0.0.1:80/zux/" + name);
    }
    // An upload of a file made inside the device.
    std::string upload(const std::string &name, const std::string &content) {
        inside("printf \"%s\" \"" + content + "\" > /tmp/upload.txt");
        login();
        return sandbox_test::runOutput(sandbox_ + " --exec -- curl -s -b /tmp/admin.jar -F file=@/tmp/upload.txt http://127.0.0.1:80/zux/" + name);
    }
    std::string src_, bin_, sandbox_;
    fs::path dir_;
};

TEST_F(RogueDaemon, ScanTrustExportImportAndReplay) {
    start("Rogue Ap Detect initialization OK.");
    inside("neighbours eth1 0a:00:00:00:00:01 Cafe 6 -40 wpa2 0a:00:00:00:00:02 \"\" 11 -70 wep");
    inside("neighbours eth2 0a:00:00:00:00:03 Lab 36 -55 wpa-wpa2");
    std::string out = cli("-c \"configure terminal\" -c \"rogue-ap-detect enable 1\" -c end");
    std::string r = get("zux_Http_RAD_scan");
    EXPECT_NE(r.find("\"scanTime\":\t15"), std::string::npos) << r;
    bool done = false;
    for (int i = 0; i < 60 && !done; ++i) {
        done = get("zux_Http_RAD_scanState").find("\"refresh\":\ttrue") != std::string::npos;
        if (!done) std::this_thread::sleep_for(std::chrono::milliseconds(250));
    }
    ASSERT_TRUE(done);
    r = get("zux_Http_RAD_getRATable");
    for (const char *m : {"0A:00:00:00:00:01", "0A:00:00:00:00:02", "0A:00:00:00:00:03"})
        EXPECT_NE(r.find(m), std::string::npos) << m << "\n" << r;
    EXPECT_NE(r.find("\"Security\":\t4"), std::string::npos) << r;

    get("zux_Http_RAD_addTAEntry?bssid_add=0a:00:00:00:00:01");
    get("zux_Http_RAD_addTAEntry?bssid_add=0a:00:00:00:00:09");
    r = get("zux_Http_RAD_getRATable");
    EXPECT_EQ(r.find("0A:00:00:00:00:01"), std::string::npos) << "trusted now: " << r;
    const std::string exported = get("zux_Http_RAD_export");
    EXPECT_EQ(exported, "0A:00:00:00:00:01 0A:00:00:00:00:09 \n");
    EXPECT_EQ(inside("ls /tmp | grep rougeap"), "") << "the export's file is gone";

    // Refused imports leave the list as it was.
    get("zux_Http_RAD_fileOp?fileOpMode=1");
    const std::string big(9000, 'A');
    for (const std::string &bad : {std::string("0A:00:00:00:00:05 AA:BB:CC:DD:EE\n"), big, std::string("")}) {
        r = upload("zux_Http_RAD_import", bad);
        EXPECT_NE(r.find("\"success\":\tfalse"), std::string::npos) << bad.substr(0, 40) << "\n" << r;
        EXPECT_EQ(get("zux_Http_RAD_export"), exported);
    }
    // Replace with the exported list plus one, in mode 1.
    get("zux_Http_RAD_delTAEntry?bssid_del=0a:00:00:00:00:09");
    r = upload("zux_Http_RAD_import", "0A:00:00:00:00:01 0A:00:00:00:00:09 \n0a-00-00-00-00-03\n");
    EXPECT_NE(r.find("\"success\":\ttrue"), std::string::npos) << r;
    EXPECT_NE(get("zux_Http_RAD_importState").find("\"refresh\":\ttrue"), std::string::npos);
    EXPECT_EQ(get("zux_Http_RAD_export"), "0A:00:00:00:00:01 0A:00:00:00:00:09 0A:00:00:00:00:03 \n");

    const std::string running = cli("-c \"show running-config\" -c \"write memory\"");
    const std::string lines = "rogue-ap-detect enable 1\r\nrogue-ap-detect tatable add 0a:00:00:00:00:01\r\n"
                              "rogue-ap-detect tatable add 0a:00:00:00:00:09\r\n"
                              "rogue-ap-detect tatable add 0a:00:00:00:00:03\r\n";
    EXPECT_NE(running.find(lines), std::string::npos) << running;
    sandbox_test::runOutput(sandbox_ + " --stop");
    start("Rogue Ap Detect initialization OK.");
    const std::string again = cli("-c \"show running-config\"");
    EXPECT_NE(again.find(lines), std::string::npos) << again;
    EXPECT_NE(cli("-c \"show rogue-ap-detect status\"").find("\tCurrent rogue ap detect status : enable\r\n"),
              std::string::npos);
}

}  // namespace
