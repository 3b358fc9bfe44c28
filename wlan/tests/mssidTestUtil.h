// A device with the SSID module started: radios at their factory records,
// and the SSID events journaled with their operation and names. The
// interface layer is not started here, so bridge steps reach no kernel; the
// system test of the bridge steps starts it in a network namespace.
#pragma once
#include <cstring>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "core/cli_core.h"
#include "engine/engine_host.h"
#include "core/logCodes.h"
#include "wlan/swMssid.h"
#include "wlan/swRadio.h"
#include "wlan/swRegion.h"
#include "core/events.h"
#include "wlanTestUtil.h"

namespace mssidtest {

using Steps = std::vector<std::string>;

inline std::vector<WlanSsidNotifyMsg> &events() {
    static std::vector<WlanSsidNotifyMsg> v;
    return v;
}
inline void onSsidEvent(int id, void *p) {
    WlanSsidNotifyMsg m;
    std::memcpy(&m, p, sizeof m);
    events().push_back(m);
    std::string text = "ev" + std::to_string(id) + " op" + std::to_string(m.op) + " " + m.essid;
    if (m.op == NOTIFY_WLAN_SSID_CHANGE) text += std::string(" <- ") + m.oldEssid;
    if (m.op == NOTIFY_WLAN_SSID_ACCESS_CTRL_BIND) text += std::string(" acl ") + m.name;
    journal::record(journal::Kind::Note, text);
}
inline void on41(void *p) { onSsidEvent(41, p); }
inline void on42(void *p) { onSsidEvent(42, p); }
inline void on43(void *p) { onSsidEvent(43, p); }

// The journal as steps: parameters written, commands, sleeps, events,
// bridge membership changes of the kernel layer and log codes (but the
// interface layer's).
inline Steps steps() {
    Steps out;
    for (const auto &e : journal::entries()) {
        switch (e.kind) {
            case journal::Kind::NvramSet:
            case journal::Kind::Command:
            case journal::Kind::Note: out.push_back(e.text); break;
            case journal::Kind::Sleep: out.push_back("sleep"); break;
            case journal::Kind::Log:
                // The interface layer's own records (module 0x04) are its tests' business.
                if (e.text.compare(7, 2, "04") == 0) break;
                out.push_back(e.text.substr(0, 14));
                break;
            case journal::Kind::Kernel:
                if (e.text.rfind("br_addif ", 0) == 0 || e.text.rfind("br_delif ", 0) == 0) out.push_back(e.text);
                break;
            default: break;
        }
    }
    return out;
}

// The steps whose text starts with one of the prefixes, in order.
inline Steps only(const Steps &s, const std::vector<std::string> &prefixes) {
    Steps out;
    for (const auto &x : s)
        for (const auto &p : prefixes)
            if (x.compare(0, p.size(), p) == 0) {
                out.push_back(x);
                break;
            }
    return out;
}

// The driver tool's commands reach the simulated driver, so that what the
// daemon reads back follows what it ran.
inline void routeWlToSim() {
    runner_test::setHandler([](const std::string &line, std::string &out) {
        if (line.compare(0, 3, "wl ") != 0) return 0;
        std::vector<std::string> args;
        std::istringstream in(line.substr(3));
        for (std::string w; in >> w;) args.push_back(w);
        return wlsim::wlTool(args, out);
    });
}

// The whole running configuration, lines ended by CR LF.
inline std::string runningConfig() {
    std::string buf(kConfigBufSize, '\0');
    ConfigEnv env{};
    env.pConfigData = buf.data();
    EXPECT_EQ(ucPreGetConfig(&env), 0);
    cli_build_running_config(&env, 0, ucModuleOutput);
    return std::string(env.pConfigData, size_t(env.length));
}

class MssidTest : public wlantest::WlanTest {
protected:
    std::map<std::string, std::string> productChanges() override { return {{"mssid_per_radio", "8"}}; }
    void SetUp() override {
        WlanTest::SetUp();
        zux_test_reset();
        ASSERT_EQ(swRegionInit(), 0);
        ASSERT_EQ(swRadioInit(), 0);
        swMssid_test::reset();
        cli_core_test::resetRegistry();
        ASSERT_EQ(swMssidInit(), 0);
        ASSERT_EQ(syslog_test::records().back().code, LOG_MSSID_INIT_OK);
        notify_reg(NOTIFY_WLAN_SSID, on41, 10);
        notify_reg(NOTIFY_WLAN_SSID_PORTAL, on42, 10);
        notify_reg(NOTIFY_WLAN_SSID_ACCESS_CTRL, on43, 10);
        events().clear();
        clearRecords();
    }
    void TearDown() override {
        nvram_test::setFailingKey("");
        swMssid_test::reset();
        WlanTest::TearDown();
    }
    static MssidConfig fresh(uint8_t radioID, const char *name) {
        MssidConfig c{};
        c.radioID = radioID;
        std::strncpy(c.essid, name, 32);
        ucMssidConfigSetDefault(&c);
        return c;
    }
    static MssidConfig stored(uint8_t radioID, const char *name) {
        MssidConfig c{};
        c.radioID = radioID;
        std::strncpy(c.essid, name, 32);
        EXPECT_EQ(swMssidGetConfigByEssid(&c), 0) << name;
        return c;
    }
    static MssidConfig add(uint8_t radioID, const char *name, const std::function<void(MssidConfig &)> &f = {}) {
        MssidConfig c = fresh(radioID, name);
        if (f) f(c);
        EXPECT_EQ(swMssidAddConfig(&c), 0) << name;
        return c;
    }
    static int set(uint8_t radioID, const char *name, const std::function<void(MssidConfig &)> &f) {
        MssidConfig c = stored(radioID, name);
        f(c);
        return swMssidSetConfig(&c);
    }
};

}  // namespace mssidtest
