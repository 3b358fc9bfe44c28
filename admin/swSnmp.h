// SNMP agent: the settings, the agent's configuration file, starting and
// stopping the agent and its firewall chain.
#pragma once
#include <sys/types.h>

#include <string>

#include "admin/ucSnmp.h"
#include "engine/zux.h"

inline constexpr const char *kSnmpAgent = "/usr/sbin/snmpd";
inline constexpr const char *kSnmpDir = "/tmp/snmp";
inline constexpr const char *kSnmpConf = "/tmp/snmp/snmpd.conf";
inline constexpr const char *kSnmpPidFile = "/tmp/snmp/snmpd.pid";

int swSnmpInit();
int swSnmpGetCfg(SnmpCfg *out);
// Stores the record and restarts the agent (during the boot replay once,
// when the SNMP lines are in); 0, or -1 when the record is
// refused (nothing stored) or the agent did not start (the previous record
// is put back and its agent restarted).
int swSnmpSetCfg(SnmpCfg *cfg);

// Why a record cannot reach the agent's file, or null when it can: the name
// of the first offending field.
const char *swSnmpCheckCfg(const SnmpCfg *cfg);
// The rule of one field, for the refusal shown to whoever sent it.
const char *swSnmpFieldRule(const char *field);

int snmpAgentRestart();
int snmpAgentStart();
int snmpAgentStop();
int snmpAgentStatus();
int snmpCreateConf(const SnmpCfg *cfg);
void snmpSourceToNetwork(char *text);
int findSystemProc(const char *pattern, int signal);

// Front ends: web handlers, then the producer and the CLI commands.
int snmpHttpRegister();
int snmpCliRegister();
int zux_cli_snmp_config_get(ZuxEnv *ptr_env, ZuxParams *ptr_args);

namespace snmp_test {
// The agent's pid as last started, 0 when none.
pid_t agentPid();
// The folder's paths are taken under root ("" for the device's own).
void setRoot(const std::string &root);
}
