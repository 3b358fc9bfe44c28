/*
 * Serves WMM settings over HTTP and holds the set path that the controller handler shares. A set
 * request is parsed into a WmmCfg, applied with swQosSetWmmCfg and logged as done or failed. The
 * web reply is then built from that same record rather than from a second read. A reply carries
 * error, success and data, and data stays empty unless the result is 0.
 */
#include "wlan/qosWeb.h"

#include <cjson/cJSON.h>

#include <cstdio>
#include <cstring>
#include <memory>
#include <string>

#include "core/cmdRow.h"
#include "core/jsonPrint.h"
#include "core/logCodes.h"
#include "wlan/swQos.h"

#define QOS_MSG(fmt, ...) std::printf("[%s:%d]" fmt, __func__, __LINE__ __VA_OPT__(, ) __VA_ARGS__)

namespace {

CmdTable l_cmds;


// Queue order of the request and reply keys.
constexpr struct {
    const char *name;
    int queue;
} kQueues[] = {{"vo", WMM_QUEUE_VO}, {"vi", WMM_QUEUE_VI}, {"be", WMM_QUEUE_BE}, {"bk", WMM_QUEUE_BK}};

// "aifs cwmin cwmax txop": up to four unsigned numbers separated by blanks,
// those missing at the end 0. Anything else in the text refuses it.
bool l_parseQueue(const char *text, WmmEdcaParam &p) {
    // For example, "3 15 63" gives 3, 15, 63 and 0, a blank text gives four zeros, and "3,15" is
    // refused at the comma.
    uint16_t v[4] = {0, 0, 0, 0};
    const char *s = text;
    for (int i = 0; i < 4; ++i) {
        while (*s == ' ' || *s == '\t') ++s;
        if (!*s) break;
        if (*s < '0' || *s > '9') return false;
        unsigned long n = 0;
        while (*s >= '0' && *s <= '9') {
            n = n * 10 + unsigned(*s++ - '0');
            // Tested after each digit, so n never exceeds 655359 and cannot overflow however long
            // the run of digits is; 65535 passes and 65536 is refused.
            if (n > 65535) return false;
        }
        if (*s && *s != ' ' && *s != '\t') return false;
        v[i] = uint16_t(n);
    }
    while (*s == ' ' || *s == '\t') ++s;
    // A fifth value is still unread at this point, so "1 2 3 4 5" is refused. p is written only
    // after this test and keeps its old content on a refusal.
    if (*s) return false;
    p = {v[0], v[1], v[2], v[3]};
    return true;
}

// The getter's result is ignored and v starts at 0, so a switch that the request leaves out reads
// as off.
uint32_t l_uint(ZuxParams *args, const char *name) {
    uint32_t v = 0;
    zux_param_get_uint(args, name, &v);
    return v;
}

int l_readSetRequest(ZuxParams *args, WmmCfg &cfg) {
    cfg = WmmCfg{};
    if (zux_param_get_uint(args, "radioIdx", &cfg.radioIdx) != 0) return -1;
    cfg.wmmEnable = l_uint(args, "wmm_enable");
    if (cfg.wmmEnable == 0) {
        // Only WMM goes off; the parameters stay as stored.
        if (swQosGetWmmCfg(&cfg) != 0) return -1;
        // The read can bring back the stored wmmEnable, so the requested 0 is set again after it.
        // The noAck and uapsd parameters of the request are not looked at on this path.
        cfg.wmmEnable = 0;
        return 0;
    }
    for (const char *set : {"ap", "sta"}) {
        for (const auto &q : kQueues) {
            // A queue the request lacks refuses it: the record has no value to
            // take for it.
            char key[24], text[32];
            // Set "sta" and queue "be" give sta_be_parameters, 17 characters, which fits key with
            // its terminator.
            std::snprintf(key, sizeof key, "%s_%s_parameters", set, q.name);
            if (zux_param_get_str(args, key, text) != 0 || !l_parseQueue(text, (set[0] == 'a' ? cfg.ap : cfg.sta)[q.queue])) {
                QOS_MSG("%s is missing or malformed.\r\n", key);
                return -1;
            }
        }
    }
    cfg.noAckEnable = l_uint(args, "noAck_enable");
    cfg.uapsdEnable = l_uint(args, "uapsd_enable");
    return 0;
}

void l_add(cJSON *o, const char *key, double v) { cJSON_AddItemToObject(o, key, cJSON_CreateNumber(v)); }
void l_add(cJSON *o, const char *key, const char *v) { cJSON_AddItemToObject(o, key, cJSON_CreateString(v)); }

}  // namespace

