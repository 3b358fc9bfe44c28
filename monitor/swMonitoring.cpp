/*
 * Measures CPU and memory load once a second on a background thread, logs alarms, and supplies the
 * getters behind the status pages. swMonitoringInit prepares the sibling modules and registers the
 * page handlers before it starts the thread. The thread sizes its arrays from /proc/stat and takes
 * a baseline, then in each round compares the new sample with the previous one and stores
 * percentages. Pages read those percentages without a lock, through atomics guarded by g_cpuCount,
 * and fetch the other facts directly from the system. Samples and alarm state belong to the thread
 * alone while it runs.
 */
#include "monitor/swMonitoring.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <mutex>

#include "core/debugSwitch.h"
#include "core/logCodes.h"
#include "core/sysTime.h"
#include "monitor/monitorPages.h"
#include "monitor/swMonitoringClient.h"
#include "monitor/swMonitoringInterface.h"
#include "monitor/swMonitoringSsid.h"
#include "pal/clock.h"
#include "pal/sysinfo.h"
#include "pal/pal.h"
#include "pal/product.h"
#include "pal/syslog.h"
#include "platform/swSys.h"
#include "platform/ucSystemDescri.h"
#include "monitor/monitorDbg.h"

namespace {


std::string g_procRoot;  // set by tests before any thread reads it

// Written by the statistics thread only; pages read the count (published
// last) and then the usages, each as a whole word.
std::atomic<uint32_t> g_cpuCount{0};
// Two samples are kept because /proc/stat counts up since boot; a load figure exists only as the
// difference between them.
MonCpuSample *g_prev = nullptr, *g_cur = nullptr;
std::atomic<uint32_t> *g_usage = nullptr;
uint32_t g_slots = 0;  // the arrays' size, known to the thread
std::atomic<uint32_t> g_memUsage{0};
// Length of the current run of seconds at 90 % or more, and the latest value in it, kept so that
// the end of the run can still report a high value.
uint32_t g_cpuHighSecs = 0, g_cpuLastHigh = 0;
bool g_memAlarm = false;

// /proc/stat as one text: read once per sample, every slot taken from it.
bool l_readFile(const std::string &path, std::string &out) {
    FILE *f = std::fopen(path.c_str(), "r");
    if (!f) return false;
    out.clear();
    char buf[8192];
    // Reads until nothing more comes, since files under /proc don't report a usable size
    // beforehand.
    for (size_t n; (n = std::fread(buf, 1, sizeof buf, f)) > 0;) out.append(buf, n);
    std::fclose(f);
    return true;
}

void l_parseLine(const char *line, MonCpuSample &s) {
    s = MonCpuSample{};
    // Five characters skip "cpu" and two blanks, or "cpu0" and one blank, to reach the numbers. A
    // shorter line would put line + 5 past its end, so it leaves the sample all zero.
    if (std::strlen(line) < 5) return;
    unsigned long long v[9] = {};
    const int n = std::sscanf(line + 5, "%llu %llu %llu %llu %llu %llu %llu %llu %llu", &v[0], &v[1], &v[2], &v[3], &v[4],
                              &v[5], &v[6], &v[7], &v[8]);
    (void)n;  // what the line lacks stays 0
    s.user = v[0], s.nice = v[1], s.system = v[2], s.idle = v[3], s.iowait = v[4];
    s.irq = v[5], s.softirq = v[6], s.steal = v[7], s.guest = v[8];
}

// Slot 0: the first line beginning "cpu"; slot i: the first beginning
// "cpu<i-1>". A slot without a line keeps what it had.
void l_readSample(MonCpuSample *slots, uint32_t count) {
    std::string text;
    // On failure the slots stay as they were. The current sample then equals the previous one, and
    // l_usage reports no value instead of a false load.
    if (!l_readFile(swMonitoringProcPath("stat"), text)) return;
    for (uint32_t i = 0; i < count; ++i) {
        char prefix[16];
        if (i == 0) std::snprintf(prefix, sizeof prefix, "cpu");
        else std::snprintf(prefix, sizeof prefix, "cpu%u", i - 1);
        const size_t plen = std::strlen(prefix);
        size_t at = 0;
        while (at < text.size()) {
            size_t end = text.find('\n', at);
            if (end == std::string::npos) end = text.size();
            if (end - at >= plen && text.compare(at, plen, prefix) == 0) {
                l_parseLine(text.substr(at, end - at).c_str(), slots[i]);
                break;
            }
            at = end + 1;
        }
    }
}

// Share of user and system time in the time passed between two samples. Nice time counts in the
// total but not as busy. If busy goes from 100 to 150 while the total goes from 1000 to 1200, the
// result is 50 / 200, or 25.
uint32_t l_usage(const MonCpuSample &p, const MonCpuSample &c) {
    const uint64_t pt = p.user + p.nice + p.system + p.idle, ct = c.user + c.nice + c.system + c.idle;
    const uint64_t pb = p.user + p.system, cb = c.user + c.system;
    // A total that hasn't advanced would divide by zero, and a counter that fell would wrap in the
    // unsigned subtraction; both give the marker kMonNoUsage.
    if (ct <= pt || cb < pb) return kMonNoUsage;
    return uint32_t(double(cb - pb) / double(ct - pt) * 100);
}

uint32_t l_memUsage() {
    struct sysinfo si {};
    if (plat_sysinfo(&si) != 0 || si.totalram == 0) return 0;
    // Dropping the fraction of the free share rounds usage up: 25.9 % free becomes 25, so 75 is
    // reported.
    return uint32_t(100 - std::trunc(double(si.freeram) * 100.0 / double(si.totalram)));
}

}  // namespace

