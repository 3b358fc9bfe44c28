// What the access modules' driver tests share: the SSID module started with
// its CLI on the simulated driver, stations to associate, and the lines of
// the running configuration.
#pragma once
#include <cctype>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "core/cli_core.h"
#include "core/core.h"
#include "engine/cli_grammar.h"
#include "engine/cli_server.h"
#include "wlan/radioId.h"
#include "wlan/tests/mssidTestUtil.h"

namespace accesstest {

// A station 02:00:00:00:00:<last> associated for 5 seconds.
inline wlsim::Station station(uint8_t last, int8_t rssi) {
    wlsim::Station s;
    s.mac = {0x02, 0, 0, 0, 0, last};
    s.assocSecs = 5;
    s.rssi[0] = rssi;
    s.noise[0] = -92;
    return s;
}

using mssidtest::runningConfig;

// The running configuration's lines that start with prefix, without their ends.
inline std::vector<std::string> configLines(const char *prefix) {
    const std::string all = runningConfig();
    std::vector<std::string> out;
    for (size_t pos = 0, end; (end = all.find("\r\n", pos)) != std::string::npos; pos = end + 2)
        if (all.compare(pos, std::strlen(prefix), prefix) == 0) out.push_back(all.substr(pos, end - pos));
    return out;
}

// Whether the simulated driver lists 02:00:00:00:00:<last> on bss.
inline bool associated(const std::string &bss, uint8_t last) {
    std::string out;
    wlsim::wlTool({"-i", bss, "assoclist"}, out);
    char mac[32];
    std::snprintf(mac, sizeof mac, "02:00:00:00:00:%02x", last);
    for (auto &c : out) c = char(std::tolower(static_cast<unsigned char>(c)));
    return out.find(mac) != std::string::npos;
}

// The SSID module and the radio id commands started with a fresh CLI, the
// driver tool's commands reaching the simulated driver.
class SsidCliTest : public mssidtest::MssidTest {
protected:
    void SetUp() override {
        MssidTest::SetUp();
        cli_core_test::resetRegistry();
        cli_grammar_clear();
        do_zux_process_init();
        mssidtest::routeWlToSim();
        ASSERT_EQ(swMssidInit(), 0);
        ASSERT_EQ(radioIdCliRegister(), 0);
    }
    void TearDown() override {
        runner_test::setHandler(nullptr);
        MssidTest::TearDown();
    }
    static CliTestRun cli(const std::vector<std::string> &l) { return cli_test_run(l, CliMode::Config); }
};

}  // namespace accesstest
