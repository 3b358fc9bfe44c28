/*
 * Keeps a list of MAC addresses in one heap block under a mutex, without duplicates and in the
 * order they were added. The operation field of a request chooses between adding (0) and removing
 * (1), and ucMacBlock_setCfg prints the list as configuration lines. ucMacBlockInit must succeed
 * first; it makes the mutex before the list, so the other calls need to test only g_list.
 */
#include "access/ucMacBlock.h"

#include <cstdio>
#include <cstring>

#include "core/palLock.h"
#include "pal/conv.h"
#include "pal/pal.h"

namespace {

PalMutex g_mutex = nullptr;
MacBlockList *g_list = nullptr;

int l_find(const uint8_t *mac) {
    for (uint32_t i = 0; i < g_list->count; ++i)
        if (std::memcmp(g_list->rows[i].mac, mac, 6) == 0) return int(i);
    return -1;
}

}  // namespace

int ucMacBlockInit() {
    if (!g_mutex) g_mutex = pal_mutex_create("ucMacBlock_mutex");
    if (!g_mutex) return -1;
    if (!g_list) g_list = static_cast<MacBlockList *>(pal_calloc(sizeof(MacBlockList), 1, "wlan"));
    if (!g_list) return -1;
    return ucMacBlock_setFactory();
}

int ucMacBlock_setFactory() {
    if (!g_list) return -1;
    PalLock g(g_mutex);
    std::memset(g_list, 0, sizeof *g_list);
    return 0;
}

int ucMacBlockSet(const MacBlockEntry *e) {
    if (!g_list || !e) return -1;
    PalLock g(g_mutex);
    if (e->operation == 0) {
        // Tested before the size limit, so a listed address gets MAC_BLOCK_LISTED even when the
        // list is full.
        if (l_find(e->mac) >= 0) return MAC_BLOCK_LISTED;
        if (g_list->count >= uint32_t(MAC_BLOCK_MAX)) return -1;
        MacBlockEntry &r = g_list->rows[g_list->count++];
        r.operation = 0;
        std::memcpy(r.mac, e->mac, 6);
    } else if (e->operation == 1) {
        const int i = l_find(e->mac);
        // Removing an address that is not listed succeeds.
        if (i < 0) return 0;
        for (uint32_t k = uint32_t(i); k + 1 < g_list->count; ++k) g_list->rows[k] = g_list->rows[k + 1];
        std::memset(&g_list->rows[--g_list->count], 0, sizeof(MacBlockEntry));
    }
    return 0;
}

int ucMacBlockGet(MacBlockList *list) {
    if (!g_list || !list) return -1;
    PalLock g(g_mutex);
    list->count = g_list->count;
    // Copies just the used rows, so the caller's rows past count keep their old content.
    std::memcpy(list->rows, g_list->rows, sizeof(MacBlockEntry) * g_list->count);
    return 0;
}

int ucMacBlockExist(const MacBlockEntry *e) {
    if (!g_list || !e) return -1;
    PalLock g(g_mutex);
    return e->operation == 0 && l_find(e->mac) >= 0 ? 1 : 0;
}

int ucMacBlock_setCfg(ZuxEnv *env) {
    if (!g_list) return -1;
    PalLock g(g_mutex);
    for (uint32_t i = 0; i < g_list->count; ++i) {
        // Room for 17 characters of a separated MAC address and the terminator.
        char mac[18];
        ether2str(g_list->rows[i].mac, mac, 0);
        zux_printf(env, "mac-block mac %s", mac);
    }
    return 0;
}
