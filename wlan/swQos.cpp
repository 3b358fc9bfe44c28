#include "wlan/swQos.h"

#include <cstdio>
#include <mutex>

#include "core/logCodes.h"
#include "pal/product.h"
#include "wlan/qosCli.h"
#include "wlan/qosCtl.h"
#include "wlan/qosWeb.h"
#include "wlan/swRadio.h"

#define QOS_MSG(fmt, ...) std::printf("[%s:%d]" fmt, __func__, __LINE__ __VA_OPT__(, ) __VA_ARGS__)

namespace {

// Two applies for one radio at once would leave the driver and the store
// with different records.
std::mutex g_applyMutex;

bool l_flag(uint32_t v) { return v == 0 || v == 1; }

bool l_edcaValid(const WmmEdcaParam &p) {
    return p.aifs >= WMM_AIFS_MIN && p.aifs <= WMM_AIFS_MAX && p.cwmin <= p.cwmax && p.cwmax <= WMM_CW_MAX &&
           p.txop <= WMM_TXOP_MAX;
}

}  // namespace

int swQosWmmCfgValid(const WmmCfg *cfg) {
    if (!cfg || cfg->radioIdx >= uint32_t(getRadioNum())) return 0;
    if (!l_flag(cfg->wmmEnable) || !l_flag(cfg->uapsdEnable) || !l_flag(cfg->noAckEnable)) return 0;
    for (int q = 0; q < WMM_QUEUE_NUM; ++q)
        if (!l_edcaValid(cfg->ap[q]) || !l_edcaValid(cfg->sta[q])) return 0;
    if (cfg->wmmEnable == 0) {
        RadioConfig radio{};
        radio.radioID = ucRadioIndexToId(int(cfg->radioIdx));
        if (swRadioGetConfig(&radio) == 0 && radioModeNeedsWmm(radio.mode)) {
            QOS_MSG("WMM can not be disabled in wireless mode %d.\r\n", int(radio.mode));
            return 0;
        }
    }
    return 1;
}

int swQosGetWmmCfg(WmmCfg *cfg) { return ucQosGetWmmCfg(cfg); }

int swQosSetWmmCfg(const WmmCfg *cfg) {
    if (!swQosWmmCfgValid(cfg)) {
        QOS_MSG("invalid WMM record.\r\n");
        return -1;
    }
    std::lock_guard lock(g_applyMutex);
    if (swRadioQosSet(cfg) != 0) {
        QOS_MSG("swRadioQosSet() failed.\r\n");
        return -1;
    }
    return ucQosSetWmmCfg(cfg);
}

int swVapSetWmmCfg(int radioIdx) {
    WmmCfg cfg{};
    cfg.radioIdx = uint32_t(radioIdx);
    if (ucQosGetWmmCfg(&cfg) != 0) {
        QOS_MSG("ucQosGetWmmCfg() failed.\r\n");
        return -1;
    }
    std::lock_guard lock(g_applyMutex);
    if (swRadioQosSet(&cfg) != 0) {
        QOS_MSG("swRadioQosSet() failed.\r\n");
        return -1;
    }
    return 0;
}

int swQosInit() {
    int rc = ucQosInit();
    rc |= qosHttpRegister();
    rc |= qosCliRegister();
    rc |= qosVelacsRegister();
    if (rc == 0)
        logEvent<LOG_QOS_INIT_OK>();
    else
        logEvent<LOG_QOS_INIT_FAIL>();
    return rc ? -1 : 0;
}
