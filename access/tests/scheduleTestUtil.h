// A device with the SSID module and the schedule module started, the
// schedule thread held at its sleep so that tests let it run its cycles one
// at a time on a frozen clock, and every event 45 recorded with the local
// time it was sent at.
#pragma once
#include <chrono>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <sstream>
#include <string>
#include <vector>

#include "access/scheduleFront.h"
#include "access/swSchedule.h"
#include "core/core.h"
#include "core/sysTime.h"
#include "pal/tests/threadGate.h"
#include "engine/cli_grammar.h"
#include "engine/cli_server.h"
#include "pal/clock.h"
#include "platform/swSys.h"
#include "wlan/tests/mssidTestUtil.h"

namespace scheduletest {

struct Sent {
    std::string when;  // "Mon 08:00"
    uint32_t type;
    std::string ssid;  // types 0 and 1
    int radio;
};

inline std::vector<Sent> &sent() {
    static std::vector<Sent> v;
    return v;
}

inline std::string localNow() {
    static const char *const kDays[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
    struct tm t {};
    swSysTimeGetLocalTime(&t);
    char buf[16];
    std::snprintf(buf, sizeof buf, "%s %02d:%02d", kDays[t.tm_wday], t.tm_hour, t.tm_min);
    return buf;
}

inline void on45(void *p) {
    ScheduleEventMsg m;
    std::memcpy(&m, p, sizeof m);
    Sent s{localNow(), m.type, "", -1};
    if (m.type <= 1) {
        s.ssid.assign(m.u.ssid.essid, strnlen(m.u.ssid.essid, 33));
        s.radio = m.u.ssid.radioNum;
    }
    sent().push_back(s);
}

// UTC seconds of a local time of the factory zone (UTC+8).
inline time_t localTime(int y, int mo, int d, int h = 0, int mi = 0) {
    struct tm tm {};
    tm.tm_year = y - 1900;
    tm.tm_mon = mo - 1;
    tm.tm_mday = d;
    tm.tm_hour = h;
    tm.tm_min = mi;
    return timegm(&tm) - 8 * 3600;
}
// Monday 14 December 2026, 00:00 local.
inline time_t monday() { return localTime(2026, 12, 14); }

class ScheduleTest : public mssidtest::MssidTest {
protected:
    void SetUp() override {
        MssidTest::SetUp();
        cli_core_test::resetRegistry();
        cli_grammar_clear();
        do_zux_process_init();
        ASSERT_EQ(ucSysTimeInit(), 0);
        clock_test::freeze(monday());
        // Never freed: a thread of this test may rest in it for good.
        // The schedule thread's sleeps: each test has its own gate; the
        // threads of earlier tests rest in theirs.
        gate_ = new ThreadGate("scheduleTask");
        gate_->install();
        ucSchedule_setFactory();
        ASSERT_EQ(swScheduleInit(), 0);
        ASSERT_TRUE(gate_->waitRests(1)) << "the schedule thread's first cycle";
        bothBands();
        ASSERT_EQ(swSysGetDefaultMac(mac_) & 0xFF, 0u);
        notify_reg(NOTIFY_SCHEDULE, on45, 10);
        mssidtest::routeWlToSim();
        add(0x20, "Office");
        add(0x50, "Office");
        add(0x20, "Guest");
        sent().clear();
        clearRecords();
    }
    void TearDown() override {
        clock_test::setSleepHook(nullptr);
        runner_test::setHandler(nullptr);
        clock_test::thaw();
        MssidTest::TearDown();
    }
    // One cycle of the schedule thread; the seconds it then sleeps.
    int cycle() {
        EXPECT_TRUE(gate_->round()) << "the schedule thread ran no cycle";
        std::lock_guard<std::mutex> lk(gate_->m);
        return int(gate_->lastSleep);
    }
    // The factory store, and both bands there.
    static void reset() {
        ucSchedule_setFactory();
        bothBands();
    }
    static void bothBands() {
        WlanRadioChangeMsg m{BAND_SUPPORTED, 0x50, {}};
        notify_call(NOTIFY_WLAN_RADIO_CHANGE, &m, sizeof m);
    }
    static CliTestRun cli(const std::vector<std::string> &lines) { return cli_test_run(lines, CliMode::Config); }
    uint8_t mac_[6] = {};
    ThreadGate *gate_ = nullptr;
};

}  // namespace scheduletest
