// MAC block list store: up to 500 addresses kept off every SSID.
#pragma once
#include <cstdint>

#include "engine/zux.h"

constexpr int MAC_BLOCK_MAX = 500;

struct MacBlockEntry {
    int32_t operation;  // 0 add, 1 delete; stored rows hold 0
    uint8_t mac[6];
};

struct MacBlockList {
    uint32_t count;
    MacBlockEntry rows[MAC_BLOCK_MAX];
};

enum : int { MAC_BLOCK_LISTED = 1 };

int ucMacBlockInit();
int ucMacBlock_setFactory();
// Operation 0 appends unless the address is listed (MAC_BLOCK_LISTED, no
// change) or 500 are (-1), checked and done under one hold of the lock;
// operation 1 removes the first row of the address.
int ucMacBlockSet(const MacBlockEntry *entry);
int ucMacBlockGet(MacBlockList *list);
int ucMacBlockExist(const MacBlockEntry *entry);
int ucMacBlock_setCfg(ZuxEnv *ptr_env);