std::string swMonitoringProcPath(const char *rel) { return (g_procRoot.empty() ? std::string("/proc") : g_procRoot) + "/" + rel; }

void swMonitoringApDevinfoReadStatisInit() {
    std::string text;
    uint32_t count = 0;
    if (l_readFile(swMonitoringProcPath("stat"), text)) {
        size_t at = 0;
        while (at < text.size()) {
            size_t end = text.find('\n', at);
            if (end == std::string::npos) end = text.size();
            if (text.substr(at, end - at).find("cpu") != std::string::npos) ++count;
            at = end + 1;
        }
    }
    // One core already gives two lines, the total "cpu" and "cpu0", so fewer than two means there
    // is nothing to measure.
    if (count < 2) {  // statistics stay off
        g_cpuCount.store(count, std::memory_order_release);
        return;
    }
    MON_DBG("CPUs count =%d\n\r\n", int(count));
    auto *prev = static_cast<MonCpuSample *>(pal_calloc(count, sizeof(MonCpuSample), "monitoring"));
    auto *cur = static_cast<MonCpuSample *>(pal_calloc(count, sizeof(MonCpuSample), "monitoring"));
    auto *usage = static_cast<std::atomic<uint32_t> *>(pal_calloc(count, sizeof(std::atomic<uint32_t>), "monitoring"));
    if (!prev || !cur || !usage) {
        pal_free(prev);
        pal_free(cur);
        pal_free(usage);
        return;
    }
    // The baseline is read before the arrays are published, so the first round has something to
    // subtract from.
    l_readSample(prev, count);
    g_prev = prev, g_cur = cur, g_usage = usage, g_slots = count;
    // Pages look at the arrays only once the count says they exist.
    g_cpuCount.store(count, std::memory_order_release);
}

void swMonitoringApDevinfoReadStatis() {
    if (g_slots >= 2) {
        l_readSample(g_cur, g_slots);
        for (uint32_t i = 0; i < g_slots; ++i) g_usage[i].store(l_usage(g_prev[i], g_cur[i]), std::memory_order_relaxed);
        // Must follow the usage loop, which still needs the older sample.
        std::memcpy(g_prev, g_cur, sizeof(MonCpuSample) * g_slots);
    }
    const uint32_t mem = l_memUsage();
    g_memUsage = mem;

    if (g_slots >= 2) {
        const uint32_t all = g_usage[0].load(std::memory_order_relaxed);
        // A second without a value neither counts as high nor ends a high run.
        if (all != kMonNoUsage) {
            if (all >= 90) {
                g_cpuLastHigh = all;
                ++g_cpuHighSecs;
                MON_DBG("***%d***\n\r\n", int(g_cpuHighSecs));
                // A long run is reported at its 256th second and counting starts again, so a
                // lasting load logs repeatedly and not just at its end.
                if (g_cpuHighSecs > 255) {
                    logEvent<LOG_ALARM_CPU_RISING_THR_LAST>(int(all), int(g_cpuHighSecs));
                    g_cpuHighSecs = 0;
                }
            } else {
                // A single high second passes unlogged. Readings of 95, 97 and 40 log the value 97
                // with a length of 2.
                if (g_cpuHighSecs > 1) logEvent<LOG_ALARM_CPU_RISING_THR_LAST>(int(g_cpuLastHigh), int(g_cpuHighSecs));
                g_cpuHighSecs = 0;
            }
        }
    }
    // Only crossings are logged, in both directions: 79, 81, 85, 78 gives one event at 81 and one
    // at 78.
    if (mem >= 80 && !g_memAlarm) {
        logEvent<LOG_ALARM_MEMORY_RISING_THR_TOTAL>(int(mem));
        g_memAlarm = true;
    } else if (mem < 80 && g_memAlarm) {
        logEvent<LOG_ALARM_MEMORY_RISING_THR_TOTAL>(int(mem));
        g_memAlarm = false;
    }
}

void *swMonitoringThread(void *) {
    plat_sleep(3);
    swMonitoringApDevinfoReadStatisInit();
    for (;;) {
        plat_sleep(1);
        swMonitoringApDevinfoReadStatis();
        swMonitoringInterfaceSample();
        swMonitoringClientRefresh();
    }
    return nullptr;
}

// The siblings are initialised first because the thread calls into them every second. Only the
// thread's creation decides the return value.
int swMonitoringInit() {
    swMonitoringSsidStatisInit();
    swMonitoringClientInit();
    swMonitoringInterfaceInit();
    zuxHttpMonitorRegister();
    zuxVelacsMonitorRegister();
    if (pal_thread_create("monitoring", 4096, 220, swMonitoringThread, nullptr) == -1) return -1;
    return 0;
}

