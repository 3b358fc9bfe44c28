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

#include "device/tests/system/daemonFixture.h"

namespace {

namespace fs = std::filesystem;

class RogueDaemon : public sandbox_test::DaemonTest {
protected:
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