int qosApplySetRequest(ZuxParams *args, WmmCfg *record) {
    int rc = l_readSetRequest(args, *record);
    // Whatever nonzero code the apply gives is turned into -1, so callers see just 0 or -1.
    if (rc == 0) rc = swQosSetWmmCfg(record) == 0 ? 0 : -1;
    if (rc == 0)
        logEvent<LOG_QOS_SET_WMM_PARAMS>();
    else
        logEvent<LOG_QOS_FAIL_SET_WMM_PARAMS>();
    return rc;
}

void zux_http_qos_print(ZuxEnv *env, const WmmCfg *record, int result) {
    if (!env || !record) {
        QOS_MSG("parameters error.\r\n");
        return;
    }
    JsonOwner root(cJSON_CreateObject());
    if (!root) {
        QOS_MSG("root is NULL.\r\n");
        return;
    }
    cJSON *data = cJSON_CreateObject();
    if (!data) {
        QOS_MSG("data is NULL.\r\n");
        return;
    }
    l_add(root.get(), "error", result);
    cJSON_AddItemToObject(root.get(), "success", cJSON_CreateBool(result == 0));
    // From here root owns data and frees it with the rest; the pointer stays valid for filling the
    // object below.
    cJSON_AddItemToObject(root.get(), "data", data);
    if (result == 0) {
        for (const char *set : {"ap", "sta"}) {
            const bool ap = set[0] == 'a';
            for (const auto &q : kQueues) {
                const WmmEdcaParam &p = (ap ? record->ap : record->sta)[q.queue];
                const std::string k = std::string(set) + "_" + q.name + "_";
                l_add(data, (k + "aifs").c_str(), p.aifs);
                l_add(data, (k + "cwmin").c_str(), p.cwmin);
                l_add(data, (k + "cwmax").c_str(), p.cwmax);
                l_add(data, (k + (ap ? "maxBurst" : "txopLimit")).c_str(), p.txop);
            }
        }
        l_add(data, "wmm_enable", record->wmmEnable ? "on" : "off");
        l_add(data, "noAck_enable", record->noAckEnable == 1 ? "on" : "off");
        l_add(data, "uapsd_enable", record->uapsdEnable ? "on" : "off");
    }
    httpJsonPrint(env, root.get());
}

int zux_http_qosGet(ZuxEnv *env, ZuxParams *args) {
    WmmCfg cfg{};
    int rc = zux_param_get_uint(args, "radioIdx", &cfg.radioIdx) == 0 ? swQosGetWmmCfg(&cfg) : -1;
    zux_http_qos_print(env, &cfg, rc == 0 ? 0 : -1);
    return 0;
}
ZUX_HANDLER_DOC(l_cmds, zux_http_qosGet, "radioIdx:int", "0 (the reply's error says a failure)");

int zux_http_qosSet(ZuxEnv *env, ZuxParams *args) {
    WmmCfg cfg{};
    const int rc = qosApplySetRequest(args, &cfg);
    // After a refusal cfg may be only partly filled; the printer reads its settings only when rc
    // is 0.
    zux_http_qos_print(env, &cfg, rc);
    return rc == 0 ? ZUX_HTTP_REPLY_DONE : 0;
}
ZUX_HANDLER_DOC(l_cmds, zux_http_qosSet, "radioIdx:int wmm_enable:int ap_vo_parameters:text ap_vi_parameters:text ap_be_parameters:text ap_bk_parameters:text sta_vo_parameters:text sta_vi_parameters:text sta_be_parameters:text sta_bk_parameters:text noAck_enable:int uapsd_enable:int", "17893 applied; 0 refused (the reply's error is -1)");

int qosHttpRegister() { return cmdRegister(ZUX_MOD_DEFAULT, l_cmds); }
