// Radio, region, WMM and band-steering settings of the virtual access point
// come back the same from the saved file after a restart; the front ends
// answer as their peers expect. Needs root or user namespaces.
#include <gtest/gtest.h>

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

// Drives a started device through its command line, web and controller sides. The test compares
// the text from running() and state() before and after a restart, so a setting that either of them
// covers shows up as a difference if it is lost.
class WlanReplayDaemon : public sandbox_test::DaemonTest {
protected:
    // Each line becomes its own -c argument in double quotes with no escaping, so a line must not
    // contain a double quote itself.
    std::string cli(const std::vector<std::string> &lines) {
        std::string args;
        for (const auto &l : lines) args += " -c \"" + l + "\"";
        return DaemonTest::cli(args);
    }
    // The administrator's browser: logged in with the factory account's digest, then the call.
    std::string web(const std::string &name, const std::string &query) {
        // curl sends the cookies in /tmp/admin.jar, so the login has to come first. With -D - the
        // response headers are part of the returned text, ahead of the body.
        login();
        return sandbox_test::runOutput(sandbox_ + " --exec -- curl -s -b /tmp/admin.jar -D - 'http://127.0.0.1:80/zux/" + name +
                                       "?" + query + "'");
    }
    // Cuts the text from the "!AP-2000" marker up to the closing "end". If a marker is missing,
    // the whole output is returned, so a failed comparison shows what the device really said.
    std::string running() {
        const std::string out = cli({"show running-config"});
        const size_t b = out.find("!AP-2000");
        const size_t e = out.find("\nend", b);
        return b == std::string::npos || e == std::string::npos ? out : out.substr(b, e - b);
    }
    // The device's answers to everything these settings cover.
    std::string state() {
        // Joins ten replies: three groups for each of two radios, two WMM records, band steering
        // and region. Radios are named by id here, 32 and 80 being 0x20 and 0x50.
        std::string s;
        for (const char *g : {"basic", "advance", "lb"})
            for (int id : {32, 80})
                s += controller(std::string(R"({"func":"zux_xcs_radio_get_)") + g + R"(","params":{"radioID":)" +
                                std::to_string(id) + "}}");
        // WMM is addressed by radio index 0 and 1, not by radio id.
        for (int idx : {0, 1})
            s += controller(R"({"func":"zux_velacs_qosGet","params":{"radioIdx":)" + std::to_string(idx) + "}}");
        s += controller(R"({"func":"zux_xcs_bandsteer_get","params":{}})");
        s += controller(R"({"func":"zux_xcs_region_get_code","params":{}})");
        return s;
    }
};

TEST_F(WlanReplayDaemon, EverySettingComesBackFromTheSavedFile) {
    start();
    // The image's region is fixed in flash: typed after start-up the region
    // command changes nothing; the controller may change it.
    cli({"configure terminal", "wlan-country-code DE"});
    EXPECT_NE(controller(R"({"func":"zux_xcs_region_get_code","params":{}})").find("841"), std::string::npos);
    EXPECT_EQ(web("zux_http_region_set_code", "regionCode=276").find("\"region\""), std::string::npos)
        << "the web leaves a fixed region alone";
    EXPECT_NE(controller(R"({"func":"zux_xcs_region_set_code","params":{"regionCode":826}})").find("826"), std::string::npos);

    // Settings for a radio have to stand between its "interface" line and "exit". "write memory"
    // comes last, because the restart can bring back only what was saved.
    const std::vector<std::string> settings = {
        "configure terminal",
        "interface dot11radio 1/0/1",
        "description Ground floor, east wing",
        "channel-width ht20",
        "channel 11",
        "radio-mode dot11bg",
        "power 17",
        "beacon-period 200",
        "beacon-dtim-period 3",
        "rts-threshold 2000",
        "frag-threshold 1500",
        "max-stations 64",
        "atf enable",
        "no wmm enable",
        "no wmm uapsd",
        "wmm no-ack",
        "wmm ap-edca video cw cwmin 3 cwmax 15",
        "wmm sta-edca background txoplimit 100",
        "exit",
        "interface dot11radio 1/1/1",
        "radio-mode dot11nac",
        "channel-width ht40",
        "channel 40",
        "wmm ap-edca voice aifs 3",
        "wmm ap-edca best-effort maxburst 2000",
        "wmm sta-edca best-effort aifs 4",
        "shutdown",
        "exit",
        "bandsteer enable",
        "bandsteer threshold 30",
        "bandsteer gap 6",
        "bandsteer max-reject 0",
        "end",
        "write memory",
    };
    // Remembers where the journal ends now, so commands from start-up cannot satisfy the search
    // below.
    const size_t seen = sandbox_test::readFile(dev("journal.log")).size();
    const std::string out = cli(settings);
    EXPECT_EQ(out.find("Invalid"), std::string::npos) << out;
    EXPECT_NE(out.find("Saving user config OK!"), std::string::npos) << out;

    // The band-steering change reached the driver in its order.
    const std::string journal = sandbox_test::readFile(dev("journal.log")).substr(seen);
    // Each search begins at the previous hit, which enforces the order. The values 20, 4 and 10
    // are the defaults: "bandsteer enable" is typed before threshold 30, gap 6 and max-reject 0.
    size_t at = 0;
    for (const char *step : {"Command wl probresp_sw 1", "Command wl -i eth2 probresp_sw 1", "Command wl bs_enable 1",
                             "Command wl bs_threshold 20", "Command wl bs_gap 4", "Command wl bs_maxreject 10"}) {
        at = journal.find(step, at);
        ASSERT_NE(at, std::string::npos) << step << "\n" << journal;
    }

    // Both snapshots must be taken before the stop, since they are the reference for the restarted
    // device.
    const std::string text = running();
    const std::string before = state();
    for (const char *line : {"wlan-country-code GB", "bandsteer max-reject 0", "no wmm enable", "wmm no-ack",
                             "wmm sta-edca background txoplimit 100", "wmm ap-edca voice aifs 3",
                             "  description Ground floor, east wing", "  max-stations 64", "  atf enable", "  shutdown",
                             "  radio-mode dot11nac"})
        EXPECT_NE(text.find(line), std::string::npos) << line << "\n" << text;

    sandbox_test::runOutput(sandbox_ + " --stop");
    // Measured after the stop, so the text cut out below holds just what the second start wrote.
    const size_t bootFrom = sandbox_test::readFile(dev("journal.log")).size();
    start();
    EXPECT_EQ(running(), text);
    EXPECT_EQ(state(), before);
    EXPECT_EQ(sandbox_test::readFile(dev("console.log")).find("Invalid input"), std::string::npos)
        << "every saved line replays";
    // The replay wrote the WMM records to the driver.
    const std::string boot = sandbox_test::readFile(dev("journal.log")).substr(bootFrom);
    // Comes from "no wmm enable" on 1/0/1, the first radio.
    EXPECT_NE(boot.find("NvramSet wl0_wme=off"), std::string::npos);
    // The third value is the voice aifs 3 typed on 1/1/1.
    EXPECT_NE(boot.find("NvramSet wl1_wme_ap_vo=3 7 3 1504 1504 off off"), std::string::npos);
    // Zero is a real setting here, not "unset": it has to replace the default of 10 after the
    // restart.
    EXPECT_NE(boot.find("Command wl bs_maxreject 0"), std::string::npos);
}

}  // namespace
