// The portal's containers: ring list, pointer hash, block pool, key hash.
#include <gtest/gtest.h>

#include <set>
#include <vector>

#include "portal/portalUtil.h"

namespace {

// Exercises the containers on their own, with one small element type that can sit in the list, the
// hash and the pool at once. The hash is given callbacks that take an element's slot from a stored
// field and a key's slot from its high half, so a test chooses where elements collide. The table
// and the list hold pointers to elements owned by the test or the pool, so these must stay in
// place while linked. The last test runs all three together and watches that memory stays level.
struct Item {
    PortalListNode node;
    uint32_t home;  // the slot it hashes to, before the modulo
    uint32_t key;
};

uint32_t itemHash(const void *e) { return static_cast<const Item *>(e)->home; }
// Must give the same value as itemHash for the matching element, or a lookup starts at the wrong
// slot. keyOf(5, 999) is 0x000503E7, whose high half is 5 again.
uint32_t keyHash(const void *k) { return *static_cast<const uint32_t *>(k) >> 16; }
// Nonzero means equal, the reverse of memcmp.
int keyCompare(const void *e, const void *k) { return static_cast<const Item *>(e)->key == *static_cast<const uint32_t *>(k); }
// Keys carry their home in the high half so lookups probe where inserts went.
uint32_t keyOf(uint32_t home, uint32_t n) { return home << 16 | n; }

TEST(PortalUtil, KeyHashVectors) {
    // The bytes read low first are 0x636261; the result is that plus the length, 3.
    EXPECT_EQ(portalUtilHash("abc", 3, 0), 0x00636264u);
    EXPECT_EQ(portalUtilHash("abcd", 4, 0), 0xB8142FA3u);
    // An empty key returns the third argument unchanged.
    EXPECT_EQ(portalUtilHash("", 0, 7), 7u);
}

TEST(PortalUtil, ListWalkAndUnlink) {
    PortalListNode a, b;
    Item x{}, y{}, z{};
    portalListInit(&a);
    portalListInit(&b);
    EXPECT_EQ(portalListFirst(&a), nullptr);
    portalListPushBack(&a, &x.node);
    portalListPushBack(&a, &y.node);
    portalListPushFront(&a, &z.node);
    EXPECT_EQ(a.count, 3u);
    std::vector<PortalListNode *> order;
    for (PortalListNode *n = portalListFirst(&a); n; n = portalListNext(n)) order.push_back(n);
    EXPECT_EQ(order, (std::vector<PortalListNode *>{&z.node, &x.node, &y.node}));
    EXPECT_EQ(portalListLast(&a), &y.node);
    EXPECT_EQ(portalListPrev(&z.node), nullptr);
    // Takes the node alone; the list whose count drops is the one the node's owner points to.
    portalListUnlink(&x.node);
    EXPECT_EQ(x.node.owner, nullptr);
    EXPECT_EQ(a.count, 2u);
    // Moved onto another list, its successor is that list's head: none.
    portalListPushBack(&b, &x.node);
    EXPECT_EQ(portalListNext(&x.node), nullptr);
    EXPECT_EQ(b.count, 1u);
}

TEST(PortalUtil, HashGrowsThroughItsSizesAndShrinks) {
    PortalHashTable *t = portalHashNewDefault(itemHash, keyHash, keyCompare);
    ASSERT_TRUE(t);
    // Sized once up front, because the table keeps pointers into the vector.
    std::vector<Item> items(200);
    std::vector<uint32_t> sizes{t->size};
    for (uint32_t i = 0; i < items.size(); ++i) {
        // 1021 is prime and does not divide 7919, so the 200 homes all differ; collisions come
        // from the modulo at the smaller sizes.
        items[i].home = i * 7919 % 1021;
        items[i].key = keyOf(items[i].home, i);
        ASSERT_EQ(portalHashInsert(t, &items[i]), 0) << i;
        if (t->size != sizes.back()) sizes.push_back(t->size);
        if (i == 7) {
            EXPECT_EQ(t->size, 61u) << "the eighth element grows 29 to 61";
        }
    }
    // Each size is twice the one before plus 3, as 2 * 29 + 3 = 61.
    EXPECT_EQ(sizes, (std::vector<uint32_t>{29, 61, 125, 253, 509, 1021}));
    EXPECT_EQ(portalHashInsert(t, &items[3]), -1) << "twice";
    EXPECT_EQ(t->used, 200u);
    Item stranger{{}, 5, keyOf(5, 999)};
    EXPECT_EQ(portalHashRemove(t, &stranger), -1);
    for (auto &it : items) ASSERT_EQ(portalHashFind(t, &it.key), &it);
    // Remove down to one: the table shrinks at 1 % load, never below 29.
    for (size_t i = 0; i + 1 < items.size(); ++i) {
        ASSERT_EQ(portalHashRemove(t, &items[i]), 0);
        // A sample of the remaining elements is looked up after each removal, so one lost by a
        // shift or a shrink is noticed near the step that lost it.
        for (size_t j = i + 1; j < items.size(); j += 13) ASSERT_EQ(portalHashFind(t, &items[j].key), &items[j]);
    }
    EXPECT_EQ(t->used, 1u);
    EXPECT_EQ(t->size, 29u);
    EXPECT_EQ(portalHashFind(t, &items.back().key), &items.back());
    portalHashFree(t);
}

TEST(PortalUtil, BackwardShiftKeepsRunsThatWrapFindable) {
    PortalHashTable *t = portalHashNew(itemHash, keyHash, keyCompare, 0, 61);
    // A run from slot 58 that wraps to slot 3, with homes before and after the holes.
    std::vector<Item> items;
    // Six of the eight homes lie in the last three slots, 58 to 60, so at least three elements
    // have to wrap. All are pushed before the first insert, since growth of the vector would move
    // them.
    for (uint32_t home : {58u, 58u, 59u, 58u, 60u, 0u, 1u, 59u}) items.push_back({{}, home, 0});
    for (size_t i = 0; i < items.size(); ++i) {
        items[i].key = keyOf(items[i].home, uint32_t(i));
        ASSERT_EQ(portalHashInsert(t, &items[i]), 0);
    }
    std::set<size_t> gone;
    // The elements removed have homes 58, 60 and 58; after each one all eight keys are looked up,
    // and those already removed must stay unfindable.
    for (size_t victim : {0u, 4u, 1u}) {
        ASSERT_EQ(portalHashRemove(t, &items[victim]), 0);
        gone.insert(victim);
        for (size_t i = 0; i < items.size(); ++i)
            EXPECT_EQ(portalHashFind(t, &items[i].key), gone.count(i) ? nullptr : &items[i]) << victim << " " << i;
    }
    EXPECT_EQ(t->size, 61u) << "no shrink when the table may not";
    portalHashFree(t);
    // The arguments are home, hole and table size. From 59 to 1 is three steps forward over the
    // wrap, so the element may move; home 1 lies after hole 59, so it may not.
    EXPECT_TRUE(portalHashCanMove(58, 60, 61));
    EXPECT_TRUE(portalHashCanMove(59, 1, 61)) << "home before the hole across the wrap";
    EXPECT_FALSE(portalHashCanMove(1, 59, 61));
}

TEST(PortalUtil, PoolHandsOutItsBlocksThenNoneAndReusesFreedLast) {
    PortalMemPool *p = portalMemPoolCreate("authedPool", 64, 200);
    ASSERT_TRUE(p);
    EXPECT_EQ(portalMemPoolCreate("tiny", sizeof(PortalListNode), 1), nullptr);
    std::vector<void *> blocks;
    for (int i = 0; i < 200; ++i) {
        void *b = portal_app_mem_alloc(p);
        ASSERT_NE(b, nullptr) << i;
        blocks.push_back(b);
    }
    EXPECT_EQ(blocks.front(), p->memory + 199 * 64) << "the last block goes first";
    EXPECT_EQ(portal_app_mem_alloc(p), nullptr) << "the 201st";
    int outside;
    // Neither this address nor the next, one byte into a block, may change the pool: used stays at
    // 200.
    portal_app_mem_free(p, &outside);  // not one of its blocks
    portal_app_mem_free(p, static_cast<uint8_t *>(blocks[0]) + 1);
    EXPECT_EQ(p->used, 200u);
    portal_app_mem_free(p, blocks[5]);
    portal_app_mem_free(p, blocks[9]);
    // Freed blocks come back in the order they were freed, unlike a new pool, which starts from
    // its end.
    EXPECT_EQ(portal_app_mem_alloc(p), blocks[5]);
    EXPECT_EQ(portal_app_mem_alloc(p), blocks[9]);
    EXPECT_EQ(portal_app_mem_alloc(p), nullptr);
    EXPECT_EQ(portalMemPoolDestroy(p), 0);
    EXPECT_EQ(portalMemPoolDestroy(nullptr), -1);
}

TEST(PortalUtil, HundredThousandAddRemoveCyclesGrowNothing) {
    PortalMemPool *p = portalMemPoolCreate("authedPool", sizeof(Item), 200);
    PortalHashTable *t = portalHashNewDefault(itemHash, keyHash, keyCompare);
    PortalListNode list;
    portalListInit(&list);
    std::vector<Item *> live;
    size_t baseline = 0;
    for (uint32_t cycle = 0; cycle < 100000; ++cycle) {
        // Removal comes before allocation, so the pool of 200 never runs out. Once 200 are live,
        // each cycle removes one and adds one.
        if (live.size() == 200 || (live.size() > 150 && cycle % 3 == 0)) {
            Item *victim = live[cycle % live.size()];
            // The list and the table both read the element, so it has to leave them before its
            // block is freed.
            portalListUnlink(&victim->node);
            ASSERT_EQ(portalHashRemove(t, victim), 0);
            portal_app_mem_free(p, victim);
            live.erase(live.begin() + long(cycle % live.size()));
        }
        auto *it = static_cast<Item *>(portal_app_mem_alloc(p));
        ASSERT_NE(it, nullptr) << cycle;
        // The product wraps modulo 2^32. Home and key are unrelated here, which works because this
        // test never looks up by key.
        it->home = cycle * 2654435761u >> 8;
        it->key = cycle;
        ASSERT_EQ(portalHashInsert(t, it), 0);
        portalListPushBack(&list, &it->node);
        live.push_back(it);
        // By cycle 1000 the count has settled at 200 and the table has done its growing, so the
        // total at the end must equal this one.
        if (cycle == 1000) baseline = pal_test::bytesInUse("portal");
    }
    EXPECT_EQ(pal_test::bytesInUse("portal"), baseline);
    EXPECT_EQ(list.count, live.size());
    EXPECT_EQ(t->used, live.size());
    portalHashFree(t);
    portalMemPoolDestroy(p);
}

}  // namespace
