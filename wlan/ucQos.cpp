#include "wlan/ucQos.h"

#include "pal/product.h"

WmmCfg ucQosFactory(uint32_t radioIdx) {
    WmmCfg c{};
    c.radioIdx = radioIdx;
    c.wmmEnable = 1;
    c.uapsdEnable = 1;
    c.noAckEnable = 0;
    c.ap[0] = {3, 15, 63, 0};
    c.ap[1] = {7, 15, 1023, 0};
    c.ap[2] = {1, 7, 15, 3008};
    c.ap[3] = {2, 3, 7, 1504};
    c.sta[0] = {3, 15, 1023, 0};
    c.sta[1] = {7, 15, 1023, 0};
    c.sta[2] = {2, 7, 15, 3008};
    c.sta[3] = {2, 3, 7, 1504};
    return c;
}

// Until the WMM store exists every radio keeps its factory record.
int swQosGetWmmCfg(WmmCfg *cfg) {
    if (!cfg || cfg->radioIdx >= uint32_t(getRadioNum())) return -1;
    *cfg = ucQosFactory(cfg->radioIdx);
    return 0;
}
