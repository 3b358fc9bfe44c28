/*
 * Keeps caller-owned objects in a fixed array of doubly linked chains, reaching hashes, keys and
 * embedded nodes only through the five callbacks given at creation. Adding hashes the object and
 * lookup hashes the key, so both callbacks must yield the same value for an object and its key.
 * Nothing here locks, and freeing the table leaves the objects alone.
 */
#include "net/hlistHash.h"

#include <cstdio>
#include <cstdlib>

#include "core/dbg.h"

// The bucket heads follow the struct in the same allocation.
struct hlist_hash {
    hlist_hash_obj_func objFunc;
    hlist_hash_key_func keyFunc;
    hlist_hash_cmp_func cmpFunc;
    hlist_hash_get_node_func getNode;
    hlist_hash_get_obj_func getObj;
    uint32_t count;
    uint32_t buckets;
    hlist_hash_node *heads[];
};

#define HASH_ASSERT(cond, reason, ret) AP_CHECK_RET(cond, ret, "hlist_hash", "%s", reason)

// Since pprev points at whatever pointer leads here, a bucket head or the previous node's next,
// the first node needs no special case. An unhashed node is left as it is.
static void l_unhook(hlist_hash_node *n) {
    if (!n->pprev) return;
    *n->pprev = n->next;
    if (n->next) n->next->pprev = n->pprev;
    n->next = nullptr;
    n->pprev = nullptr;
}

hlist_hash *hlist_hash_new(hlist_hash_obj_func objFunc, hlist_hash_key_func keyFunc, hlist_hash_cmp_func cmpFunc,
                           hlist_hash_get_node_func getNode, hlist_hash_get_obj_func getObj, uint32_t buckets) {
    HASH_ASSERT(objFunc, "no hlist_hash_obj_func", nullptr);
    HASH_ASSERT(keyFunc, "no hlist_hash_key_func", nullptr);
    HASH_ASSERT(cmpFunc, "no hlist_hash_cmp_func", nullptr);
    HASH_ASSERT(getNode, "no hlist_hash_get_node_func", nullptr);
    HASH_ASSERT(getObj, "no hlist_hash_get_obj_func", nullptr);
    // calloc zeroes the heads, so every chain starts empty. buckets must be at least 1, as it is
    // the divisor when a bucket is chosen.
    auto *h = static_cast<hlist_hash *>(calloc(1, sizeof(hlist_hash) + sizeof(hlist_hash_node *) * size_t(buckets)));
    HASH_ASSERT(h, "malloc hlist_hash failed", nullptr);
    h->objFunc = objFunc;
    h->keyFunc = keyFunc;
    h->cmpFunc = cmpFunc;
    h->getNode = getNode;
    h->getObj = getObj;
    h->buckets = buckets;
    return h;
}

void hlist_hash_free(hlist_hash *head) {
    if (!head) return;
    // Unhooking leaves each node marked unhashed, so its object can go into another table.
    for (uint32_t b = 0; b < head->buckets; b++)
        while (head->heads[b]) l_unhook(head->heads[b]);
    free(head);
}

int hlist_hash_add(hlist_hash *head, void *obj) {
    HASH_ASSERT(head, "no head parameter", -1);
    HASH_ASSERT(obj, "no object parameter", -1);
    hlist_hash_node *n = head->getNode(obj);
    // The new node goes to the front, so of two objects with equal keys the later one is found
    // first. Duplicates are not looked for, and the object must not be in a table already, because
    // its links are overwritten.
    hlist_hash_node **first = &head->heads[head->objFunc(obj) % head->buckets];
    n->next = *first;
    if (*first) (*first)->pprev = &n->next;
    *first = n;
    n->pprev = first;
    head->count++;
    return 0;
}

int hlist_hash_remove(hlist_hash *head, void *obj) {
    HASH_ASSERT(head, "no head parameter", -1);
    HASH_ASSERT(obj, "no object parameter", -1);
    hlist_hash_node *n = head->getNode(obj);
    // Stops a second removal from lowering count twice.
    HASH_ASSERT(n->pprev, "unhashed object", -1);
    l_unhook(n);
    head->count--;
    return 0;
}

void *hlist_hash_get(hlist_hash *head, const void *key) {
    HASH_ASSERT(head, "no head parameter", nullptr);
    HASH_ASSERT(key, "no key parameter", nullptr);
    hlist_hash_node *n = head->heads[head->keyFunc(key) % head->buckets];
    while (n) {
        hlist_hash_node *next = n->next;
        void *obj = head->getObj(n);
        if (head->cmpFunc(obj, key)) return obj;
        n = next;
    }
    return nullptr;
}

void hlist_hash_for_each(hlist_hash *head, hlist_hash_cb_func cb, void *arg) {
    HASH_ASSERT(head, "no head parameter", );
    HASH_ASSERT(cb, "no cb_func parameter", );
    for (uint32_t b = 0; b < head->buckets; b++) {
        hlist_hash_node *n = head->heads[b];
        while (n) {
            // Read before the callback, which may therefore remove or free the object it is given,
            // but not the one after it.
            hlist_hash_node *next = n->next;
            cb(head->getObj(n), arg);
            n = next;
        }
    }
}

uint32_t hlist_hash_count(const hlist_hash *head) { return head ? head->count : 0; }

uint32_t hlist_hash_string(const void *bytes, uint32_t len, uint32_t seed) {
    const auto *p = static_cast<const uint8_t *>(bytes);
    // Starting b from the length makes the length part of the hash.
    uint32_t a = seed, b = len;
    while (len > 3) {
        // Built byte by byte, so the result does not depend on the host's byte order or on
        // alignment.
        uint32_t w = uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
        a += w;
        b += a << 3;
        a += ~(b << 11);
        b ^= a >> 16;
        p += 4;
        len -= 4;
    }
    // The 0 to 3 bytes left over: a length of 7 takes one round above, then all three of these
    // lines.
    if (len == 3) a += uint32_t(p[2]) << 16;
    if (len >= 2) b ^= uint32_t(p[1]) << 8;
    if (len >= 1) a += p[0];
    a ^= b >> 6;
    b += ~(a << 15);
    a ^= b >> 10;
    return a + b;
}
