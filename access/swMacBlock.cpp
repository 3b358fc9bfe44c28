#include "access/swMacBlock.h"

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "core/bootReplay.h"
#include "core/dbg.h"
#include "core/debugSwitch.h"
#include "pal/conv.h"
#include "pal/product.h"
#include "platform/adWlanSta.h"
#include "wlan/swMssid.h"

#include "access/macBlockDbg.h"

namespace {

// Every SSID of every radio, read once for any number of addresses.
struct SsidTable {
    std::vector<uint8_t> buf;
    const MssidTable *get() {
        const int records = getMssidNumPerRadio() * getRadioNum();
        buf.assign(mssidTableBytes(records), 0);
        auto *t = reinterpret_cast<MssidTable *>(buf.data());
        return swMssidGetTable(getRadioNum(), t) == 0 ? t : nullptr;
    }
};

// A listed client is cut off from every SSID it may be on.
void l_cutOff(const MssidTable &t, const char *mac) {
    const int records = getMssidNumPerRadio() * getRadioNum();
    for (int i = 0; i < t.ssid_num && i < records; ++i) adWlanBssKickClient(t.ssid[i].bssif, mac);
}

// The replay's addresses reach the driver in one load once the list's lines
// are replayed, and are cut off as one added at a time would be.
void l_replayLoad() {
    auto list = std::make_unique<MacBlockList>();
    if (ucMacBlockGet(list.get()) != 0 || list->count == 0) return;
    std::vector<std::string> macs;
    for (uint32_t i = 0; i < list->count; ++i) {
        char mac[18];
        ether2str(list->rows[i].mac, mac, 0);
        macs.emplace_back(mac);
    }
    adWlanMacBlockAddList(macs);
    SsidTable ssids;
    if (const MssidTable *t = ssids.get())
        for (const std::string &mac : macs) l_cutOff(*t, mac.c_str());
}

}  // namespace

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
    if (e->operation == 0 && bootReplayDefer(l_replayLoad)) return 0;
    char mac[18];
    ether2str(e->mac, mac, 0);
    if (e->operation == 0)
        adWlanMacBlockAdd(mac);
    else if (e->operation == 1)
        adWlanMacBlockDel(mac);
    SsidTable ssids;
    const MssidTable *t = ssids.get();
    if (!t) return -1;
    if (e->operation != 1) l_cutOff(*t, mac);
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
