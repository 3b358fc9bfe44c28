// The wireless front ends on a started device: region, WMM, radios, SSIDs
// and band steering registered in their start-up order, with the CLI, web
// and controller reached as their peers reach them.
#pragma once
#include <cjson/cJSON.h>

#include <string>
#include <utility>
#include <vector>

#include "core/core.h"
#include "engine/cli_grammar.h"
#include "engine/cli_server.h"
#include "mssidTestUtil.h"
#include "wlan/radioCli.h"
#include "wlan/radioCtl.h"
#include "wlan/radioWeb.h"
#include "wlan/regionCli.h"
#include "wlan/regionCtl.h"
#include "wlan/regionWeb.h"
#include "wlan/swBandSteer.h"
#include "wlan/swQos.h"
#include "wlan/zuxMssid.h"

namespace wlanfront {

using mssidtest::Steps;
using mssidtest::steps;
using mssidtest::only;
using Params = std::vector<std::pair<const char *, std::string>>;

constexpr uint8_t k2g = 0x20, k5g = 0x50;

// Keeps the members in document order, so a test can check order as well as presence. A null
// object gives an empty list, and an array element, having no name, gives an empty string.
inline std::vector<std::string> memberNames(const cJSON *o) {
    std::vector<std::string> out;
    for (const cJSON *c = o ? o->child : nullptr; c; c = c->next) out.push_back(c->string ? c->string : "");
    return out;
}

class WlanFront : public mssidtest::MssidTest {
protected:
    void SetUp() override {
        MssidTest::SetUp();
        // Registry and grammar are emptied first, so the commands registered below do not meet
        // those of an earlier test.
        cli_core_test::resetRegistry();
        cli_grammar_clear();
        do_zux_process_init();
        // Start-up order: WMM, region, radios, SSIDs, band steering.
        ASSERT_EQ(swQosInit(), 0);
        // The | operator does not stop at a failure, so all three calls run. Their order is not
        // fixed by the language, so they must not depend on each other.
        ASSERT_EQ(zuxCliRegionInit() | zuxHttpRegionInit() | zuxXcsRegionInit(), 0);
        ASSERT_EQ(zuxCliRadioInit() | zuxHttpRadioInit() | zuxXcsRadioInit(), 0);
        ASSERT_EQ(zuxMssidCliInit(), 0);
        ASSERT_EQ(swBandSteerInit(), 0);
        // Drops what start-up recorded, so a test sees its own journal and log entries.
        clearRecords();
    }
    void TearDown() override {
        runner_test::setHandler(nullptr);
        cli_core_test::resetRegistry();
        MssidTest::TearDown();
    }
    static CliTestRun cli(const std::vector<std::string> &lines) { return cli_test_run(lines, CliMode::Config); }
    static ZuxCallResult call(const char *name, const Params &params) {
        ZuxParamsHolder p;
        for (const auto &[k, v] : params) zux_param_set_str(p, k, v.c_str());
        return zux_test_call(2, name, p);
    }
    static std::string runningConfig() { return mssidtest::runningConfig(); }
    // Splits at CRLF. Empty lines inside the text are kept, but a final CRLF adds none:
    // "a\r\n\r\nb\r\n" gives "a", "" and "b".
    static std::vector<std::string> lines(const std::string &text) {
        std::vector<std::string> out;
        for (size_t pos = 0; pos < text.size();) {
            size_t end = text.find("\r\n", pos);
            if (end == std::string::npos) end = text.size();
            out.push_back(text.substr(pos, end - pos));
            pos = end + 2;
        }
        return out;
    }
    // The lines of the running configuration from the first that starts
    // with `first` up to the next "#".
    static std::vector<std::string> block(const std::string &first, size_t nth = 0) {
        // The closing "#" is included, and no match gives an empty list. nth counts from 0 and
        // drops only on a matching line: with nth 1 the first match lowers it to 0 and the second
        // opens the block.
        std::vector<std::string> out;
        bool in = false;
        for (const auto &l : lines(runningConfig())) {
            if (!in && l.rfind(first, 0) == 0 && nth-- == 0) in = true;
            if (in) out.push_back(l);
            if (in && l == "#") break;
        }
        return out;
    }
    // A failed read marks the test as failed but still returns a record, zero except for what was
    // filled in.
    static RadioConfig radio(uint8_t id) {
        RadioConfig r{};
        r.radioID = id;
        EXPECT_EQ(swRadioGetConfig(&r), 0);
        return r;
    }
    static WmmCfg wmm(uint32_t idx) {
        WmmCfg w{};
        w.radioIdx = idx;
        EXPECT_EQ(swQosGetWmmCfg(&w), 0);
        return w;
    }
    static BandSteerCfg bandSteer() {
        BandSteerCfg b{};
        EXPECT_EQ(swBandSteerGetConfig(&b), 0);
        return b;
    }
};

}  // namespace wlanfront
