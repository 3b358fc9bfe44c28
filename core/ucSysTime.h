// Time settings store: one record of the zone, the NTP settings and the
// daylight-saving rule, copied whole under its mutex on every read and write.
#pragma once
#include <cstddef>
#include <cstdint>

// Daylight-saving rule; all zero while daylight saving is off.
enum : uint8_t {
    DST_MODE_NONE = 0,
    DST_MODE_PREDEFINED = 1,
    DST_MODE_RECURRING = 2,
    DST_MODE_DATE = 3,
};

struct DstRecurring {
    uint8_t startMonth;  // 1..12
    uint8_t startWeek;   // 1..5, 5 the last
    uint8_t startDay;    // weekday 0 Sunday..6 Saturday
    uint8_t startHour;
    uint8_t startMin;
    uint8_t endMonth;
    uint8_t endWeek;
    uint8_t endDay;
    uint8_t endHour;
    uint8_t endMin;
    uint8_t pad[2];
};

struct DstDate {
    uint16_t startYear;
    uint8_t startMonth;
    uint8_t startDay;
    uint8_t startHour;
    uint8_t startMin;
    uint16_t endYear;
    uint8_t endMonth;
    uint8_t endDay;
    uint8_t endHour;
    uint8_t endMin;
};

struct DstRule {
    uint8_t mode;     // DST_MODE_*
    uint8_t region;   // predefined: 1 USA, 2 Australia, 3 Europe, 4 New-Zealand
    uint16_t offset;  // minutes added to local time, 1..1440
    union {
        DstRecurring rec;
        DstDate date;
    };
};
static_assert(sizeof(DstRecurring) == 12 && sizeof(DstDate) == 12);
static_assert(offsetof(DstDate, endYear) == 6);
static_assert(sizeof(DstRule) == 16 && offsetof(DstRule, rec) == 4);

struct SysTimeCfg {
    int32_t zone;        // minutes east of UTC
    int32_t mode;        // 1 factory, 2 NTP command, 0 manual setting
    int32_t timeSource;  // 2 shows "NTP Server", else "Manual"
    int32_t dstEnable;   // 1 on, 0 off
    int32_t updateRate;  // hours between synchronisations, 1..24
    uint32_t ntpServer;  // IPv4, host order, 0 none
    uint32_t ntpBackup;
    DstRule rule;
};
static_assert(sizeof(SysTimeCfg) == 44 && offsetof(SysTimeCfg, rule) == 28);

inline constexpr int32_t kSysTimeFactoryZone = 480;
inline constexpr int32_t kSysTimeFactoryRate = 12;

int ucSysTimeInit();
void ucSysTime_setFactory(SysTimeCfg *cfg);
uint32_t ucSysTimeGetConfig(SysTimeCfg *out);
uint32_t ucSysTimeSetConfig(const SysTimeCfg *cfg);
int ucSysTimeGetUpdateRate();
void ucSysTimeDestroy();
// Both addresses are 4 bytes in network order.
int sysTimeCheckServerAddr(const uint8_t *first, const uint8_t *second);
