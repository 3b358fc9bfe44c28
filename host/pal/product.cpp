// Product facts from the product file: one "key=value" per line, blank lines
// and lines starting with '#' ignored, blanks around key and value dropped.
// Keys (all required):
//   radio_num_2g, radio_num_5g       radios per band (2.4 GHz radios come first)
//   mssid_per_radio                  SSIDs per radio
//   radio_max_sta                    most stations per radio
//   radio_11ac, radio_turbo_qam      0/1: 5 GHz 802.11ac, 2.4 GHz TurboQAM
//   radio_beacon_period, radio_dtim_period, radio_rts_threshold,
//   radio_frag_threshold             radio factory values
//   mssid_vlan, mssid_portal, mssid_isolation, mssid_broadcast
//                                    SSID factory values
//   mssid_wep_key                    factory text of the WEP key entries
//   port_number                      Ethernet ports
//   model_name, model_location, sys_contact, sys_description
//                                    texts (model_name may not be empty)
//   default_ip, default_mask, default_gateway
//                                    factory LAN settings, dotted quads
//   product_id                       32-bit id, decimal or 0x hex
//   default_login_name, default_login_password
//                                    the factory account
//   user_num, include_ssh, accept_telnet_directly, trusted_ap_max
//   cpu_count                        processors
//   aes_key                          password encryption key, 32 hex digits
// Other modules may keep their own keys in the same file (product::value).
#include "pal/product.h"

#include <sched.h>

#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <mutex>
#include <vector>

#include "device/journal.h"
#include "pal/conv.h"

namespace {

const char *const kDefaultPath = "/mnt/quolnet/etc/product.conf";

enum class Type { Int, Text, NonEmpty, Ip, Id, Hex32 };
struct KeyDef {
    const char *key;
    Type type;
};
const KeyDef kKeys[] = {
    {"radio_num_2g", Type::Int},
    {"radio_num_5g", Type::Int},
    {"mssid_per_radio", Type::Int},
    {"radio_max_sta", Type::Int},
    {"radio_11ac", Type::Int},
    {"radio_turbo_qam", Type::Int},
    {"radio_beacon_period", Type::Int},
    {"radio_dtim_period", Type::Int},
    {"radio_rts_threshold", Type::Int},
    {"radio_frag_threshold", Type::Int},
    {"mssid_vlan", Type::Int},
    {"mssid_portal", Type::Int},
    {"mssid_isolation", Type::Int},
    {"mssid_broadcast", Type::Int},
    {"mssid_wep_key", Type::Text},
    {"port_number", Type::Int},
    {"model_name", Type::NonEmpty},
    {"model_location", Type::Text},
    {"sys_contact", Type::Text},
    {"sys_description", Type::Text},
    {"default_ip", Type::Ip},
    {"default_mask", Type::Ip},
    {"default_gateway", Type::Ip},
    {"product_id", Type::Id},
    {"default_login_name", Type::NonEmpty},
    {"default_login_password", Type::NonEmpty},
    {"user_num", Type::Int},
    {"include_ssh", Type::Int},
    {"accept_telnet_directly", Type::Int},
    {"trusted_ap_max", Type::Int},
    {"cpu_count", Type::Int},
    {"aes_key", Type::Hex32},
};

struct Product {
    std::mutex lock;
    std::atomic<bool> loaded{false};
    std::map<std::string, std::string> values;
};
Product &product_() {
    static Product *p = new Product;
    return *p;
}

std::string trim(const std::string &s) {
    size_t b = s.find_first_not_of(" \t\r\n"), e = s.find_last_not_of(" \t\r\n");
    return b == std::string::npos ? std::string() : s.substr(b, e - b + 1);
}

bool parseNumber(const std::string &v, bool hexAllowed, long long &out) {
    if (v.empty()) return false;
    errno = 0;
    char *end = nullptr;
    out = std::strtoll(v.c_str(), &end, hexAllowed ? 0 : 10);
    return errno == 0 && end && *end == '\0';
}

std::string checkValue(const KeyDef &k, const std::string &v) {
    long long n;
    uint32_t ip;
    switch (k.type) {
    case Type::Int:
        if (!parseNumber(v, false, n) || n < INT_MIN || n > INT_MAX) return "is not a number";
        break;
    case Type::Id:
        if (!parseNumber(v, true, n) || n < 0 || n > UINT32_MAX) return "is not a 32-bit number";
        break;
    case Type::Ip:
        if (IpStr2Int(v.c_str(), &ip) != 0) return "is not a dotted IPv4 address";
        break;
    case Type::Hex32:
        if (v.size() != 32 || v.find_first_not_of("0123456789abcdefABCDEF") != std::string::npos)
            return "is not 32 hexadecimal digits";
        break;
    case Type::NonEmpty:
        if (v.empty()) return "is empty";
        break;
    case Type::Text:
        break;
    }
    return "";
}

std::string parse(const std::string &path, std::map<std::string, std::string> &out) {
    std::ifstream in(path);
    if (!in) return "product file " + path + ": cannot be read: " + std::strerror(errno);
    std::string line;
    for (int no = 1; std::getline(in, line); ++no) {
        std::string t = trim(line);
        if (t.empty() || t[0] == '#') continue;
        size_t eq = t.find('=');
        std::string key = eq == std::string::npos ? std::string() : trim(t.substr(0, eq));
        if (key.empty() || key.find_first_not_of("abcdefghijklmnopqrstuvwxyz0123456789_") != std::string::npos)
            return "product file " + path + " line " + std::to_string(no) + ": malformed line (want key=value): " + t;
        if (out.count(key)) return "product file " + path + " line " + std::to_string(no) + ": key " + key + " given twice";
        out[key] = trim(t.substr(eq + 1));
    }
    for (const KeyDef &k : kKeys) {
        auto it = out.find(k.key);
        if (it == out.end()) return "product file " + path + ": missing key " + k.key;
        std::string why = checkValue(k, it->second);
        if (!why.empty()) return "product file " + path + ": key " + k.key + " " + why + ": \"" + it->second + "\"";
    }
    return "";
}

// First use from the daemon: a product that cannot be read leaves nothing to run.
const std::map<std::string, std::string> &facts() {
    Product &p = product_();
    if (!p.loaded.load(std::memory_order_acquire)) {
        std::lock_guard<std::mutex> g(p.lock);
        if (!p.loaded.load()) {
            const char *env = std::getenv("AP_PRODUCT_FILE");
            std::string path = env && *env ? env : kDefaultPath;
            std::map<std::string, std::string> values;
            std::string err = parse(path, values);
            if (!err.empty()) {
                std::fprintf(stderr, "%s\n", err.c_str());
                std::exit(1);
            }
            p.values = std::move(values);
            p.loaded.store(true, std::memory_order_release);
        }
    }
    return p.values;
}

const char *text(const char *key) {
    return facts().at(key).c_str();
}

int number(const char *key) {
    return int(std::strtol(facts().at(key).c_str(), nullptr, 10));
}

}  // namespace

