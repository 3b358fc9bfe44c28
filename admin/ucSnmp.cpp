/*
 * Holds the single SNMP settings record in heap memory and copies it in and out whole under a
 * mutex. ucSnmpInit creates the mutex, then the record, then writes the factory values, and has to
 * run before the others can succeed. Callers read with ucSnmpGetCfg, change their copy and hand it
 * back with ucSnmpSetCfg. The factory communities come from the product settings, with built-in
 * words where the product names none.
 */
#include "admin/ucSnmp.h"

#include <cstdio>
#include <cstring>
#include <string>

#include "core/palLock.h"
#include "pal/pal.h"
#include "pal/product.h"

namespace {

PalMutex l_mutex;
SnmpCfg *l_cfg;

// Taking the array by reference keeps its size known, so sizeof is 65 here and not the size of a
// pointer. Longer text is cut to 64 characters and still gets its end mark.
void copyText(char (&dst)[kSnmpTextMax + 1], const std::string &src) {
    std::snprintf(dst, sizeof dst, "%s", src.c_str());
}

// The device image names the two words; these are the image's defaults.
std::string productWord(const char *key, const char *fallback) {
    const std::string v = product::value(key);
    return v.empty() ? fallback : v;
}

}  // namespace

const char *ucSnmpFactoryGetCommunity() {
    // Read from the product settings at the first call and kept, so the returned pointer stays
    // good until the process ends, and a later change of the setting is not seen.
    static const std::string word = productWord("snmp_get_community", "public");
    return word.c_str();
}

const char *ucSnmpFactorySetCommunity() {
    static const std::string word = productWord("snmp_set_community", "private");
    return word.c_str();
}

uint32_t ucSnmpMemSize() { return getMemSize(sizeof(SnmpCfg), 1); }

// A null address is reported but still stored, after which the other functions treat the store as
// missing.
void ucSnmp_setBaseAddr(SnmpCfg *addr) {
    if (!addr) std::printf("[%s:%d]addr is NULL.\r\n", __func__, __LINE__);
    l_cfg = addr;
}

int ucSnmp_setFactory() {
    if (!l_cfg) {
        std::printf("[%s:%d]pucSnmpCfg is NULL.\r\n", __func__, __LINE__);
        return -1;
    }
    PalLock g(l_mutex);
    // Clearing the record first turns the agent and the remote flag off and empties the contact,
    // name and location; only the four texts below get a value.
    std::memset(l_cfg, 0, sizeof *l_cfg);
    copyText(l_cfg->getCommunity, ucSnmpFactoryGetCommunity());
    copyText(l_cfg->setCommunity, ucSnmpFactorySetCommunity());
    copyText(l_cfg->getSource, "0.0.0.0");
    copyText(l_cfg->setSource, "0.0.0.0");
    return 0;
}

int ucSnmpInit() {
    if (!l_mutex) l_mutex = pal_mutex_create("ucSnmp_mutex");
    if (!l_mutex) {
        std::printf("[%s:%d]ucSnmp_mutex create failed.\r\n", __func__, __LINE__);
        return -1;
    }
    // A second call keeps the existing record and only sets it back to factory values.
    if (!l_cfg) {
        auto *cfg = static_cast<SnmpCfg *>(pal_calloc(1, ucSnmpMemSize(), "snmp"));
        if (!cfg) {
            std::printf("[%s:%d]malloc failed.\r\n", __func__, __LINE__);
            return -1;
        }
        ucSnmp_setBaseAddr(cfg);
    }
    return ucSnmp_setFactory();
}

int ucSnmpGetCfg(SnmpCfg *out) {
    if (!out) {
        std::printf("[%s:%d]pSnmpCfg is NULL.\r\n", __func__, __LINE__);
        return -1;
    }
    if (!l_cfg) return -1;
    PalLock g(l_mutex);  // a copy taken during a write would mix two records
    std::memcpy(out, l_cfg, sizeof *out);
    return 0;
}

// Replaces the complete record. To change one field, start from ucSnmpGetCfg, or the other fields
// are overwritten with whatever the caller's record holds.
int ucSnmpSetCfg(const SnmpCfg *cfg) {
    if (!cfg || !l_cfg) return -1;
    PalLock g(l_mutex);
    std::memcpy(l_cfg, cfg, sizeof *l_cfg);
    return 0;
}
