/*
 * Provides an intrusive ring list, a pointer hash table, a block pool and a byte hash. The list
 * head is itself a node, so linking and unlinking need no case for an empty list. The table grows
 * before an insertion would crowd it and closes gaps on removal, so a search can stop at the first
 * empty slot. The pool threads its free blocks onto such a list under its own mutex; the list and
 * the table take no lock, so their callers must serialise access.
 */
#include "portal/portalUtil.h"

#include <cstring>

#include "core/palLock.h"

// A head pointing to itself is the empty ring. Calling this on a list in use forgets its elements
// without unlinking them.
void portalListInit(PortalListNode *head) {
    head->next = head->prev = head->owner = head;
    head->count = 0;
}

PortalListNode *portalListFirst(PortalListNode *head) { return head->next == head ? nullptr : head->next; }
PortalListNode *portalListLast(PortalListNode *head) { return head->prev == head ? nullptr : head->prev; }

// The walk ends when the neighbour is the owning head. An unlinked node keeps its old neighbours
// but has no owner, so fetch the next node before unlinking the current one.
PortalListNode *portalListNext(PortalListNode *node) { return node->next == node->owner ? nullptr : node->next; }
PortalListNode *portalListPrev(PortalListNode *node) { return node->prev == node->owner ? nullptr : node->prev; }

namespace {
// On an empty ring prev and next are both the head. The node must not be in a list already, since
// its old neighbours and old count are not adjusted.
void l_link(PortalListNode *prev, PortalListNode *next, PortalListNode *node, PortalListNode *owner) {
    node->prev = prev;
    node->next = next;
    prev->next = node;
    next->prev = node;
    node->owner = owner;
    ++owner->count;
}
}  // namespace

void portalListPushFront(PortalListNode *head, PortalListNode *node) { l_link(head, head->next, node, head); }
void portalListPushBack(PortalListNode *head, PortalListNode *node) { l_link(head->prev, head, node, head); }
void portalListInsertBefore(PortalListNode *at, PortalListNode *node) { l_link(at->prev, at, node, at->owner); }
void portalListInsertAfter(PortalListNode *at, PortalListNode *node) { l_link(at, at->next, node, at->owner); }

// The null owner makes a second unlink do nothing; a node that was never linked needs a zeroed
// owner for the same reason.
void portalListUnlink(PortalListNode *node) {
    if (!node->owner) return;
    node->prev->next = node->next;
    node->next->prev = node->prev;
    --node->owner->count;
    node->owner = nullptr;
}

PortalHashTable *portalHashNew(PortalHashNodeFn nodeHash, PortalHashKeyFn keyHash, PortalHashCompareFn compare,
                               uint32_t mayShrink, uint32_t size) {
    // Positions are taken modulo the size, so zero slots cannot work.
    if (size == 0) return nullptr;
    auto *t = static_cast<PortalHashTable *>(pal_calloc(1, sizeof(PortalHashTable), "portal"));
    if (!t) return nullptr;
    t->slots = static_cast<void **>(pal_calloc(size, sizeof(void *), "portal"));
    if (!t->slots) {
        pal_free(t);
        return nullptr;
    }
    t->nodeHash = nodeHash;
    t->keyHash = keyHash;
    t->compare = compare;
    t->mayShrink = mayShrink;
    t->size = size;
    return t;
}

// Starts with 29 slots and shrinking on. The eighth insertion grows it: 7 * 100 / 29 is 24, within
// the limit of 25, but 8 * 100 / 29 is 27, so the size becomes 2 * 29 + 3 = 61.
PortalHashTable *portalHashNewDefault(PortalHashNodeFn nodeHash, PortalHashKeyFn keyHash, PortalHashCompareFn compare) {
    return portalHashNew(nodeHash, keyHash, compare, 1, 29);
}

// The elements themselves stay with the caller.
void portalHashFree(PortalHashTable *t) {
    if (!t) return;
    pal_free(t->slots);
    pal_free(t);
}

// Positions depend on the size, so the elements are inserted anew instead of copied. If the
// allocation fails, the table is unchanged. Shrinking mirrors growing: 61 / 2 - 1 is 29 again.
int portalHashResize(PortalHashTable *t, int grow) {
    const uint32_t size = grow ? 2 * t->size + 3 : t->size / 2 - 1;
    auto *slots = static_cast<void **>(pal_calloc(size, sizeof(void *), "portal"));
    if (!slots) return -1;
    void **old = t->slots;
    const uint32_t oldSize = t->size;
    t->slots = slots;
    t->size = size;
    t->used = 0;
    for (uint32_t i = 0; i < oldSize; ++i)
        if (old[i]) portalHashInsert(t, old[i]);
    pal_free(old);
    return 0;
}

// Refuses the same pointer twice but does not call compare, so two elements with equal keys can
// both enter.
int portalHashInsert(PortalHashTable *t, void *element) {
    if (!t || !element) return -1;
    if (uint64_t(t->used + 1) * 100 / t->size > 25 && portalHashResize(t, 1) != 0) return -1;
    // Empty slots must remain, because the probing loops end at one.
    if (t->used >= t->size / 2) return -1;
    uint32_t i = t->nodeHash(element) % t->size;
    while (t->slots[i]) {
        if (t->slots[i] == element) return -1;
        i = (i + 1) % t->size;
    }
    t->slots[i] = element;
    ++t->used;
    return 0;
}

