// The statistics cycle on fixture files: CPU usage per slot, the CPU and
// memory alarms over sequences of seconds, the device-fact texts.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "monitor/swMonitoring.h"
#include "pal/syslog.h"
#include "pal/sysinfo.h"

namespace {

namespace fs = std::filesystem;

// Feeds the statistics cycle from a fake stat file and a fake sysinfo. Tests drive time by hand:
// each call of swMonitoringApDevinfoReadStatis stands for one second.
class MonStats : public ::testing::Test {
protected:
    void SetUp() override {
        char tmpl[] = "/tmp/monstatXXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        dir_ = tmpl;
        fs::create_directories(dir_ / "net");
        swMonitoring_test::reset();
        swMonitoring_test::setProcRoot(dir_.string());
        // The hook captures this fixture, so TearDown has to remove it before the object goes
        // away.
        sysinfo_test::set([this](struct sysinfo *si) {
            if (memFail_) return -1;
            *si = {};
            si->totalram = 1000;
            // With a total of 1000, memUsed_ is directly the percentage: 85 leaves 150 free, which
            // is 85% used.
            si->freeram = 1000 - memUsed_ * 10;
            si->uptime = uptime_;
            return 0;
        });
        syslog_test::clear();
    }
    void TearDown() override {
        swMonitoring_test::reset();
        swMonitoring_test::setProcRoot("");
        sysinfo_test::set(nullptr);
        fs::remove_all(dir_);
    }
    // /proc/stat with the all-CPU line and one line per core; each line's
    // user, nice, system, idle.
    void stat(const std::vector<std::vector<uint64_t>> &lines) {
        std::ofstream f(dir_ / "stat");
        for (size_t i = 0; i < lines.size(); ++i) {
            const auto &v = lines[i];
            // The first line is the all-CPU one, so the line at index 1 is cpu0. The trailing 7 8
            // 9 never change and therefore add nothing to the difference between two samples.
            f << (i == 0 ? std::string("cpu  ") : "cpu" + std::to_string(i - 1) + " ") << v[0] << " " << v[1] << " " << v[2]
              << " " << v[3] << " 7 8 9 0 0 0\n";
        }
        // Lines that follow the CPU lines in a real file; they must not be counted as further
        // cores.
        f << "intr 1 2 3\nctxt 99\nbtime 1\nprocesses 5\n";
    }
    // One second at this all-CPU usage (busy = user ticks out of 100).
    void second(uint32_t usage) {
        // Each second adds 100 ticks, so the busy ticks are the percentage. From t_ = 1000, a
        // usage of 95 writes user 95 and idle 1005: 95 busy of 100 new ticks.
        t_ += 100;
        busy_ += usage;
        stat({{busy_, 0, 0, t_ - busy_}, {busy_, 0, 0, t_ - busy_}});
        swMonitoringApDevinfoReadStatis();
    }
    std::vector<std::pair<uint32_t, std::string>> logs() {
        std::vector<std::pair<uint32_t, std::string>> out;
        // Keeps just the CPU and memory alarm entries, so other log records can't upset the
        // counts.
        for (const auto &r : syslog_test::records())
            if (r.code == 0x50A10001 || r.code == 0x50A10002) out.push_back({r.code, r.text});
        return out;
    }
    fs::path dir_;
    uint32_t memUsed_ = 10;
    bool memFail_ = false;
    long uptime_ = 0;
    uint64_t t_ = 1000, busy_ = 0;
};

TEST_F(MonStats, SlotsUsagesAndTheirCopy) {
    EXPECT_EQ(swMonitoringCpuUsageAlloc(), nullptr) << "no buffer before the CPU init";
    stat({{100, 50, 100, 750}, {50, 0, 50, 400}, {50, 50, 50, 350}});
    // Init counts the CPU lines and takes the first counters as the baseline; a usage needs a
    // second sample to compare with.
    swMonitoringApDevinfoReadStatisInit();
    ASSERT_EQ(swMonitoring_test::cpuCount(), 3u);
    // All: busy +60 of +200 ticks (nice counts toward the total only);
    // core 0: +50 of +100; core 1 did not move.
    stat({{150, 90, 110, 850}, {100, 0, 50, 450}, {50, 50, 50, 350}});
    swMonitoringApDevinfoReadStatis();
    MonCpuUsage *u = swMonitoringCpuUsageAlloc();
    ASSERT_NE(u, nullptr);
    // The -1 doesn't mean an empty buffer: the slots that have a value are filled in, and the one
    // without is marked kMonNoUsage.
    EXPECT_EQ(swMonitoringGetCpuUsage(u), -1) << "a slot without a value this second";
    EXPECT_EQ(u->count, 3u);
    EXPECT_EQ(u->usage[0], 30u);
    EXPECT_EQ(u->usage[1], 50u);
    EXPECT_EQ(u->usage[2], kMonNoUsage);
    stat({{250, 90, 110, 950}, {150, 0, 50, 500}, {60, 50, 50, 440}});
    swMonitoringApDevinfoReadStatis();
    EXPECT_EQ(swMonitoringGetCpuUsage(u), 0);
    EXPECT_EQ(u->usage[0], 50u);
    // Core 1 went from 500 to 600 ticks in total, of which 10 were user time, so it has a value
    // again: 10%.
    EXPECT_EQ(u->usage[2], 10u);
    swMonitoringCpuUsageFree(u);

    // An unreadable file later: every slot keeps its counters, no usage.
    fs::remove(dir_ / "stat");
    swMonitoringApDevinfoReadStatis();
    MonCpuUsage *v = swMonitoringCpuUsageAlloc();
    EXPECT_EQ(swMonitoringGetCpuUsage(v), -1);
    EXPECT_EQ(v->usage[0], kMonNoUsage);
    swMonitoringCpuUsageFree(v);
}

TEST_F(MonStats, OneCpuLineOrNoFileLeavesStatisticsOff) {
    stat({{1, 2, 3, 4}});
    swMonitoringApDevinfoReadStatisInit();
    EXPECT_EQ(swMonitoring_test::cpuCount(), 1u);
    MonCpuUsage *u = swMonitoringCpuUsageAlloc();
    ASSERT_NE(u, nullptr) << "a count of 1 still gives a buffer";
    // The buffer exists, but a single CPU line yields no usage to put in it.
    EXPECT_EQ(swMonitoringGetCpuUsage(u), -1);
    swMonitoringCpuUsageFree(u);
    swMonitoring_test::reset();
    fs::remove(dir_ / "stat");
    swMonitoringApDevinfoReadStatisInit();
    EXPECT_EQ(swMonitoring_test::cpuCount(), 0u);
    EXPECT_EQ(swMonitoringCpuUsageAlloc(), nullptr);
}

TEST_F(MonStats, CpuAlarm) {
    const std::string text = "CPU rising threshold: last second cpu utilization is ";
    struct Case {
        std::vector<uint32_t> seconds;
        std::vector<std::string> want;
    } cases[] = {
        {{95, 10}, {}},                                   // a count of 1 is not above 1
        {{95, 92, 10}, {text + "92%, continue 2 seconds over threshold."}},
        {{90, 89}, {}},
        {std::vector<uint32_t>(300, 97), {text + "97%, continue 256 seconds over threshold."}},
    };
    // A run of high seconds is logged when it ends, with the last high value and not the low one
    // that ended it: 95, 92, 10 reports 92% over 2 seconds. A run that reaches 256 seconds is
    // logged without waiting for its end.
    for (auto &c : cases) {
        SCOPED_TRACE(c.seconds.size());
        swMonitoring_test::reset();
        syslog_test::clear();
        t_ = 1000, busy_ = 0;
        // The baseline must be in place before init, so that the first second differs from it by
        // exactly 100 ticks.
        stat({{0, 0, 0, t_}, {0, 0, 0, t_}});
        swMonitoringApDevinfoReadStatisInit();
        for (uint32_t s : c.seconds) second(s);
        std::vector<std::string> got;
        for (auto &l : logs()) got.push_back(l.second);
        EXPECT_EQ(got, c.want);
    }
    // 300 high seconds then a drop: the second entry has the last high value and 44.
    second(20);
    ASSERT_EQ(logs().size(), 2u);
    EXPECT_EQ(logs()[1].second, text + "97%, continue 44 seconds over threshold.");

    // A second without a value neither counts nor ends the run.
    swMonitoring_test::reset();
    syslog_test::clear();
    t_ = 1000, busy_ = 0;
    stat({{0, 0, 0, t_}, {0, 0, 0, t_}});
    swMonitoringApDevinfoReadStatisInit();
    second(95);
    // The file wasn't rewritten, so no ticks have passed and there is nothing to divide by.
    swMonitoringApDevinfoReadStatis();  // the same counters again: no usage
    second(95);
    // The low second closes the run. Only the two measured ones count, so the entry says 2
    // although three cycles passed.
    second(5);
    ASSERT_EQ(logs().size(), 1u);
    EXPECT_EQ(logs()[0].second, text + "95%, continue 2 seconds over threshold.");
}

TEST_F(MonStats, MemoryAlarmRisesOnceAndFallsOnce) {
    const std::string text = "Memory rising threshold: total memory Utilization is ";
    // 85 raises the alarm and the next 85 and 90 stay silent; 70 ends it and the second 70 is
    // silent; 80 raises it again. No CPU init has run, so the memory alarm must work without it.
    for (uint32_t used : {50u, 85u, 85u, 90u, 70u, 70u, 80u}) {
        memUsed_ = used;
        swMonitoringApDevinfoReadStatis();
    }
    memFail_ = true;  // unreadable: usage 0, a raised alarm falls
    swMonitoringApDevinfoReadStatis();
    std::vector<std::string> got;
    for (auto &l : logs()) got.push_back(l.second);
    EXPECT_EQ(got, (std::vector<std::string>{text + "85%.", text + "70%.", text + "80%.", text + "0%."}));
}

TEST_F(MonStats, DeviceFacts) {
    char buf[80];
    uptime_ = 90061;
    ASSERT_EQ(swMonitoringGetUptime(buf), 0);
    EXPECT_STREQ(buf, "1 days 01:01:01");
    memFail_ = true;
    // Unlike the alarm, which takes an unreadable sysinfo as 0%, these getters report the failure
    // to the caller.
    EXPECT_EQ(swMonitoringGetUptime(buf), -1);
    uint32_t mem = 0;
    EXPECT_EQ(swMonitoringGetMemUsage(&mem), -1);
    memFail_ = false;
    memUsed_ = 42;
    ASSERT_EQ(swMonitoringGetMemUsage(&mem), 0);
    EXPECT_EQ(mem, 42u);
    ASSERT_EQ(swMonitoringGetWorkMode(buf), 0);
    EXPECT_STREQ(buf, "standalone");
    ASSERT_EQ(swMonitoringGetNewMode(buf), 0);
    EXPECT_STREQ(buf, "accessPoint");
    // The text getters share one signature, so one loop can check that each refuses a null buffer.
    for (auto *fn : {swMonitoringGetWorkMode, swMonitoringGetNewMode, swMonitoringGetUptime, swMonitoringGetSysTime,
                     swMonitoringGetFirmVer, swMonitoringGetDutMode})
        EXPECT_EQ(fn(nullptr), -1);
    EXPECT_EQ(swMonitoringGetCpuUsage(nullptr), -1);
}

}  // namespace
