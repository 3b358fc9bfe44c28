// Containers of the portal's authenticated clients: an intrusive ring list,
// an open-addressing pointer hash with linear probing, and a fixed pool of
// blocks with its own mutex.
#pragma once
#include <cstddef>
#include <cstdint>

#include "pal/pal.h"

// Serves as head and as element. The owner link lets an element be unlinked or stepped from
// without naming its list.
struct PortalListNode {
    PortalListNode *next;
    PortalListNode *prev;
    PortalListNode *owner;  // a head: itself; an element: its list's head; none once unlinked
    uint32_t count;         // a head: number of elements
};

void portalListInit(PortalListNode *head);
PortalListNode *portalListFirst(PortalListNode *head);
PortalListNode *portalListLast(PortalListNode *head);
PortalListNode *portalListNext(PortalListNode *node);
PortalListNode *portalListPrev(PortalListNode *node);
void portalListPushFront(PortalListNode *head, PortalListNode *node);
void portalListPushBack(PortalListNode *head, PortalListNode *node);
// The position may also be the head: inserting before it appends, inserting after it prepends.
void portalListInsertBefore(PortalListNode *at, PortalListNode *node);
void portalListInsertAfter(PortalListNode *at, PortalListNode *node);
void portalListUnlink(PortalListNode *node);

using PortalHashNodeFn = uint32_t (*)(const void *element);
using PortalHashKeyFn = uint32_t (*)(const void *key);
using PortalHashCompareFn = int (*)(const void *element, const void *key);

// Holds pointers only and does not own the elements.
struct PortalHashTable {
    // Must agree with keyHash for the same item: insertion and removal start probing here, a
    // search starts from keyHash.
    PortalHashNodeFn nodeHash;
    PortalHashKeyFn keyHash;
    // Non-zero means a match, unlike memcmp.
    PortalHashCompareFn compare;
    uint32_t used;
    uint32_t size;
    // Only the value 1 lets removals shrink the table.
    uint32_t mayShrink;
    void **slots;
};

PortalHashTable *portalHashNew(PortalHashNodeFn nodeHash, PortalHashKeyFn keyHash, PortalHashCompareFn compare,
                               uint32_t mayShrink, uint32_t size);
PortalHashTable *portalHashNewDefault(PortalHashNodeFn nodeHash, PortalHashKeyFn keyHash, PortalHashCompareFn compare);
void portalHashFree(PortalHashTable *table);
int portalHashInsert(PortalHashTable *table, void *element);
// Finds the element by its hash, so the hashed fields must not change while it is in the table.
int portalHashRemove(PortalHashTable *table, void *element);
void *portalHashFind(PortalHashTable *table, const void *key);
int portalHashResize(PortalHashTable *table, int grow);
int portalHashCanMove(uint32_t home, uint32_t hole, uint32_t size);

// Between calls, used plus the free list's count equals capacity.
struct PortalMemPool {
    uint32_t capacity;
    uint32_t used;
    uint32_t blockSize;
    PortalListNode freeList;
    // Kept as the caller's pointer, so the text must outlive the pool.
    const char *name;
    uint8_t *memory;
    PalMutex mutex;  // "portal_mem_pool_mutex"
};

PortalMemPool *portalMemPoolCreate(const char *name, uint32_t blockSize, uint32_t count);
// Frees the blocks still handed out as well, so nobody may use them afterwards.
int portalMemPoolDestroy(PortalMemPool *pool);
void *portal_app_mem_alloc(PortalMemPool *pool);
void portal_app_mem_free(PortalMemPool *pool, void *block);

// Length 0 returns the seed unchanged.
uint32_t portalUtilHash(const void *data, size_t length, uint32_t seed);
