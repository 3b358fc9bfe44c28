/*
 * Turns port, trunk and VLAN operations into register reads and writes on the switch chip. Most of
 * them go through adSwitchRead and adSwitchWrite, which run the et tool; the link map uses the
 * driver's register access instead. Operations that change part of a register read it, replace
 * their own bits and write it back under l_chipLock. VLAN entries written before are remembered,
 * so an identical one costs no tool run.
 */
#include "platform/adSwitch.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <algorithm>
#include <map>
#include <mutex>
#include <string>

#include "core/dbg.h"
#include "device/robo.h"
#include "device/runner.h"
#include "pal/product.h"

namespace {

// Bits of the PHY control register at offset 0 of a port's page. Both speed bits clear means 10
// Mbit/s, PHY_SPEED_LOW means 100 and PHY_SPEED_HIGH means 1000.
constexpr uint16_t PHY_SPEED_LOW = 1 << 13, PHY_AUTONEG = 1 << 12, PHY_POWER_DOWN = 1 << 11, PHY_FULL = 1 << 8,
                   PHY_SPEED_HIGH = 1 << 6;

// Read-modify-write sequences must not interleave: one lock, recursive so
// an operation can hold it over its primitives.
std::recursive_mutex l_chipLock;
// The VLAN table entries this process wrote, by VLAN id: writing an entry
// the table already holds starts no tool (a replayed "vlan N").
std::map<uint16_t, uint32_t> l_vlanEntries;


uint8_t l_phyPage(uint8_t port) { return static_cast<uint8_t>(0x10 + port); }

#define SW_PRINT(fmt, ...) AP_LINE("[%s:%d]", fmt "\r\n" __VA_OPT__(, ) __VA_ARGS__)

}  // namespace

// The tool runs without a shell; its first line is the value. As through a
// result file, a tool that is missing or fails reads as 0.
int adSwitchRead(uint8_t page, uint8_t offset, void *buf, int width) {
    std::string out;
    dev_run_argv_read({"et", "robord", std::to_string(page), std::to_string(offset), std::to_string(width)}, out);
    char text[20] = {};
    // Copies up to the first newline and at most 19 characters. Without a newline find gives npos,
    // the largest value, so the other limits decide. The zero-filled array supplies the
    // terminator.
    std::memcpy(text, out.data(), std::min(out.find('\n'), std::min(out.size(), sizeof text - 1)));
    // Base 0 takes decimal as well as 0x-prefixed hexadecimal output; empty output gives 0.
    uint64_t v = strtoull(text, nullptr, 0);
    switch (width) {
    case 1: *static_cast<uint8_t *>(buf) = static_cast<uint8_t>(v); break;
    case 2: *static_cast<uint16_t *>(buf) = static_cast<uint16_t>(v); break;
    case 4: *static_cast<uint32_t *>(buf) = static_cast<uint32_t>(v); break;
    case 8: memcpy(buf, &v, 8); break;
    case 6:
        // There is no 6-byte integer type, so the bytes are split by hand, lowest first. The write
        // below joins them in the same order.
        for (int i = 0; i < 6; i++) static_cast<uint8_t *>(buf)[i] = static_cast<uint8_t>(v >> (8 * i));
        break;
    default: SW_PRINT("Error len."); return -1;
    }
    return 0;
}

int adSwitchWrite(uint8_t page, uint8_t offset, const void *buf, int width) {
    uint64_t v = 0;
    switch (width) {
    case 1: v = *static_cast<const uint8_t *>(buf); break;
    case 2: v = *static_cast<const uint16_t *>(buf); break;
    case 4: v = *static_cast<const uint32_t *>(buf); break;
    case 8: memcpy(&v, buf, 8); break;
    case 6:
        for (int i = 0; i < 6; i++) v |= uint64_t(static_cast<const uint8_t *>(buf)[i]) << (8 * i);
        break;
    default: SW_PRINT("Error len."); return -1;
    }
    std::lock_guard<std::recursive_mutex> g(l_chipLock);
    // The arguments go out in decimal: page 0x10, offset 0, value 0x2100 and width 2 become "et
    // robowr 16 0 8448 2".
    dev_run_argv({"et", "robowr", std::to_string(page), std::to_string(offset), std::to_string(v), std::to_string(width)});
    return 0;
}

