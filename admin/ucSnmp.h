// SNMP settings store: one record for the life of the process.
#pragma once
#include <cstdint>

constexpr int kSnmpTextMax = 64;

struct SnmpCfg {
    uint32_t snmpEnable;    // agent on when not 0
    uint32_t remoteEnable;  // the web page's flag; never saved
    char sysContact[kSnmpTextMax + 1];
    char sysName[kSnmpTextMax + 1];
    char sysLocation[kSnmpTextMax + 1];
    char getCommunity[kSnmpTextMax + 1];
    char getSource[kSnmpTextMax + 1];
    char setCommunity[kSnmpTextMax + 1];
    char setSource[kSnmpTextMax + 1];
};

int ucSnmpInit();
uint32_t ucSnmpMemSize();
void ucSnmp_setBaseAddr(SnmpCfg *addr);
int ucSnmp_setFactory();
int ucSnmpGetCfg(SnmpCfg *out);
int ucSnmpSetCfg(const SnmpCfg *cfg);

// The factory read and write communities (product settings).
const char *ucSnmpFactoryGetCommunity();
const char *ucSnmpFactorySetCommunity();
