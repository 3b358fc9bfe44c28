/*
 * Checks an intrusive hash table that links caller-owned objects through a node embedded in them.
 * The helpers at the top supply the five callbacks the table needs, and newTable joins them. The
 * tests pin hash values, the order within a chain, refusal of bad removals, removal during a walk
 * and the checks at creation. Objects live on the test's stack or in a local vector, so they have
 * to outlast their stay in the table.
 */
#include <gtest/gtest.h>

#include <cstddef>
#include <cstring>
#include <string>
#include <vector>

#include "net/hlistHash.h"

namespace {

struct Obj {
    const char *key;
    hlist_hash_node node;
};

// Must give the same value as keyHash for equal strings, or a lookup would search a different
// bucket from the one the object was added to.
uint32_t objHash(const void *o) {
    const char *k = static_cast<const Obj *>(o)->key;
    return hlist_hash_string(k, uint32_t(strlen(k)), 0);
}
uint32_t keyHash(const void *k) { return hlist_hash_string(k, uint32_t(strlen(static_cast<const char *>(k))), 0); }
// Nonzero means equal, the reverse of strcmp.
int cmp(const void *o, const void *k) { return strcmp(static_cast<const Obj *>(o)->key, static_cast<const char *>(k)) == 0; }
hlist_hash_node *getNode(void *o) { return &static_cast<Obj *>(o)->node; }
// Steps back from the embedded node to the start of its object, undoing getNode.
void *getObj(hlist_hash_node *n) { return reinterpret_cast<char *>(n) - offsetof(Obj, node); }

hlist_hash *newTable(uint32_t buckets = 1024) { return hlist_hash_new(objHash, keyHash, cmp, getNode, getObj, buckets); }

// Fixed values catch any change to the hash function. The bucket is the hash modulo 1024, its low
// ten bits: 0x7F88A513 ends in 0x113, which is 275.
TEST(HlistHash, StringHashVectors) {
    struct {
        const char *s;
        uint32_t hash, bucket;
    } cases[] = {
        {"", 0x003FFFFE, 1022}, {"abc", 0x7F88A513, 275}, {"eth0", 0x8750974B, 843},
        {"br1", 0x7F5A3D78, 376}, {"eth0.1", 0x8F5575F7, 503}, {"gigabitEthernet 1/0/1", 0xD3141419, 25},
    };
    for (auto &c : cases) {
        uint32_t h = hlist_hash_string(c.s, uint32_t(strlen(c.s)), 0);
        EXPECT_EQ(h, c.hash) << c.s;
        EXPECT_EQ(h % 1024, c.bucket) << c.s;
    }
}

// Equal keys are both kept. The later one, b, hides a until it is removed, and two null links mark
// a node as out of the table.
TEST(HlistHash, DuplicateKeysNewestFirstAndRemoveRevealsOlder) {
    hlist_hash *t = newTable();
    Obj a{"eth0", {}}, b{"eth0", {}};
    ASSERT_EQ(hlist_hash_add(t, &a), 0);
    ASSERT_EQ(hlist_hash_add(t, &b), 0);
    EXPECT_EQ(hlist_hash_count(t), 2u);
    EXPECT_EQ(hlist_hash_get(t, "eth0"), &b);
    ASSERT_EQ(hlist_hash_remove(t, &b), 0);
    EXPECT_EQ(hlist_hash_get(t, "eth0"), &a);
    EXPECT_EQ(b.node.next, nullptr);
    EXPECT_EQ(b.node.pprev, nullptr);
    hlist_hash_free(t);
    EXPECT_EQ(a.node.pprev, nullptr) << "free unhooks every stored node";
}

// Covers a node that was never added and one already removed. The second refusal must leave the
// count at 0, since lowering an unsigned zero would wrap.
TEST(HlistHash, RemovingUnhashedIsRefusedAndCountKept) {
    hlist_hash *t = newTable();
    Obj a{"x", {}};
    testing::internal::CaptureStdout();
    EXPECT_EQ(hlist_hash_remove(t, &a), -1);
    std::string out = testing::internal::GetCapturedStdout();
    EXPECT_NE(out.find("hlist_hash assert failed: !!!unhashed object!!!\r\n"), std::string::npos) << out;
    hlist_hash_add(t, &a);
    hlist_hash_remove(t, &a);
    EXPECT_EQ(hlist_hash_remove(t, &a), -1);
    EXPECT_EQ(hlist_hash_count(t), 0u);
    hlist_hash_free(t);
}

TEST(HlistHash, ForEachSurvivesRemovalOfCurrent) {
    // One bucket: every object shares a chain, the hard case for the walk.
    hlist_hash *t = newTable(1);
    // The table links to nodes inside this vector, so it must not grow after the adds.
    std::vector<Obj> objs = {{"a", {}}, {"b", {}}, {"c", {}}, {"d", {}}};
    for (auto &o : objs) hlist_hash_add(t, &o);
    struct Ctx {
        hlist_hash *t;
        std::string seen;
    } ctx{t, ""};
    hlist_hash_for_each(
        t,
        [](void *o, void *arg) {
            auto *c = static_cast<Ctx *>(arg);
            c->seen += static_cast<Obj *>(o)->key;
            hlist_hash_remove(c->t, o);
        },
        &ctx);
    // Newest first. Removal clears the node's next pointer, so seeing all four shows that the walk
    // does not depend on it after the callback.
    EXPECT_EQ(ctx.seen, "dcba");
    EXPECT_EQ(hlist_hash_count(t), 0u);
    hlist_hash_free(t);
}

// Each row leaves out one callback and expects a null table and a message naming it.
TEST(HlistHash, NewNamesFirstMissingFunction) {
    struct {
        int missing;
        const char *reason;
    } cases[] = {{0, "no hlist_hash_obj_func"}, {1, "no hlist_hash_key_func"}, {2, "no hlist_hash_cmp_func"},
                 {3, "no hlist_hash_get_node_func"}, {4, "no hlist_hash_get_obj_func"}};
    for (auto &c : cases) {
        testing::internal::CaptureStdout();
        hlist_hash *t = hlist_hash_new(c.missing <= 0 ? nullptr : objHash, c.missing == 1 ? nullptr : keyHash,
                                       c.missing == 2 ? nullptr : cmp, c.missing == 3 ? nullptr : getNode,
                                       c.missing == 4 ? nullptr : getObj, 16);
        std::string out = testing::internal::GetCapturedStdout();
        EXPECT_EQ(t, nullptr);
        EXPECT_NE(out.find(c.reason), std::string::npos) << out;
        // The five-character ending is first found at the very end of the output, so exactly one
        // message was printed.
        EXPECT_EQ(out.find("!!!\r\n"), out.size() - 5);
    }
}

}  // namespace
