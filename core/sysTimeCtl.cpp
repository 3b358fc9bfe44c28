/*
 * Takes time and daylight-saving settings as JSON texts and applies them through the swSysTime
 * functions and sysTimeDisableDst. Parsed values are copied out before the JSON tree is freed, and
 * what follows works on the copies. The answer is a bare 0 or -1, with no reply text.
 */
#include <cjson/cJSON.h>
#include <cstdio>
#include <cstring>
#include <string>

#include "core/cmdRow.h"
#include "core/shr_err.h"
#include "core/sysTime.h"
#include "core/sysTimeWeb.h"

namespace {
CmdTable l_cmds;
}  // namespace

int zux_velacs_DateTimeCfgSet(ZuxEnv *, ZuxParams *args) {
    std::string text;
    if (zux_param_get_jumbo_str(args, "timeSetting", text) != 0) return -1;
    cJSON *root = cJSON_Parse(text.c_str());
    if (!root) return -1;
    const cJSON *zone = cJSON_GetObjectItemCaseSensitive(root, "timeZone");
    const cJSON *date = cJSON_GetObjectItemCaseSensitive(root, "date");
    const cJSON *time = cJSON_GetObjectItemCaseSensitive(root, "time");
    SysTimeDate d{};
    // The type tests come first because valuestring is read right after them; the fixed lengths
    // demand leading zeros.
    bool ok = cJSON_IsNumber(zone) && cJSON_IsString(date) && cJSON_IsString(time) &&
              std::strlen(date->valuestring) == 10 && std::strlen(time->valuestring) == 8 &&
              std::sscanf(date->valuestring, "%d/%d/%d", &d.year, &d.month, &d.day) == 3 &&
              std::sscanf(time->valuestring, "%d:%d:%d", &d.hour, &d.minute, &d.second) == 3;
    // The zone arrives shifted by 720 to stay non-negative: 780 means 60 minutes east.
    const int32_t minutes = ok ? zone->valueint - 720 : 0;
    cJSON_Delete(root);
    // Nothing is stored for a zone or date the device would refuse.
    SysTimeDate check = d;
    // swSysTimeCheckDate may rewrite the year, so it gets a copy and d goes on as received.
    if (!ok || !sysTimeZoneValid(minutes) || shrErrFailed(swSysTimeCheckDate(&check))) return -1;
    SysTimeCfg c;
    uint32_t rc = swSysTimeGetConfig(&c);
    if (shrErrOk(rc)) {
        c.zone = minutes;
        rc = swSysTimeSetConfig(&c);
    }
    // The date is local wall time, so the new zone must be stored before it is turned into UTC.
    if (shrErrOk(rc)) rc = swSysTimeSetTimeManual(0, &d);
    return shrErrOk(rc) ? 0 : -1;
}
ZUX_HANDLER_DOC(l_cmds, zux_velacs_DateTimeCfgSet, "timeSetting:text", "0; -1 timeSetting not a JSON object of timeZone, date (YYYY/MM/DD) and time (hh:mm:ss) the device takes, or refused");

int zux_velacs_DstCfgSet(ZuxEnv *, ZuxParams *args) {
    std::string text;
    zux_param_get_jumbo_str(args, "daylightSaveing", text);
    cJSON *root = cJSON_Parse(text.c_str());
    // A missing or malformed text gives a null root, which these cJSON calls accept. The JSON
    // literal false is required; the number 0 does not count.
    const bool disable = cJSON_IsFalse(cJSON_GetObjectItemCaseSensitive(root, "dstEnable"));
    cJSON_Delete(root);
    if (disable) return shrErrOk(sysTimeDisableDst()) ? 0 : -1;
    std::printf("*****FIXME %s for velacs, should not enable dst******\n", "zux_velacs_DstCfgSet");
    std::fflush(stdout);
    return -1;
}
ZUX_HANDLER_DOC(l_cmds, zux_velacs_DstCfgSet, "daylightSaveing:text", "0 daylight saving off; -1 daylightSaveing not a JSON object with dstEnable false (turning it on is not made), or refused");

int sysTimeVelacsRegister() { return cmdRegister(ZUX_MOD_DEFAULT, l_cmds); }
