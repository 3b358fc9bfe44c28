/*
 * Keeps the port and trunk settings in memory in one heap block: a SwitchCfg header with the port
 * array directly behind it. ucSwitchInit must run first, since it creates the mutex, sizes the
 * block from the product's port count and fills in the factory values. Until it succeeds, the
 * getters and setters return -1. Nothing here touches the chip.
 */
#include "net/ucSwitch.h"

#include <cstdio>

#include "core/palLock.h"
#include "pal/pal.h"
#include "pal/product.h"

static PalMutex l_mutex = nullptr;
static SwitchCfg *l_cfg = nullptr;
static uint32_t l_count = 0;  // the ports l_cfg holds

namespace {
struct Locked : PalLock {
    // Reads l_mutex when the guard is made, so the mutex has to exist by then; the l_cfg checks
    // before each guard see to that.
    Locked() : PalLock(l_mutex) {}
};
}  // namespace

static uint32_t l_ports() { return static_cast<uint32_t>(getPortNumber()); }

static void ucSwitch_setBaseAddr(SwitchCfg *addr) {
    if (!addr) {
        printf("[%s:%d]addr is NULL.\r\n", __func__, __LINE__);
        return;
    }
    // addr + 1 is the first byte after the header, where the allocation leaves room for the ports.
    addr->ports = reinterpret_cast<SwitchPortCfg *>(addr + 1);
}

static int ucSwitch_setFactory(SwitchCfg *pucSwitch) {
    if (!pucSwitch) {
        printf("[%s:%d]pucSwitch is NULL.\r\n", __func__, __LINE__);
        return -1;
    }
    pucSwitch->trunkEnable = 0;
    pucSwitch->trunkMode = 0;
    for (uint32_t p = 0; p < l_count; p++)
        pucSwitch->ports[p] = SwitchPortCfg{static_cast<uint8_t>(p), 1, 1, 0};
    return 0;
}

int ucSwitchInit() {
    if (!l_mutex) l_mutex = pal_mutex_create("ucSwitch_mutex");
    if (!l_mutex) {
        printf("[%s:%d]ucSwitch_mutex create failed.\r\n", __func__, __LINE__);
        return -1;
    }
    // Sized by the product loaded now: one made for another port count is made again.
    if (l_cfg && l_count != l_ports()) {
        pal_free(l_cfg);
        l_cfg = nullptr;
    }
    if (!l_cfg) {
        // l_count is set together with the block, because the bounds checks and the factory loop
        // rely on it matching the array.
        l_count = l_ports();
        l_cfg = static_cast<SwitchCfg *>(pal_calloc(1, sizeof(SwitchCfg) + l_count * sizeof(SwitchPortCfg), "switch"));
    }
    if (!l_cfg) {
        printf("[%s:%d]malloc failed.\r\n", __func__, __LINE__);
        return -1;
    }
    ucSwitch_setBaseAddr(l_cfg);
    // A second init with the same port count keeps the block but still returns its contents to
    // factory values.
    return ucSwitch_setFactory(l_cfg);
}

int ucSwitchSetPortConfig(const SwitchPortCfg *cfg) {
    if (!l_cfg || !cfg || cfg->portId >= l_count) {
        printf("[%s:%d]Error params.\r\n", __func__, __LINE__);
        return -1;
    }
    Locked g;
    // The index comes from the record itself, so a slot's portId stays equal to its position.
    l_cfg->ports[cfg->portId] = *cfg;
    return 0;
}

int ucSwitchGetPortConfig(SwitchPortCfg *cfg) {
    if (!l_cfg || !cfg || cfg->portId >= l_count) {
        printf("[%s:%d]Error params.\r\n", __func__, __LINE__);
        return -1;
    }
    Locked g;
    *cfg = l_cfg->ports[cfg->portId];
    return 0;
}

int ucSwitchSetTrunk(uint32_t enable, uint32_t mode) {
    if (!l_cfg) return -1;
    // Both values change under one lock, so a reader does not see a new enable with an old mode.
    Locked g;
    l_cfg->trunkEnable = enable;
    l_cfg->trunkMode = mode;
    return 0;
}

int ucSwitchGetTrunk(uint32_t *enable, uint32_t *mode) {
    if (!l_cfg || !enable || !mode) return -1;
    Locked g;
    *enable = l_cfg->trunkEnable;
    *mode = l_cfg->trunkMode;
    return 0;
}