int getRadioNum() { return number("radio_num_2g") + number("radio_num_5g"); }
int getRadioNum2g() { return number("radio_num_2g"); }
int getRadioNum5g() { return number("radio_num_5g"); }
int getMssidNumPerRadio() { return number("mssid_per_radio"); }
int getRadioMaxSta() { return number("radio_max_sta"); }
int getRadioSupport11ac() { return number("radio_11ac"); }
int getRadioSupportTurboQAM() { return number("radio_turbo_qam"); }
int getRadioBcnPeriod() { return number("radio_beacon_period"); }
int getRadioDtimPeriod() { return number("radio_dtim_period"); }
int getRadioRtsThr() { return number("radio_rts_threshold"); }
int getRadioFragThr() { return number("radio_frag_threshold"); }
int getMssidVlan() { return number("mssid_vlan"); }
int getMssidPortal() { return number("mssid_portal"); }
int getMssidIsolation() { return number("mssid_isolation"); }
int getMssidBcast() { return number("mssid_broadcast"); }
const char *getMssidWepKey() { return text("mssid_wep_key"); }
int getPortNumber() { return number("port_number"); }
const char *getDevModleName() { return text("model_name"); }
const char *getDevModleLocation() { return text("model_location"); }
const char *getSysContact() { return text("sys_contact"); }
const char *getStrSysDescription() { return text("sys_description"); }
const char *getSysDefaultIp() { return text("default_ip"); }
const char *getSysDefaultMask() { return text("default_mask"); }
const char *getSysDefaultGateway() { return text("default_gateway"); }
uint32_t getProductId() { return uint32_t(std::strtoull(text("product_id"), nullptr, 0)); }
const char *getDefaultLoginName() { return text("default_login_name"); }
const char *getDefaultLoginPwd() { return text("default_login_password"); }
int getUserNum() { return number("user_num"); }
int getTrustedAPMaxNum() { return number("trusted_ap_max"); }
int getCpuCount() { return number("cpu_count"); }

int getIncludeSsh(int *flag) {
    int on = number("include_ssh") != 0;
    if (flag) *flag = on;
    return on;
}

int getAcceptTelnetDirectly(int *value) {
    int v = number("accept_telnet_directly");
    if (value) *value = v;
    return 0;
}

uint32_t getMemSize(uint32_t size, uint32_t count) {
    uint64_t total = uint64_t(size) * count;
    return total > UINT32_MAX ? 0 : uint32_t(total);
}

namespace {

// The CPUs the process was started with (the sandbox's share of the
// machine), read before the first pinning narrows them.
const std::vector<int> &inheritedCpus() {
    static const std::vector<int> cpus = [] {
        std::vector<int> out;
        cpu_set_t set;
        CPU_ZERO(&set);
        if (sched_getaffinity(0, sizeof set, &set) == 0)
            for (int c = 0; c < CPU_SETSIZE; ++c)
                if (CPU_ISSET(c, &set)) out.push_back(c);
        return out;
    }();
    return cpus;
}
[[maybe_unused]] const bool g_cpusRead = !inheritedCpus().empty();

}  // namespace

// The device's CPU n is the n-th CPU of the inherited set (wrapping), so
// devices side by side are not all pinned to the host's CPU 0.
int setCpuAffinity(int cpu) {
    journal::recordf(journal::Kind::Note, "cpu affinity %d", cpu);
    const std::vector<int> &cpus = inheritedCpus();
    if (cpu < 0 || cpus.empty()) return -1;
    cpu_set_t set;
    CPU_ZERO(&set);
    CPU_SET(cpus[size_t(cpu) % cpus.size()], &set);
    return sched_setaffinity(0, sizeof set, &set) == 0 ? 0 : -1;
}

int switchQnInit() {
    journal::record(journal::Kind::Note, "switchQnInit");
    return 0;
}

namespace product {

std::string value(const char *key) {
    if (!key) return "";
    const auto &v = facts();
    auto it = v.find(key);
    return it == v.end() ? std::string() : it->second;
}

std::string load(const std::string &path) {
    std::map<std::string, std::string> values;
    std::string err = parse(path, values);
    if (!err.empty()) return err;
    Product &p = product_();
    std::lock_guard<std::mutex> g(p.lock);
    p.values = std::move(values);
    p.loaded.store(true, std::memory_order_release);
    return "";
}

}  // namespace product