// Tells whether an element whose probe starts at home is still found when moved into the hole. If
// the two are more than half the table apart, the run wraps past the end, so both are shifted by
// half first. With size 29, home 27 and hole 1 become 12 and 15: it may move. Home 1 and hole 27
// become 15 and 12: it must stay.
int portalHashCanMove(uint32_t home, uint32_t hole, uint32_t size) {
    const uint32_t half = size / 2;
    if ((home > hole ? home - hole : hole - home) > half) {
        home = (home + half) % size;
        hole = (hole + half) % size;
    }
    return home <= hole;
}

int portalHashRemove(PortalHashTable *t, void *element) {
    if (!t || !element) return -1;
    uint32_t hole = t->nodeHash(element) % t->size;
    while (t->slots[hole] != element) {
        if (!t->slots[hole]) return -1;
        hole = (hole + 1) % t->size;
    }
    t->slots[hole] = nullptr;
    --t->used;
    // A successful resize has reinserted the elements, so no gap is left; if it fails, the loop
    // below closes the gap. With 61 slots this happens at one remaining element, as 100 / 61 is 1.
    if (t->mayShrink == 1 && t->size >= 30 && uint64_t(t->used) * 100 / t->size <= 1 && portalHashResize(t, 0) == 0)
        return 0;
    // An element whose probe passes over the hole would no longer be found, so it moves into it
    // and leaves a new hole, until the run ends.
    for (uint32_t i = (hole + 1) % t->size; t->slots[i]; i = (i + 1) % t->size) {
        const uint32_t home = t->nodeHash(t->slots[i]) % t->size;
        if (portalHashCanMove(home, hole, t->size)) {
            t->slots[hole] = t->slots[i];
            t->slots[i] = nullptr;
            hole = i;
        }
    }
    return 0;
}

// Returns the first match in probe order; n limits the search to one round of the table.
void *portalHashFind(PortalHashTable *t, const void *key) {
    if (!t || !key) return nullptr;
    for (uint32_t i = t->keyHash(key) % t->size, n = 0; t->slots[i] && n < t->size; i = (i + 1) % t->size, ++n)
        if (t->compare(t->slots[i], key)) return t->slots[i];
    return nullptr;
}

PortalMemPool *portalMemPoolCreate(const char *name, uint32_t blockSize, uint32_t count) {
    // A free block holds its own list node, so it must be larger than one.
    if (blockSize <= sizeof(PortalListNode)) return nullptr;
    auto *p = static_cast<PortalMemPool *>(pal_calloc(1, sizeof(PortalMemPool), "portal"));
    if (!p) return nullptr;
    p->capacity = count;
    p->blockSize = blockSize;
    p->name = name;
    p->mutex = pal_mutex_create("portal_mem_pool_mutex");
    p->memory = static_cast<uint8_t *>(pal_calloc(count, blockSize, "portal"));
    if (!p->mutex || !p->memory) {
        if (p->mutex) pal_mutex_destroy(p->mutex);
        pal_free(p->memory);
        pal_free(p);
        return nullptr;
    }
    portalListInit(&p->freeList);
    // Pushing to the front reverses the order: the last block is handed out first.
    for (uint32_t i = 0; i < count; ++i)
        portalListPushFront(&p->freeList, reinterpret_cast<PortalListNode *>(p->memory + size_t(i) * blockSize));
    return p;
}

int portalMemPoolDestroy(PortalMemPool *p) {
    if (!p) return -1;
    pal_mutex_destroy(p->mutex);
    pal_free(p->memory);
    pal_free(p);
    return 0;
}

// The block is not cleared; it still carries its old list links.
void *portal_app_mem_alloc(PortalMemPool *p) {
    if (!p) return nullptr;
    PalLock lock(p->mutex);
    if (p->used >= p->capacity) return nullptr;
    PortalListNode *n = portalListFirst(&p->freeList);
    if (!n) return nullptr;
    portalListUnlink(n);
    ++p->used;
    return n;
}

void portal_app_mem_free(PortalMemPool *p, void *block) {
    if (!p || !block) return;
    // Only a block of this pool goes back: another pointer would corrupt
    // the free list and hand out memory twice.
    auto *b = static_cast<uint8_t *>(block);
    if (b < p->memory || b >= p->memory + size_t(p->capacity) * p->blockSize ||
        size_t(b - p->memory) % p->blockSize != 0)
        return;
    PalLock lock(p->mutex);
    if (p->used == 0) return;
    // Allocation takes from the front, so a block returned to the back is reused as late as
    // possible.
    portalListPushBack(&p->freeList, static_cast<PortalListNode *>(block));
    --p->used;
}

namespace {
// Each step can be undone in 32-bit arithmetic, so two different values never mix into the same
// one.
uint32_t l_mix(uint32_t h) {
    h += ~(h << 15);
    h ^= h >> 10;
    h += h << 3;
    h ^= h >> 6;
    h += ~(h << 11);
    h ^= h >> 16;
    return h;
}
}  // namespace

// Words are put together byte by byte, lowest first, so alignment and the machine's byte order do
// not matter. A 6-byte key gives one mixed word; of the two bytes left, the second is xored in at
// bit 8 and the first added.
uint32_t portalUtilHash(const void *data, size_t length, uint32_t seed) {
    const auto *p = static_cast<const uint8_t *>(data);
    uint32_t h = seed + uint32_t(length);
    for (; length >= 4; p += 4, length -= 4) {
        h += uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
        h = l_mix(h);
    }
    switch (length) {
    case 3:
        h += uint32_t(p[2]) << 16;
        h ^= uint32_t(p[1]) << 8;
        h += p[0];
        break;
    case 2:
        h ^= uint32_t(p[1]) << 8;
        h += p[0];
        break;
    case 1: h += p[0]; break;
    default: break;
    }
    return h;
}
