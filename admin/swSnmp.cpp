#include "admin/swSnmp.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <chrono>
#include <thread>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "core/bootReplay.h"
#include "core/dbg.h"
#include "core/debugSwitch.h"
#include "core/logCodes.h"
#include "device/runner.h"
#include "pal/clock.h"

#define SNMP_DBG(fmt, ...) AP_DEBUG(stdout, debugSnmp, AP_TAGGED("SNMP", "debug"), fmt __VA_OPT__(, ) __VA_ARGS__)

namespace {

// The agent this module started (0: none). Only this pid is ever signalled.
pid_t l_agentPid;
std::string l_root;  // tests

std::string dirPath() { return l_root + kSnmpDir; }
std::string confPath() { return l_root + kSnmpConf; }
std::string pidPath() { return l_root + kSnmpPidFile; }

bool hasControl(const char *text) {
    for (const unsigned char *p = reinterpret_cast<const unsigned char *>(text); *p; ++p)
        if (*p < 0x20 || *p == 0x7f) return true;
    return false;
}

bool textValid(const char *text) { return std::strlen(text) <= kSnmpTextMax && !hasControl(text); }

// A word of the agent's file: a blank would shift the fields after it.
bool communityValid(const char *text) {
    const size_t n = std::strlen(text);
    if (n == 0 || n > kSnmpTextMax) return false;
    for (const unsigned char *p = reinterpret_cast<const unsigned char *>(text); *p; ++p)
        if (*p <= 0x20 || *p >= 0x7f) return false;
    return true;
}

// Decimal 0..max without a sign or a leading zero; advances p.
bool number(const char *&p, long max, long *out) {
    if (!std::isdigit(static_cast<unsigned char>(*p))) return false;
    if (*p == '0' && std::isdigit(static_cast<unsigned char>(p[1]))) return false;
    long v = 0;
    while (std::isdigit(static_cast<unsigned char>(*p))) {
        v = v * 10 + (*p++ - '0');
        if (v > max) return false;
    }
    *out = v;
    return true;
}

// a.b.c.d, a.b.c.d/n or the word any: nothing the agent would read as
// something wider than what was typed.
bool sourceValid(const char *text) {
    if (std::strcmp(text, "any") == 0) return true;
    const char *p = text;
    long v;
    for (int i = 0; i < 4; ++i) {
        if (i && *p++ != '.') return false;
        if (!number(p, 255, &v)) return false;
    }
    if (*p == '/') {
        ++p;
        if (!number(p, 32, &v)) return false;
    }
    return *p == '\0';
}

bool processIsAgent(pid_t pid) {
    if (pid <= 0) return false;
    char path[64];
    std::snprintf(path, sizeof path, "/proc/%d/stat", static_cast<int>(pid));
    std::ifstream stat(path);
    std::string line;
    if (!std::getline(stat, line)) return false;
    const size_t close = line.rfind(')');
    if (close == std::string::npos || close + 2 >= line.size() || line[close + 2] == 'Z') return false;
    std::snprintf(path, sizeof path, "/proc/%d/cmdline", static_cast<int>(pid));
    std::ifstream cmd(path, std::ios::binary);
    std::string args((std::istreambuf_iterator<char>(cmd)), std::istreambuf_iterator<char>());
    return args.find("snmpd") != std::string::npos;
}

pid_t readPidFile() {
    std::ifstream in(pidPath());
    long pid = 0;
    return (in >> pid) && pid > 0 ? static_cast<pid_t>(pid) : 0;
}

// Only our own folder, never through a link another user planted.
bool makeDir() {
    const std::string dir = dirPath();
    if (::mkdir(dir.c_str(), 0700) != 0 && errno != EEXIST) return false;
    struct stat st {};
    if (::lstat(dir.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return false;
    return ::chmod(dir.c_str(), 0700) == 0;
}

int iptables(const char *args) { return dev_systemf("iptables %s", args); }

}  // namespace

namespace snmp_test {
pid_t agentPid() { return l_agentPid; }
void setRoot(const std::string &root) { l_root = root; }
}  // namespace snmp_test

const char *swSnmpCheckCfg(const SnmpCfg *cfg) {
    if (!textValid(cfg->sysContact)) return "sys-contact";
    if (!textValid(cfg->sysName)) return "sys-name";
    if (!textValid(cfg->sysLocation)) return "sys-location";
    if (!communityValid(cfg->getCommunity)) return "get-community";
    if (!sourceValid(cfg->getSource)) return "get-source";
    if (!communityValid(cfg->setCommunity)) return "set-community";
    if (!sourceValid(cfg->setSource)) return "set-source";
    return nullptr;
}

const char *swSnmpFieldRule(const char *field) {
    if (std::strstr(field, "community")) return "1 to 64 printable characters without blanks";
    if (std::strstr(field, "source")) return "A.B.C.D, A.B.C.D/N (N 0-32) or any";
    return "at most 64 characters, no control characters";
}

void snmpSourceToNetwork(char *text) {
    int a = 0, b = 0, c = 0, d = 0, prefix = 0;
    const int n = std::sscanf(text, "%3d.%3d.%3d.%3d/%2d", &a, &b, &c, &d, &prefix);
    if (n == 4) return;
    if (static_cast<unsigned>(prefix) > 32) return;
    uint32_t addr = (static_cast<uint32_t>(a) << 24) + (static_cast<uint32_t>(b) << 16) +
                    (static_cast<uint32_t>(c) << 8) + static_cast<uint32_t>(d);
    addr = prefix == 0 ? 0 : addr & (0xFFFFFFFFu << (32 - prefix));
    std::snprintf(text, kSnmpTextMax + 1, "%u.%u.%u.%u/%d", addr >> 24, (addr >> 16) & 0xFF, (addr >> 8) & 0xFF,
                  addr & 0xFF, prefix);
}

int snmpCreateConf(const SnmpCfg *cfg) {
    // The file holds the communities: 0600, written only through our own folder.
    const int fd = makeDir() ? ::open(confPath().c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0600) : -1;
    FILE *f = fd >= 0 ? ::fdopen(fd, "w") : nullptr;
    if (!f) {
        if (fd >= 0) ::close(fd);
        std::printf("[%s:%d]Cannot create %s\n", "snmpCreateConf", __LINE__, kSnmpDir);
        return -1;
    }
    ::fchmod(fd, 0600);
    char getSrc[kSnmpTextMax + 1], setSrc[kSnmpTextMax + 1];
    std::memcpy(getSrc, cfg->getSource, sizeof getSrc);
    std::memcpy(setSrc, cfg->setSource, sizeof setSrc);
    snmpSourceToNetwork(getSrc);
    snmpSourceToNetwork(setSrc);
    std::fprintf(f, "com2sec\tlocal\t\t127.0.0.1\t%s\ncom2sec\tpublicro\t%s\t%s\ncom2sec\tpublicrw\t%s\t%s\n\n",
                 cfg->getCommunity, getSrc, cfg->getCommunity, setSrc, cfg->setCommunity);
    std::fputs("group\tlocalrw\t\tv1\tlocal\ngroup\tlocalrw\t\tv2c\tlocal\ngroup\tlocalrw\t\tusm\tlocal\n"
               "group\tpublic\t\tv1\tpublicro\ngroup\tpublic\t\tv2c\tpublicro\ngroup\tpublic\t\tusm\tpublicro\n"
               "group\tprivate\t\tv1\tpublicrw\ngroup\tprivate\t\tv2c\tpublicrw\ngroup\tprivate\t\tusm\tpublicrw\n\n",
               f);
    std::fputs("view\tall\tincluded\t.1\n\n", f);
    std::fputs("access\tlocalrw\t\"\"\tany\t\tnoauth\t\texact\t\tall\tall\tall\n"
               "access\tpublic\t\"\"\tany\t\tnoauth\t\texact\t\tall\tnone none\n"
               "access\tprivate\t\"\"\tany\t\tnoauth\t\texact\t\tall\tall\tall\n\n",
               f);
    if (cfg->sysContact[0]) std::fprintf(f, "sysContact %s\n", cfg->sysContact);
    if (cfg->sysName[0]) std::fprintf(f, "sysName %s\n", cfg->sysName);
    if (cfg->sysLocation[0]) std::fprintf(f, "syslocation %s\n", cfg->sysLocation);
    return std::fclose(f) == 0 ? 0 : -1;
}

int findSystemProc(const char *pattern, int signal) {
    std::string want;
    for (const char *p = pattern; *p; ++p)
        if (*p != ' ') want += *p;
    DIR *dir = ::opendir("/proc");
    if (!dir) {
        std::printf("findSystemProc(): Cannot open /proc\r");
        return 0;
    }
    std::vector<pid_t> found;
    while (const dirent *e = ::readdir(dir)) {
        if (!std::isdigit(static_cast<unsigned char>(e->d_name[0]))) continue;
        const std::string path = std::string("/proc/") + e->d_name + "/cmdline";
        std::ifstream in(path, std::ios::binary);
        if (!in) continue;
        char buf[4095] = {};
        in.read(buf, sizeof buf - 1);
        std::string joined;
        for (std::streamsize i = 0; i < in.gcount(); ++i) {
            if (buf[i] == '\0') {
                if (i + 1 < in.gcount() && buf[i + 1] == '\0') break;
                continue;
            }
            joined += buf[i];
        }
        if (joined.find(want) != std::string::npos) found.push_back(static_cast<pid_t>(std::atoi(e->d_name)));
    }
    ::closedir(dir);
    if (found.empty()) return 0;
    if (signal != 0)
        for (pid_t pid : found) ::kill(pid, signal == 15 ? SIGTERM : SIGKILL);
    return 1;
}

int snmpAgentStatus() {
    // An agent that wrote its pid file only after its start was given up on
    // (a loaded device) is still ours: the file is in our own folder.
    if (!processIsAgent(l_agentPid) && processIsAgent(readPidFile())) l_agentPid = readPidFile();
    const int running = processIsAgent(l_agentPid) ? 1 : 0;
    std::printf("[%s:%d]snmpd status: %d\n", __func__, __LINE__, running);
    return running;
}

int snmpAgentStop() {
    std::printf("[%s:%d]kill snmpd...\n", __func__, __LINE__);
    const pid_t pid = l_agentPid;
    l_agentPid = 0;
    if (!processIsAgent(pid) || ::kill(pid, SIGTERM) != 0) return 0;
    // The next agent binds the same port: let this one go first (bounded).
    plat_wait_until([pid] { return !processIsAgent(pid); }, 2000, 50);
    if (processIsAgent(pid)) ::kill(pid, SIGKILL);
    return 1;
}

int snmpAgentStart() {
    SnmpCfg cfg;
    if (ucSnmpGetCfg(&cfg) != 0 || snmpCreateConf(&cfg) != 0) return -1;
    std::printf("[%s:%d]snmp - snmpd.conf created.\n", __func__, __LINE__);
    ::unlink(pidPath().c_str());
    // No shell: the agent's pid comes from its own pid file, so only the
    // process started here is ever signalled.
    if (dev_run_argv({kSnmpAgent, "-L", "-c", confPath(), "-C", "-p", pidPath()}) != 0) return -1;
    pid_t pid = 0;
    // The agent writes the file just after it goes to the background: asked
    // often, so that a start waits little longer than the agent itself.
    plat_wait_until([&pid] { return (pid = readPidFile()) != 0; }, 5000, 2);
    if (!processIsAgent(pid)) return -1;
    l_agentPid = pid;
    iptables("-A INPUT_SNMP -p udp --dport 161 -j ACCEPT");
    return 0;
}

int snmpAgentRestart() {
    // Flushed before every start, so an agent that ended by itself leaves
    // no second ACCEPT rule behind.
    iptables("-F INPUT_SNMP");
    if (snmpAgentStatus() == 1) snmpAgentStop();
    SnmpCfg cfg;
    if (ucSnmpGetCfg(&cfg) != 0) return -1;
    if (cfg.snmpEnable == 0) return 1;
    return snmpAgentStart() == 0 ? 0 : -1;
}

int swSnmpGetCfg(SnmpCfg *out) { return ucSnmpGetCfg(out); }

namespace {
// The replay's lines each set one field: the agent starts once, with them all.
void l_replayApply() {
    if (snmpAgentRestart() < 0) logEvent<LOG_SNMP_FAIL_SET_PARAMS>();
}
}  // namespace

int swSnmpSetCfg(SnmpCfg *cfg) {
    if (!cfg) {
        std::printf("[%s:%d]pSnmpCfg is NULL.\r\n", __func__, __LINE__);
        return -1;
    }
    if (!cfg->getSource[0]) std::snprintf(cfg->getSource, sizeof cfg->getSource, "0.0.0.0");
    if (!cfg->setSource[0]) std::snprintf(cfg->setSource, sizeof cfg->setSource, "0.0.0.0");
    if (const char *bad = swSnmpCheckCfg(cfg)) {
        std::printf("[%s:%d]invalid %s.\r\n", __func__, __LINE__, bad);
        return -1;
    }
    SnmpCfg before;
    if (ucSnmpGetCfg(&before) != 0 || ucSnmpSetCfg(cfg) != 0) {
        std::printf("[%s:%d]ucSnmpSetCfg error.\r\n", __func__, __LINE__);
        return -1;
    }
    if (!bootReplayDefer(l_replayApply) && snmpAgentRestart() < 0) {
        // Nothing half-applied: the agent that ran before comes back.
        ucSnmpSetCfg(&before);
        snmpAgentRestart();
        return -1;
    }
    SNMP_DBG("enable %u contact \"%s\" name \"%s\" location \"%s\" get-source %s set-source %s\n",
             cfg->snmpEnable, cfg->sysContact, cfg->sysName, cfg->sysLocation, cfg->getSource,
             cfg->setSource);
    return 0;
}

int swSnmpInit() {
    const int chain = iptables("-N INPUT_SNMP") == 0 ? 0 : -1;
    const int store = ucSnmpInit();
    // An agent of an earlier run of the daemon still holds the port: stop it
    // with the first restart.
    if (processIsAgent(readPidFile())) l_agentPid = readPidFile();
    const int web = snmpHttpRegister();
    const int cli = snmpCliRegister();
    const int rc = store | web | cli;
    if (rc == 0)
        logEvent<LOG_SNMP_INIT_OK>();
    else
        logEvent<LOG_SNMP_INIT_FAIL>();
    (void)chain;  // an existing chain (a daemon restart) is fine
    return rc;
}