int adSwitchInit() { return 0; }

// Read-modify-write of one 16-bit register under the chip lock.
template <typename T, typename F>
static int l_modify(const char *op, int line, uint8_t page, uint8_t offset, F change) {
    // The lock spans both the read and the write. T sets the register width as well as the value
    // type, and op and line are the caller's, so the message points there.
    std::lock_guard<std::recursive_mutex> g(l_chipLock);
    T v = 0;
    if (adSwitchRead(page, offset, &v, sizeof(T)) != 0) {
        printf("[%s:%d]adSwitchRead ERROR.\r\n", op, line);
        return -1;
    }
    v = change(v);
    return adSwitchWrite(page, offset, &v, sizeof(T));
}

int adSwitchSetPortState(uint8_t port, int enable) {
    return l_modify<uint16_t>(__func__, __LINE__, l_phyPage(port), 0x00, [&](uint16_t v) {
        // The other bits stay as they were: powering down 0x1140 writes 0x1940.
        return static_cast<uint16_t>(enable ? v & ~PHY_POWER_DOWN : v | PHY_POWER_DOWN);
    });
}

int adSwitchSetPortNGMode(uint8_t port, int mode) {
    // Indexed by ngMode 0 to 5, so the order must follow the modes listed in SwitchPortCfg.
    static constexpr uint16_t bits[] = {PHY_AUTONEG, 0, PHY_FULL, PHY_SPEED_LOW, PHY_SPEED_LOW | PHY_FULL,
                                        PHY_SPEED_HIGH | PHY_FULL};
    // A mode outside the table is reported and then treated as auto-negotiation.
    uint16_t set = PHY_AUTONEG;
    if (mode >= 0 && mode <= 5) set = bits[mode];
    else SW_PRINT("Error ngMode:%d.", mode);
    return l_modify<uint16_t>(__func__, __LINE__, l_phyPage(port), 0x00, [&](uint16_t v) {
        // The four mode bits are cleared first so that nothing of the old mode stays behind:
        // 0x1140 set to mode 4 becomes 0x2100.
        return static_cast<uint16_t>((v & ~(PHY_SPEED_LOW | PHY_AUTONEG | PHY_FULL | PHY_SPEED_HIGH)) | set);
    });
}

int adSwitchSetPortFlowCtrl(uint8_t, int) { return 0; }

int adSwitchSetTrunk(int enable, int hashMode) {
    std::lock_guard<std::recursive_mutex> g(l_chipLock);
    uint8_t ctl = 0;
    if (adSwitchRead(0x32, 0x00, &ctl, 1) != 0) {
        SW_PRINT("adSwitchRead ERROR.");
        return -1;
    }
    // Switching off clears the enable bit alone; the hash mode bits and the group register keep
    // their values.
    if (!enable) {
        ctl = static_cast<uint8_t>(ctl & ~0x08);
        return adSwitchWrite(0x32, 0x00, &ctl, 1);
    }
    // 0x0B covers the enable bit and the two hash mode bits. From 0, mode 2 gives 0x0A.
    ctl = static_cast<uint8_t>((ctl & ~0x0B) | (hashMode & 0x03) | 0x08);
    if (adSwitchWrite(0x32, 0x00, &ctl, 1) != 0) {
        SW_PRINT("adSwitchWrite ERROR.");
        return -1;
    }
    // Bits 0 and 1 put the two Ethernet ports in the group.
    uint16_t group = 0x0003;
    if (adSwitchWrite(0x32, 0x10, &group, 2) != 0) {
        SW_PRINT("adSwitchWrite ERROR.");
        return -1;
    }
    return 0;
}

int adSwitchGetPortState(uint8_t port, int32_t *state) {
    std::lock_guard<std::recursive_mutex> g(l_chipLock);
    uint16_t phy = 0, link = 0;
    if (adSwitchRead(l_phyPage(port), 0x00, &phy, 2) != 0) {
        SW_PRINT("adSwitchRead ERROR.");
        return -1;
    }
    // Power-down is tested before the link, so a disabled port reports 0 whatever the link
    // register holds.
    if (phy & PHY_POWER_DOWN) {
        *state = 0;
        return 0;
    }
    if (adSwitchRead(0x01, 0x00, &link, 2) != 0) {
        SW_PRINT("adSwitchRead ERROR.");
        return -1;
    }
    *state = (link >> port) & 1 ? 1 : 2;
    return 0;
}

