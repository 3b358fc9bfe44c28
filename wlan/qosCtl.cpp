/*
 * Answers WMM reads and writes for one radio as named handlers kept in a command table, which
 * qosVelacsRegister hands to the registry. A read fills a zeroed record through swQosGetWmmCfg and
 * prints it as one flat JSON object; a failed read prints an empty object. A write goes through
 * the same qosApplySetRequest as the web handler and answers only by its return code.
 */
#include "wlan/qosCtl.h"

#include <cjson/cJSON.h>

#include <memory>
#include <string>

#include "core/cmdRow.h"
#include "core/jsonPrint.h"
#include "wlan/qosWeb.h"
#include "wlan/swQos.h"

namespace {

CmdTable l_cmds;


// The name is the middle of a reply key, between the set and the field: "ap", "Vo" and "Aifs" give
// apVoAifs.
constexpr struct {
    const char *name;
    int queue;
} kQueues[] = {{"Vo", WMM_QUEUE_VO}, {"Vi", WMM_QUEUE_VI}, {"Be", WMM_QUEUE_BE}, {"Bk", WMM_QUEUE_BK}};

void l_num(cJSON *o, const std::string &key, double v) { cJSON_AddItemToObject(o, key.c_str(), cJSON_CreateNumber(v)); }

}  // namespace

void zux_velacs_qos_print(ZuxEnv *env, const WmmCfg *record, int result) {
    if (!env || !record) return;
    JsonOwner root(cJSON_CreateObject());
    if (!root) return;
    if (result == 0) {
        cJSON *o = root.get();
        l_num(o, "radioId", record->radioIdx);
        for (const char *set : {"ap", "sta"}) {
            const bool ap = set[0] == 'a';
            for (const auto &q : kQueues) {
                const WmmEdcaParam &p = (ap ? record->ap : record->sta)[q.queue];
                const std::string k = std::string(set) + q.name;
                l_num(o, k + "Aifs", p.aifs);
                l_num(o, k + "CwMin", p.cwmin);
                l_num(o, k + "CwMax", p.cwmax);
                // Both sets keep this value in txop; only the key differs, as in apVoMaxBurst and
                // staVoTxopLimit.
                l_num(o, k + (ap ? "MaxBurst" : "TxopLimit"), p.txop);
            }
        }
        cJSON_AddItemToObject(o, "wmmEnable", cJSON_CreateBool(record->wmmEnable != 0));
        cJSON_AddItemToObject(o, "noAckEnable", cJSON_CreateBool(record->noAckEnable != 0));
        cJSON_AddItemToObject(o, "uapsdEnable", cJSON_CreateBool(record->uapsdEnable != 0));
    }
    httpJsonPrint(env, root.get());
}

int zux_velacs_qosGet(ZuxEnv *env, ZuxParams *args) {
    WmmCfg cfg{};
    // A missing radioIdx counts as a failed read, so the zero index left by the initialiser is not
    // taken for a request about radio 0.
    const int rc = zux_param_get_uint(args, "radioIdx", &cfg.radioIdx) == 0 ? swQosGetWmmCfg(&cfg) : -1;
    zux_velacs_qos_print(env, &cfg, rc == 0 ? 0 : -1);
    return 0;
}
ZUX_HANDLER_DOC(l_cmds, zux_velacs_qosGet, "radioIdx:int", "0 (an empty reply for a failure)");

// No reply; a refused request answers -1, so the controller does not take it
// for applied.
int zux_velacs_qosSet(ZuxEnv *, ZuxParams *args) {
    WmmCfg cfg{};
    return qosApplySetRequest(args, &cfg);
}
ZUX_HANDLER_DOC(l_cmds, zux_velacs_qosSet, "radioIdx:int wmm_enable:int ap_vo_parameters:text ap_vi_parameters:text ap_be_parameters:text ap_bk_parameters:text sta_vo_parameters:text sta_vi_parameters:text sta_be_parameters:text sta_bk_parameters:text noAck_enable:int uapsd_enable:int", "0; -1 radioIdx missing, a queue missing or malformed, or a refused change");

int qosVelacsRegister() { return cmdRegister(ZUX_MOD_DEFAULT, l_cmds); }
