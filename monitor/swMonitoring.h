// Monitoring: the once-a-second statistics thread, CPU and memory usage with
// their alarms, and the device facts the status pages print.
#pragma once
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <sys/sysinfo.h>

// One /proc/stat "cpu" line, fields by name.
struct MonCpuSample {
    uint64_t user, nice, system, idle, iowait, steal, irq, softirq, guest;
};
static_assert(sizeof(MonCpuSample) == 72);

constexpr uint32_t kMonNoUsage = 0xFFFFFFFFu;

// A page's copy of the usages: count, then count values (slot 0 all CPUs,
// slot i core i - 1).
struct MonCpuUsage {
    uint32_t count;
    uint32_t usage[1];
};

int swMonitoringInit();
void *swMonitoringThread(void *arg);
void swMonitoringApDevinfoReadStatisInit();
void swMonitoringApDevinfoReadStatis();

int swMonitoringGetFirmVer(char *text);   // 64 bytes
int swMonitoringGetSysTime(char *text);   // 20 bytes
int swMonitoringGetUptime(char *text);    // 20 bytes
int swMonitoringGetCpuUsage(MonCpuUsage *usage);
int swMonitoringGetMemUsage(uint32_t *usage);
int swMonitoringGetWorkMode(char *text);  // 11 bytes or more
int swMonitoringGetNewMode(char *text);   // 12 bytes or more
int swMonitoringGetRadioNum(int *num);
int swMonitoringGetDutMode(char *text);   // 66 bytes
MonCpuUsage *swMonitoringCpuUsageAlloc();
void swMonitoringCpuUsageFree(MonCpuUsage *usage);

// The module's one seam for tests: the kernel's files it reads come from a
// fixture folder. (Memory and uptime come from the platform, pal/sysinfo.h.)
namespace swMonitoring_test {
// Folder standing for /proc (its "stat" and "net/dev"); empty: the real one.
void setProcRoot(const std::string &dir);
// CPU statistics and alarms as at process start.
void reset();
uint32_t cpuCount();
}  // namespace swMonitoring_test

// For the module's own files.
std::string swMonitoringProcPath(const char *rel);  // "stat", "net/dev"
