#include "access/swMacBlock.h"

#include <cstdio>
#include <vector>

#include "core/dbg.h"
#include "core/debugSwitch.h"
#include "pal/conv.h"
#include "pal/product.h"
#include "platform/adWlanSta.h"
#include "wlan/swMssid.h"

#define MACBLOCK_ERR(fmt, ...) \
    AP_DEBUG(stderr, debugMacblock, "<macblock>[error]%s(%d): ", fmt __VA_OPT__(, ) __VA_ARGS__)

int swMacBlockInit() {
    int rc = ucMacBlockInit();
    rc |= macBlockCliRegister();
    rc |= macBlockVelacsRegister();
    return rc ? -1 : 0;
}

int swMacBlockSet(const MacBlockEntry *e) {
    if (!e) {
        std::fprintf(stderr, "[ASSERT]%s(%d):(NULL != pBlock) failed: Invalid param\n\n", __func__, __LINE__);
        return -1;
    }
    const int stored = ucMacBlockSet(e);
    if (stored == MAC_BLOCK_LISTED) return 0;
    if (stored != 0) {
        MACBLOCK_ERR("mac block list is full\n");
        MACBLOCK_ERR("!!!failed to save config\n");
        return -1;
    }
    char mac[18];
    ether2str(e->mac, mac, 0);
    if (e->operation == 0)
        adWlanMacBlockAdd(mac);
    else if (e->operation == 1)
        adWlanMacBlockDel(mac);
    const int records = getMssidNumPerRadio() * getRadioNum();
    std::vector<uint8_t> buf(mssidTableBytes(records), 0);
    auto *t = reinterpret_cast<MssidTable *>(buf.data());
    if (swMssidGetTable(getRadioNum(), t) != 0) return -1;
    if (e->operation != 1)
        for (int i = 0; i < t->ssid_num && i < records; ++i) adWlanBssKickClient(t->ssid[i].bssif, mac);
    return 0;
}

int swMacBlockGet(MacBlockList *list) {
    if (!list) {
        std::fprintf(stderr, "[ASSERT]%s(%d):(NULL != pList) failed: Invalid parameter\n\n", __func__, __LINE__);
        return -1;
    }
    return ucMacBlockGet(list);
}

int swMacBlockClear() {
    int rc = adWlanMacBlockFlush() == 0 ? 0 : -1;
    MacBlockList probe;
    // Before the store exists there is nothing to empty.
    if (ucMacBlockGet(&probe) == 0 && ucMacBlock_setFactory() != 0) rc = -1;
    return rc;
}