// The Ethernet driver's register ioctl, which "et robord" runs on: no
// process for a read made every second.
int adSwitchGetLinkMap(uint16_t *map) {
    unsigned long long v = 0;
    // On failure *map is left as it was. The single read takes no chip lock.
    if (!map || robo_read(0x01, 0x00, &v) != 0) {
        SW_PRINT("adSwitchRead ERROR.");
        return -1;
    }
    *map = static_cast<uint16_t>(v);
    return 0;
}

int adSwitchGetPortSpeed(uint8_t port, int32_t *speed) {
    uint32_t v = 0;
    if (adSwitchRead(0x01, 0x04, &v, 4) != 0) {
        SW_PRINT("adSwitchRead ERROR.");
        return -1;
    }
    // Two bits per port: with v = 4, port 1 gives (4 >> 2) & 3 = 1, which is 100 Mbit/s. The field
    // value 3 stands for no speed and is an error.
    uint32_t field = (v >> (2 * port)) & 3;
    if (field == 3) {
        SW_PRINT("Error port speed.");
        return -1;
    }
    *speed = static_cast<int32_t>(field);
    return 0;
}

int adSwitchGetPortDuplex(uint8_t port, int32_t *duplex) {
    uint16_t v = 0;
    if (adSwitchRead(0x01, 0x08, &v, 2) != 0) {
        SW_PRINT("adSwitchRead ERROR.");
        return -1;
    }
    *duplex = (v >> port) & 1;
    return 0;
}

// Returns 0 without storing a value, so the caller's variable keeps what it held before.
int adSwitchGetPortFlowCtrl(uint8_t, int32_t *) { return 0; }

int adSwitchSetPvid(uint8_t port, uint16_t vid) {
    // The registers are two bytes apart, 0x10 for port 0 and 0x12 for port 1. The top four bits
    // survive: 0x2001 with vid 20 becomes 0x2014.
    return l_modify<uint16_t>(__func__, __LINE__, 0x34, static_cast<uint8_t>(0x10 + 2 * port),
                              [&](uint16_t v) { return static_cast<uint16_t>((v & 0xF000) | (vid & 0x0FFF)); });
}

int adSwitchAddVlan(uint16_t vid, uint32_t untagMap, uint32_t memberMap) {
    std::lock_guard<std::recursive_mutex> g(l_chipLock);
    // Members sit in the low nine bits and the untagged ports above them. Members 0x21 with port 0
    // untagged give 0x200 + 0x21 = 0x221.
    uint32_t entry = (untagMap << 9) | memberMap;
    auto known = l_vlanEntries.find(vid);
    if (known != l_vlanEntries.end() && known->second == entry) return 0;
    // Forgotten before the writes, so if one of them returns an error the next call tries again
    // instead of trusting a half-written entry.
    l_vlanEntries.erase(vid);
    uint8_t start = 0x80;
    // The id and the map must be in place before the write to 0x80 starts the table operation, and
    // an error stops the chain before that.
    if (adSwitchWrite(0x05, 0x81, &vid, 2) != 0 || adSwitchWrite(0x05, 0x83, &entry, 4) != 0 ||
        adSwitchWrite(0x05, 0x80, &start, 1) != 0) {
        SW_PRINT("adSwitchWrite ERROR.");
        return -1;
    }
    l_vlanEntries[vid] = entry;
    return 0;
}

// The new entry has no untagged ports and leaves out port 5, the one toward the processor.
int adSwitchCreateVlan(uint16_t vid) { return adSwitchAddVlan(vid, 0, getPortNumber() == 2 ? 0x03 : 0x00); }

int adSwitchSet8021QVlan(int enable) {
    return l_modify<uint8_t>(__func__, __LINE__, 0x34, 0x00, [&](uint8_t v) {
        return static_cast<uint8_t>(enable ? v | 0x80 : v & ~0x80);
    });
}