int swMonitoringGetFirmVer(char *text) {
    if (!text) return -1;
    // Only the low byte of the result is tested, here and in the similar calls below, so a value
    // such as 256 counts as success.
    return (swSysGetSoftVersion(text) & 0xFF) == 0 ? 0 : -1;
}

int swMonitoringGetSysTime(char *text) {
    if (!text) return -1;
    struct tm t {};
    if ((swSysTimeGetLocalTime(&t) & 0xFF) != 0) return -1;
    // The caller's buffer holds 20 bytes: "YYYY-MM-DD HH:MM:SS".
    char buf[64];
    const int n = std::snprintf(buf, sizeof buf, "%d-%02d-%02d %02d:%02d:%02d", t.tm_year + 1900, t.tm_mon + 1,
                                t.tm_mday, t.tm_hour, t.tm_min, t.tm_sec);
    const size_t len = n < 0 ? 0 : std::min<size_t>(static_cast<size_t>(n), 19);
    std::memcpy(text, buf, len);
    text[len] = '\0';
    return 0;
}

int swMonitoringGetUptime(char *text) {
    if (!text) return -1;
    struct sysinfo si {};
    if (plat_sysinfo(&si) != 0) return -1;
    const long s = si.uptime;
    char buf[80] = {};
    // Each unit has the larger ones subtracted: 90061 seconds gives "1 days 01:01:01".
    std::snprintf(buf, sizeof buf, "%d days %02d:%02d:%02d", int(s / 86400), int(s / 3600 - 24 * (s / 86400)),
                  int(s / 60 - 60 * (s / 3600)), int(s % 60));
    // The fixed 19 bytes may run past the text, which is why buf starts zeroed. Up to five digits
    // of days fit without cutting the seconds.
    std::memcpy(text, buf, 19);
    text[19] = 0;
    return 0;
}

int swMonitoringGetCpuUsage(MonCpuUsage *usage) {
    if (!usage) return -1;
    // The acquire load pairs with the release store in the init function: once the count is seen,
    // the array pointer is valid too.
    const uint32_t count = g_cpuCount.load(std::memory_order_acquire);
    if (count < 2) return -1;
    usage->count = count;
    bool ok = true;
    for (uint32_t i = 0; i < count; ++i) {
        usage->usage[i] = g_usage[i].load(std::memory_order_relaxed);
        // Both kMonNoUsage and a value above 100 fail the test, and one such slot fails the whole
        // call, though all slots are still copied. Values may come from two neighbouring rounds,
        // as the thread stores them one by one.
        ok = ok && usage->usage[i] <= 100;
    }
    return ok ? 0 : -1;
}

int swMonitoringGetMemUsage(uint32_t *usage) {
    if (!usage) return -1;
    struct sysinfo si {};
    // l_memUsage turns a failed read into 0, so the system call is tried here first to let a
    // failure be reported as -1.
    if (plat_sysinfo(&si) != 0) return -1;
    *usage = l_memUsage();
    return 0;
}

int swMonitoringGetWorkMode(char *text) {
    if (!text) return -1;
    std::strcpy(text, "standalone");
    return 0;
}

int swMonitoringGetNewMode(char *text) {
    if (!text) return -1;
    std::strcpy(text, "accessPoint");
    return 0;
}

int swMonitoringGetRadioNum(int *num) {
    if (!num) return -1;
    *num = getRadioNum();
    return 0;
}

int swMonitoringGetDutMode(char *text) {
    if (!text) return -1;
    SysDescription d{};
    if ((swSysGetSystemDescri(&d) & 0xFF) != 0) return -1;
    std::memcpy(text, d.sysName, sizeof d.sysName);
    // Ends the text at the last byte of the 66-byte buffer, however full the name field was.
    text[65] = 0;
    return 0;
}

MonCpuUsage *swMonitoringCpuUsageAlloc() {
    const uint32_t count = g_cpuCount.load(std::memory_order_acquire);
    if (count == 0) return nullptr;
    // One word for the count plus one per slot: a count of 3 takes 16 bytes. After the thread has
    // published a non-zero count it stays fixed, so swMonitoringGetCpuUsage fills no more than was
    // allocated here.
    return static_cast<MonCpuUsage *>(pal_calloc(count + 1, sizeof(uint32_t), "monitoring"));
}

void swMonitoringCpuUsageFree(MonCpuUsage *usage) { pal_free(usage); }

namespace swMonitoring_test {
void setProcRoot(const std::string &dir) { g_procRoot = dir; }
// Frees the arrays the thread works on, so it must not be called while that thread is running.
void reset() {
    g_cpuCount = 0;
    pal_free(g_prev);
    pal_free(g_cur);
    pal_free(g_usage);
    g_prev = g_cur = nullptr;
    g_usage = nullptr;
    g_slots = 0;
    g_memUsage = 0;
    g_cpuHighSecs = g_cpuLastHigh = 0;
    g_memAlarm = false;
}
uint32_t cpuCount() { return g_cpuCount.load(); }
}  // namespace swMonitoring_test
