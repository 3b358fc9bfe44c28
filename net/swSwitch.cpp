/*
 * Applies switch-port, trunk and VLAN settings: adSwitch calls reach the chip, and ucSwitch calls
 * keep the stored settings. A port or trunk change goes to the chip first and is stored only when
 * the chip accepted it, so the record does not run ahead of the hardware. Ports count from 0 here,
 * and cliPort2swPort converts the user's numbers, which count from 1. The two mode functions at
 * the end only compute a value.
 */
#include "net/swSwitch.h"

#include <cstdio>

#include "core/dbg.h"
#include "pal/product.h"
#include "platform/adSwitch.h"

#define SWITCH_PRINT(fmt, ...) AP_LINE("[%s:%d]", fmt "\r\n" __VA_OPT__(, ) __VA_ARGS__)

static uint32_t l_ports() { return static_cast<uint32_t>(getPortNumber()); }

int swSwitchInit() {
    int rc = adSwitchInit();
    // The results are or-ed, so a failing step does not stop the next one and still makes the
    // final result nonzero.
    rc |= ucSwitchInit();
    rc |= switch_front_register();
    return rc;
}

int swSwitchSetPortConfig(const SwitchPortCfg *cfg) {
    if (!cfg || cfg->portId >= l_ports()) {
        SWITCH_PRINT("portId is error.");
        return -1;
    }
    SwitchPortCfg old{};
    old.portId = cfg->portId;
    if (ucSwitchGetPortConfig(&old) != 0) {
        SWITCH_PRINT("Get port config failed.");
        return -1;
    }
    int rc = 0;
    // Only fields that differ from the stored record reach the chip. A failure skips the store
    // below, so the next call sends the same differences again.
    if (cfg->enable != old.enable) rc |= adSwitchSetPortState(cfg->portId, static_cast<int>(cfg->enable));
    if (cfg->flowCtrl != old.flowCtrl) rc |= adSwitchSetPortFlowCtrl(cfg->portId, static_cast<int>(cfg->flowCtrl));
    if (cfg->ngMode != old.ngMode) rc |= adSwitchSetPortNGMode(cfg->portId, static_cast<int>(cfg->ngMode));
    if (rc != 0) {
        SWITCH_PRINT("Set adapter port config failed.");
        return -1;
    }
    return ucSwitchSetPortConfig(cfg);
}

int swSwitchGetPortConfig(SwitchPortCfg *cfg) {
    if (!cfg || cfg->portId >= l_ports()) {
        SWITCH_PRINT("portId is error.");
        return -1;
    }
    return ucSwitchGetPortConfig(cfg);
}

int swSwitchGetLinkMap(uint32_t *links) {
    uint16_t map = 0;
    if (!links || adSwitchGetLinkMap(&map) != 0) return -1;
    *links = map;
    return 0;
}

int swSwitchGetPortState(SwitchPortState *st) {
    if (!st || st->port >= l_ports()) {
        SWITCH_PRINT("portId is error.");
        return -1;
    }
    int32_t link = 0;
    if (adSwitchGetPortState(st->port, &link) != 0) {
        SWITCH_PRINT("Get port state failed.");
        return -1;
    }
    st->link = static_cast<uint32_t>(link);
    if (link != 1) {
        st->speed = -1;
        st->duplex = -1;
        st->flowCtrl = 0;
        return 0;
    }
    if (adSwitchGetPortSpeed(st->port, &st->speed) != 0) {
        SWITCH_PRINT("Get port speed failed.");
        return -1;
    }
    if (adSwitchGetPortDuplex(st->port, &st->duplex) != 0) {
        SWITCH_PRINT("Get port duplex failed.");
        return -1;
    }
    int32_t fc = static_cast<int32_t>(st->flowCtrl);
    adSwitchGetPortFlowCtrl(st->port, &fc);
    return 0;
}

int swSwitchSetTrunk(uint32_t enable, uint32_t mode) {
    if (mode >= 3) {
        SWITCH_PRINT("Trunk mode error.");
        return -1;
    }
    if (adSwitchSetTrunk(static_cast<int>(enable), static_cast<int>(mode)) != 0) {
        SWITCH_PRINT("Set trunk failed.");
        return -1;
    }
    return ucSwitchSetTrunk(enable, mode);
}

int swSwitchGetTrunk(uint32_t *enable, uint32_t *mode) { return ucSwitchGetTrunk(enable, mode); }

int swSwitchVlanCreate(uint16_t vid) { return adSwitchAddVlan(vid, 0, l_ports() == 2 ? 0x23 : 0x21); }

int swSwitchVlanDelete(uint16_t vid) { return adSwitchCreateVlan(vid); }

int swSwitchPortInit() {
    adSwitchSetPortState(0, 1);
    if (l_ports() == 2) adSwitchSetPortState(1, 1);
    return 0;
}

int cliPort2swPort(int userPort, uint8_t *swPort) {
    // User port 1 becomes switch port 0; on a two-port device 0 and 3 are refused.
    if (!swPort || userPort < 1 || userPort > static_cast<int>(l_ports())) {
        SWITCH_PRINT("cliUserPort is error: %d.", userPort);
        return -1;
    }
    *swPort = static_cast<uint8_t>(userPort - 1);
    return 0;
}

uint32_t switch_mode_after_speed(uint32_t cur, uint32_t speed) {
    // Modes 1 and 3 are half duplex at 10 and 100, modes 2 and 4 full duplex, so a speed change
    // keeps the duplex: mode 3 with speed 1 gives 1. From auto, mode 0, speed 2 gives 4.
    const bool half = cur == 1 || cur == 3;
    switch (speed) {
    case 0: return 0;
    case 1: return half ? 1 : 2;
    case 2: return half ? 3 : 4;
    case 3: return 5;
    default: return cur;
    }
}

uint32_t switch_mode_after_duplex(uint32_t cur, uint32_t duplex) {
    // Neighbouring modes differ only in duplex: 4 with duplex 1 gives 3. Auto and 1000, modes 0
    // and 5, stay as they are.
    if (duplex == 1 && (cur == 2 || cur == 4)) return cur - 1;
    if (duplex == 0 && (cur == 1 || cur == 3)) return cur + 1;
    return cur;
}
