#include "wlan/swQos.h"

#include <cstdio>

#include "core/logCodes.h"
#include "pal/product.h"
#include "wlan/qosCli.h"
#include "wlan/qosCtl.h"
#include "wlan/qosWeb.h"
#include "wlan/swRadio.h"

#define QOS_MSG(fmt, ...) std::printf("[%s:%d]" fmt, __func__, __LINE__ __VA_OPT__(, ) __VA_ARGS__)

namespace {

bool l_flag(uint32_t v) { return v == 0 || v == 1; }

bool l_edcaValid(const WmmEdcaParam &p) {
    return p.aifs >= WMM_AIFS_MIN && p.aifs <= WMM_AIFS_MAX && p.cwmin <= p.cwmax && p.cwmax <= WMM_CW_MAX &&
           p.txop <= WMM_TXOP_MAX;
}

// The record alone: index, flags and EDCA ranges.
bool l_recordValid(const WmmCfg *cfg) {
    if (!cfg || cfg->radioIdx >= uint32_t(getRadioNum())) return false;
    if (!l_flag(cfg->wmmEnable) || !l_flag(cfg->uapsdEnable) || !l_flag(cfg->noAckEnable)) return false;
    for (int q = 0; q < WMM_QUEUE_NUM; ++q)
        if (!l_edcaValid(cfg->ap[q]) || !l_edcaValid(cfg->sta[q])) return false;
    return true;
}

// WMM stays on while the radio's mode needs it; a radio whose record cannot
// be read is not held to it.
bool l_modeAllows(const WmmCfg *cfg, const RadioConfig *radio) {
    if (cfg->wmmEnable != 0 || !radio || !radioModeNeedsWmm(radio->mode)) return true;
    QOS_MSG("WMM can not be disabled in wireless mode %d.\r\n", int(radio->mode));
    return false;
}

}  // namespace

int swQosGetWmmCfg(WmmCfg *cfg) { return ucQosGetWmmCfg(cfg); }

int swQosSetWmmCfg(const WmmCfg *cfg) {
    if (!l_recordValid(cfg)) {
        QOS_MSG("invalid WMM record.\r\n");
        return -1;
    }
    // The mode is read, the driver written and the record stored with the
    // radio's sequences held off, so neither side slips past the other's check.
    return swRadioExclusive(ucRadioIndexToId(int(cfg->radioIdx)), [cfg](const RadioConfig *radio) {
        if (!l_modeAllows(cfg, radio)) return -1;
        if (swRadioQosSet(cfg) != 0) {
            QOS_MSG("swRadioQosSet() failed.\r\n");
            return -1;
        }
        return ucQosSetWmmCfg(cfg);
    });
}

int swVapSetWmmCfg(int radioIdx) {
    WmmCfg cfg{};
    cfg.radioIdx = uint32_t(radioIdx);
    if (ucQosGetWmmCfg(&cfg) != 0) {
        QOS_MSG("ucQosGetWmmCfg() failed.\r\n");
        return -1;
    }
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
