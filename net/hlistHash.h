// Intrusive chained hash table: objects embed a node; the table holds only
// pointers and never grows.
#pragma once
#include <cstdint>

struct hlist_hash_node {
    hlist_hash_node *next;
    hlist_hash_node **pprev;  // the pointer that points at this node; null = unhashed
};

using hlist_hash_obj_func = uint32_t (*)(const void *obj);
using hlist_hash_key_func = uint32_t (*)(const void *key);
using hlist_hash_cmp_func = int (*)(const void *obj, const void *key);
using hlist_hash_get_node_func = hlist_hash_node *(*)(void *obj);
using hlist_hash_get_obj_func = void *(*)(hlist_hash_node *node);
using hlist_hash_cb_func = void (*)(void *obj, void *arg);

struct hlist_hash;

hlist_hash *hlist_hash_new(hlist_hash_obj_func objFunc, hlist_hash_key_func keyFunc, hlist_hash_cmp_func cmpFunc,
                           hlist_hash_get_node_func getNode, hlist_hash_get_obj_func getObj, uint32_t buckets);
void hlist_hash_free(hlist_hash *head);
int hlist_hash_add(hlist_hash *head, void *obj);
int hlist_hash_remove(hlist_hash *head, void *obj);
void *hlist_hash_get(hlist_hash *head, const void *key);
void hlist_hash_for_each(hlist_hash *head, hlist_hash_cb_func cb, void *arg);
uint32_t hlist_hash_string(const void *bytes, uint32_t len, uint32_t seed);
uint32_t hlist_hash_count(const hlist_hash *head);

inline void hlist_hash_node_init(hlist_hash_node *n) { n->next = nullptr, n->pprev = nullptr; }
