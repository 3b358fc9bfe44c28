// The stand-ins of the driver's tools and daemons: wl, wlconf, devmem,
// acsd/eapd/nas and a killall that reaches only them. They act on the
// simulated driver's state and record what they did in the journal.
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>

#include "device/journal.h"
#include "device/nvram.h"
#include "device/runner.h"
#include "device/wlsim.h"

namespace wlsim {
namespace {

// Joins with single spaces and no quoting, so an argument that itself holds a space reads like two
// in the journal.
std::string joined(const std::string &tool, const std::vector<std::string> &args) {
    std::string text = tool;
    for (const std::string &a : args) text += " " + a;
    return text;
}

// Takes the first present radio in list order, which is eth1 in a fresh device. With none present
// the empty name goes on to the adapter check in wlLocked.
std::string defaultIfname(State &s) {
    for (const Radio &r : s.radios)
        if (r.present) return r.ifname;
    return "";
}

// Accepts an optional minus and at least one digit: "-12" passes, while "", "-", "+5" and "0x10"
// do not.
bool isNumber(const std::string &v) {
    if (v.empty()) return false;
    size_t i = v[0] == '-' ? 1 : 0;
    if (i == v.size()) return false;
    for (; i < v.size(); i++)
        if (v[i] < '0' || v[i] > '9') return false;
    return true;
}

// Subcommands that are plain stored text: one argument is kept unchecked under the subcommand's
// own name, and no argument prints it back.
const char *const kVarCommands[] = {"vht_features", "probresp_sw", "bs_enable", "bs_threshold",
                                    "bs_gap",       "bs_maxreject", "country", "filt_rx_mgmt_rssi"};

// links: the stations whose link follows a BSS this command took up or down.
int wlLocked(State &s, const std::vector<std::string> &args, std::string &out, std::vector<std::pair<Mac, bool>> &links) {
    // Runs inside withState, with the lock held, so it changes only the state and gathers link
    // changes in links; wlTool carries those out once the lock is released.
    size_t i = 0;
    std::string ifn;
    if (args.size() >= 2 && args[0] == "-i") {
        ifn = args[1];
        i = 2;
    } else {
        ifn = defaultIfname(s);
    }
    if (i >= args.size()) {
        out += "wl: no command\n";
        return 1;
    }
    // Any BSS name resolves to the radio that serves it, so "-i wl0.1" works as long as that radio
    // is present.
    Radio *radio = s.radioOf(ifn);
    if (!radio || !radio->present) {
        out += "wl: wl driver adapter not found\n";
        return 1;
    }
    const std::string cmd = args[i];
    std::vector<std::string> rest(args.begin() + static_cast<long>(i) + 1, args.end());
    // Tested after the adapter check and before any subcommand runs, so an injected failure leaves
    // radios and BSSes as they were and uses up one of its times.
    if (s.takeFailure("wl:" + cmd, ifn)) {
        out += "wl: " + cmd + ": error\n";
        return 1;
    }
    // True for eth1, false for wl0.1. "up", "down" and "scan" need the radio's own name, and
    // "ap_bss destroy" refuses it.
    bool isRadio = radio->ifname == ifn;
    if (cmd == "up" || cmd == "down") {
        if (!isRadio) return 1;
        // Up sets just the radio's flag: its BSSes stay down until "bss up" or "wlconf start".
        // Down also takes down each BSS of this radio, which ends their associations.
        radio->up = cmd == "up";
        if (!radio->up)
            for (Bss &b : s.bsses)
                if (s.radioOf(b.ifname) == radio) s.setBssUp(b, false, &links);
        return 0;
    }
    if (cmd == "bss") {
        Bss &b = s.bssCreate(ifn);
        if (rest.empty()) {
            out += b.up ? "up\n" : "down\n";
            return 0;
        }
        if (rest[0] != "up" && rest[0] != "down") return 1;
        s.setBssUp(b, rest[0] == "up", &links);
        return 0;
    }
    if (cmd == "bandwidth") {
        if (rest.size() != 2 || !isNumber(rest[0]) || !isNumber(rest[1])) return 1;
        Bss &b = s.bssCreate(ifn);
        b.bwUp = rest[0];
        b.bwDown = rest[1];
        return 0;
    }
    if (cmd == "probsup" || cmd == "macmode") {
        Bss &b = s.bssCreate(ifn);
        // One path serves both settings through the reference. The isNumber check below matters
        // because atoi turns plain text into 0, which for macmode means the filter is off.
        int &field = cmd == "probsup" ? b.probsup : b.macmode;
        if (rest.empty()) {
            out += std::to_string(field) + "\n";
            return 0;
        }
        if (!isNumber(rest[0])) return 1;
        field = std::atoi(rest[0].c_str());
        return 0;
    }
    if (cmd == "mac") {
        Bss &b = s.bssCreate(ifn);
        if (rest.empty()) {
            for (const Mac &m : b.maclist) out += "mac " + formatMac(m) + "\n";
            return 0;
        }
        if (rest.size() == 1 && rest[0] == "none") {
            b.maclist.clear();
            return 0;
        }
        // Every address is parsed before the list is touched, so one bad word leaves the filter as
        // it was.
        std::vector<Mac> add;
        for (const std::string &w : rest) {
            Mac m;
            if (!parseMac(w, m)) {
                out += "wl: bad MAC address " + w + "\n";
                return 1;
            }
            add.push_back(m);
        }
        // Adds to the existing list rather than replacing it; "mac none" is how to start afresh.
        // Each address is stored before the next is compared, so repeats within one command are
        // dropped too.
        for (const Mac &m : add) {
            bool have = false;
            for (const Mac &x : b.maclist) have = have || x == m;
            if (!have) b.maclist.push_back(m);
        }
        return 0;
    }
    if (cmd == "deauthenticate") {
        Mac m;
        if (rest.size() != 1 || !parseMac(rest[0], m)) return 1;
        // The station is erased, not moved to dropped, so it does not join again when the BSS next
        // comes up. An unknown station or BSS still gives status 0. The link is left to wlTool.
        if (Bss *b = s.bss(ifn))
            for (size_t k = 0; k < b->stations.size(); k++)
                if (b->stations[k].mac == m) {
                    b->stations.erase(b->stations.begin() + static_cast<long>(k));
                    break;
                }
        return 0;
    }
    if (cmd == "assoclist") {
        if (Bss *b = s.bss(ifn))
            for (const Station &t : b->stations) out += "assoclist " + formatMac(t.mac) + "\n";
        return 0;
    }
    // Editing this list does not end associations that already exist; it counts when a station is
    // to be admitted.
    if (cmd == "macblocklist") {
        if (rest.empty()) {
            for (const Mac &m : s.blockList) out += formatMac(m) + "\n";
            return 0;
        }
        if (rest[0] == "clear" && rest.size() == 1) {
            s.blockList.clear();
            return 0;
        }
        // "add" takes one address or several, all or none.
        if (rest[0] == "add" && rest.size() >= 2) {
            // One slot for each word after "add": with two addresses rest has three entries, and
            // rest[1] and rest[2] fill add[0] and add[1].
            std::vector<Mac> add(rest.size() - 1);
            for (size_t k = 1; k < rest.size(); k++)
                if (!parseMac(rest[k], add[k - 1])) return 1;
            for (const Mac &m : add)
                if (std::find(s.blockList.begin(), s.blockList.end(), m) == s.blockList.end()) s.blockList.push_back(m);
            return 0;
        }
        Mac m;
        // What is left is "del" with exactly one address. Deleting an address that is not listed
        // succeeds; any other word ends in status 1.
        if (rest.size() != 2 || !parseMac(rest[1], m)) return 1;
        if (rest[0] == "del") {
            for (size_t k = 0; k < s.blockList.size(); k++)
                if (s.blockList[k] == m) {
                    s.blockList.erase(s.blockList.begin() + static_cast<long>(k));
                    break;
                }
            return 0;
        }
        return 1;
    }
    if (cmd == "filt_rx_mgmt_rssi_thresh") {
        // Word i of the filter (i in the upper half, the threshold in the lower).
        if (rest.size() != 1) return 1;
        // Base 0 takes hex or decimal. For example 0x0002ffb0 shifted right by 16 gives 2, so the
        // whole text is stored under filt_rx_mgmt_rssi_thresh2. Indexes 0 to 14 are accepted, and
        // trailing characters are refused.
        char *end = nullptr;
        const unsigned long v = std::strtoul(rest[0].c_str(), &end, 0);
        if (!end || *end || (v >> 16) > 14) return 1;
        s.setVar(ifn, "filt_rx_mgmt_rssi_thresh" + std::to_string(v >> 16), rest[0]);
        return 0;
    }
    // Must come before the table loop, which also matches "country". A value written with "wl
    // country" is stored under another name, so this query shows it only while country_code is
    // empty.
    if (cmd == "country" && rest.empty() && !s.var(ifn, "country_code").empty()) {
        // The country wlconf applied, as the driver reports it.
        out += s.var(ifn, "country_code") + "/" + s.var(ifn, "country_rev") + "\n";
        return 0;
    }
    for (const char *name : kVarCommands) {
        if (cmd != name) continue;
        if (rest.empty()) {
            out += s.var(ifn, cmd) + "\n";
            return 0;
        }
        if (rest.size() != 1) return 1;
        s.setVar(ifn, cmd, rest[0]);
        return 0;
    }
    if (cmd == "scan") {
        if (!isRadio) return 1;
        // The arguments are merely recorded, joined by spaces, for later inspection. No scan
        // results are produced here.
        std::string text;
        for (const std::string &w : rest) text += (text.empty() ? "" : " ") + w;
        s.setVar(ifn, "scan", text);
        return 0;
    }
    if (cmd == "ap_bss") {
        // Removes a virtual AP with its station lists; no link changes are reported for them. A
        // BSS that is already gone counts as success.
        if (isRadio || rest.size() != 1 || rest[0] != "destroy") return 1;
        for (size_t k = 0; k < s.bsses.size(); k++)
            if (s.bsses[k].ifname == ifn) {
                s.bsses.erase(s.bsses.begin() + static_cast<long>(k));
                break;
            }
        return 0;
    }
    if (cmd == "chanspec") {
        // A 16-bit value fits four hex digits, so the text is at most seven characters and the
        // terminator. For a virtual AP this is its radio's value.
        char text[16];
        std::snprintf(text, sizeof text, "0x%04x\n", radio->chanspec);
        out += text;
        return 0;
    }
    out += "wl: unknown command '" + cmd + "'\n";
    return 1;
}

// Just enough of the chanspec text form for the configured channel: "6",
// "36l", "40u", "44/80"; 0 for automatic or anything else.
uint16_t chanspecOfText(const std::string &text, int band) {
    // The limit of 200 keeps the channel within the low eight bits. "6" on 2.4 GHz gives 0x1006.
    // On 5 GHz "36l" and "40u" share centre 38 and differ in one bit: 0xD826 and 0xD926.
    char *end;
    long ch = std::strtol(text.c_str(), &end, 10);
    if (end == text.c_str() || ch <= 0 || ch > 200) return 0;
    uint16_t bandBits = band == WLC_BAND_5G ? 0xC000 : 0x0000;
    std::string tail = end;
    if (tail.empty()) return static_cast<uint16_t>(bandBits | 0x1000 | ch);
    if (tail == "l") return static_cast<uint16_t>(bandBits | 0x1800 | (ch + 2));
    if (tail == "u") return static_cast<uint16_t>(bandBits | 0x1800 | 0x100 | (ch - 2));
    if (tail == "/80") {
        for (int centre : {42, 58, 106, 122, 138, 155}) {
            // centre - 6 is the lowest of the four channels in the block. For "44/80", centre 42
            // starts at 36, so off is 8, the position is 2 and the result 0xE22A. "50/80" fits no
            // block and gives 0.
            long off = ch - (centre - 6);
            if (off >= 0 && off < 16 && off % 4 == 0)
                return static_cast<uint16_t>(0xC000 | 0x2000 | ((off / 4) << 8) | centre);
        }
    }
    return 0;
}

bool netdevExists(const std::string &name) {
    struct stat st;
    return stat(("/sys/class/net/" + name).c_str(), &st) == 0;
}

// Radio and BSS network devices exist only inside the device sandbox's own
// network namespace; elsewhere nothing is created.
void ensureNetdev(const std::string &name, const std::string &mac) {
    if (!inSandbox()) return;
    // The check lets "wlconf up" be repeated, since adding a link whose name exists fails. The
    // address is set on every call, so a changed one takes effect; an empty one leaves the
    // device's address alone.
    if (!netdevExists(name))
        dev_run_argv({"ip", "link", "add", name, "type", "veth", "peer", "name", name + "-air"});
    if (!mac.empty()) dev_run_argv({"ip", "link", "set", "dev", name, "address", mac});
}

std::string nvramText(const std::string &key) { return nvram_safe_get(key.c_str()); }

// Splits on any run of white space; empty text gives an empty list, so a radio with no vifs value
// simply has no virtual APs.
std::vector<std::string> splitWords(const std::string &text) {
    std::vector<std::string> out;
    std::istringstream in(text);
    std::string w;
    while (in >> w) out.push_back(w);
    return out;
}

// daemonTool appends to this file and killallTool reads and removes it. Both first make sure that
// stateDir() is not empty, as the path would otherwise start at the root.
std::string pidFile(const std::string &name) { return stateDir() + "/run/" + name + ".pid"; }

}  // namespace

std::string stationLink(const Mac &mac) {
    // "sta" and twelve digits make 15 characters, which with the terminator fill the buffer
    // exactly. That is also the longest interface name Linux allows.
    char name[16];
    std::snprintf(name, sizeof name, "sta%02x%02x%02x%02x%02x%02x", mac[0], mac[1], mac[2], mac[3], mac[4], mac[5]);
    return name;
}

void applyStationLinks(const std::vector<std::pair<Mac, bool>> &links) {
    for (const auto &[mac, up] : links) {
        // Journaled outside the sandbox as well, so in-process tests can see it; the link itself
        // is changed only if the device exists.
        journal::recordf(journal::Kind::Note, "wlsim station %s %s", formatMac(mac).c_str(),
                         up ? "joins again" : "association ended: its BSS is down");
        if (inSandbox() && netdevExists(stationLink(mac)))
            dev_run_argv({"ip", "link", "set", "dev", stationLink(mac), up ? "up" : "down"});
    }
}

int wlTool(const std::vector<std::string> &args, std::string &out) {
    journal::record(journal::Kind::Note, joined("wl", args));
    std::vector<std::pair<Mac, bool>> links;
    const int rc = withState([&](State &s) { return wlLocked(s, args, out, links); });
    // Called after withState has returned, so the lock is not held while the ip commands run.
    applyStationLinks(links);
    // A deauthenticated station of the sandbox loses its link, as a client
    // off the air would.
    Mac m;
    // Looking at the last two arguments covers the command with and without "-i IFNAME". The order
    // of the conditions matters: m is filled by parseMac before stationLink uses it. The link goes
    // down even if the station was not in the BSS's list.
    if (rc == 0 && inSandbox() && args.size() >= 2 && args[args.size() - 2] == "deauthenticate" &&
        parseMac(args.back(), m) && netdevExists(stationLink(m)))
        dev_run_argv({"ip", "link", "set", "dev", stationLink(m), "down"});
    return rc;
}

int wlconfTool(const std::vector<std::string> &args, std::string &out) {
    journal::record(journal::Kind::Note, joined("wlconf", args));
    if (args.size() != 2) {
        out += "usage: wlconf <ifname> up|down|start\n";
        return 1;
    }
    const std::string ifn = args[0], op = args[1];
    if (op != "up" && op != "down" && op != "start") {
        out += "wlconf: unknown operation " + op + "\n";
        return 1;
    }
    // Carries what "up" needs after the lock is released: pointers into the state must not be used
    // outside withState.
    struct Plan {
        int instance = -1;
        std::string devpath, hwaddr;
        std::vector<std::string> vaps;
        bool failed = false;
    } plan;
    std::vector<std::pair<Mac, bool>> links;
    int rc = withState([&](State &s) {
        Radio *r = s.radio(ifn);
        if (!r || !r->present) {
            out += "wlconf: " + ifn + ": not a wireless interface\n";
            return 1;
        }
        if (s.takeFailure("wlconf:" + op, ifn)) return 1;
        plan.instance = r->instance;
        plan.devpath = r->devpath;
        char prefix[16];
        std::snprintf(prefix, sizeof prefix, "wl%d_", r->instance);
        // For instance 0 the prefix is "wl0_", so the virtual APs come from wl0_vifs, for example
        // "wl0.1 wl0.2".
        std::vector<std::string> vaps = splitWords(nvramText(std::string(prefix) + "vifs"));
        if (op == "up") {
            Mac m;
            std::string devMac = nvramText(r->devpath + "macaddr");
            // The address key is the device path with "macaddr" added, as in "pci/1/1/macaddr". A
            // value that does not parse keeps the radio's present address.
            if (parseMac(devMac, m)) r->hwaddr = formatMac(m);
            // Only the exact value "0" turns the radio off; a missing setting counts as on.
            r->up = nvramText(std::string(prefix) + "radio") != "0";
            uint16_t cs = chanspecOfText(nvramText(std::string(prefix) + "chanspec"), r->band);
            std::string country = nvramText(std::string(prefix) + "country_code");
            if (!country.empty()) {
                s.setVar(ifn, "country_code", country);
                s.setVar(ifn, "country_rev", nvramText(std::string(prefix) + "country_rev"));
            }
            // Zero means automatic or not understood, and then the radio stays on its current
            // channel.
            if (cs) r->chanspec = cs;
            // In units of 500 kbit/s, 1733 is 866.5 Mbit/s and 288 is 144 Mbit/s; a radio that is
            // off reports 0.
            r->rate = r->up ? (r->band == WLC_BAND_5G ? 1733u : 288u) : 0u;
            // The BSSes are made ready but not brought up here; that is the job of "start", which
            // therefore has to follow "up".
            s.bssCreate(ifn);
            for (const std::string &v : vaps) s.bssCreate(v);
            plan.hwaddr = r->hwaddr;
            plan.vaps = vaps;
        } else if (op == "start") {
            // The primary BSS follows the radio's flag alone. A virtual AP also needs its own
            // setting, such as wl0.1_bss_enabled, to be "1"; otherwise "start" takes it down,
            // which ends its associations.
            s.setBssUp(s.bssCreate(ifn), r->up != 0, &links);
            for (const std::string &v : vaps)
                s.setBssUp(s.bssCreate(v), r->up && nvramText(v + "_bss_enabled") == "1", &links);
        } else {
            r->up = 0;
            r->rate = 0;
            for (Bss &b : s.bsses)
                if (s.radioOf(b.ifname) == r) s.setBssUp(b, false, &links);
        }
        return 0;
    });
    applyStationLinks(links);
    // "down" and "start" are complete at this point; the parameter store and the network devices
    // are touched for a successful "up" only.
    if (rc != 0 || op != "up") return rc;
    // What the configuration tool keeps in the parameter store for the
    // daemon: the interface names and the radio's own address.
    char key[64];
    std::snprintf(key, sizeof key, "wl%d_ifname", plan.instance);
    nvram_set(key, ifn.c_str());
    std::snprintf(key, sizeof key, "wl%d_hwaddr", plan.instance);
    nvram_set(key, plan.hwaddr.c_str());
    for (const std::string &v : plan.vaps) nvram_set((v + "_ifname").c_str(), v.c_str());
    ensureNetdev(ifn, plan.hwaddr);
    // The empty address leaves a virtual AP's device with the one it was created with.
    for (const std::string &v : plan.vaps) ensureNetdev(v, "");
    return 0;
}

// No memory is accessed: a read prints zero and a write, recognised by its third argument, prints
// nothing. Only the address is checked, and it must be a number to its last character.
int devmemTool(const std::vector<std::string> &args, std::string &out) {
    journal::record(journal::Kind::Note, joined("devmem", args));
    if (args.empty() || args.size() > 3) {
        out += "usage: devmem ADDRESS [WIDTH [VALUE]]\n";
        return 1;
    }
    char *end;
    std::strtoul(args[0].c_str(), &end, 0);
    if (*end != '\0') return 1;
    if (args.size() < 3) out += "0x00000000\n";
    return 0;
}

int daemonTool(const std::string &name, const std::vector<std::string> &args) {
    journal::record(journal::Kind::Note, joined(name, args));
    std::string dir = stateDir();
    // Outside the sandbox the journal entry is the whole effect, so unit tests start no processes.
    if (!inSandbox() || dir.empty()) return 0;
    // mkdir makes one level at a time, so the parent comes first. A folder that already exists is
    // fine, hence the ignored results.
    mkdir(dir.c_str(), 0755);
    mkdir((dir + "/run").c_str(), 0755);
    pid_t pid = fork();
    if (pid < 0) return 1;
    if (pid == 0) {
        // The child leaves the caller's session and swaps its standard streams for /dev/null, so
        // that a caller reading the tool's output through a pipe is not kept waiting. It then
        // sleeps until a signal ends it and never returns into the caller's code.
        setsid();
        int null = open("/dev/null", O_RDWR);
        if (null >= 0) {
            dup2(null, 0);
            dup2(null, 1);
            dup2(null, 2);
            if (null > 2) close(null);
        }
        for (;;) pause();
    }
    // The parent appends, so that several instances of one name are all remembered and killallTool
    // can reach each.
    std::ofstream f(pidFile(name), std::ios::app);
    f << pid << "\n";
    return 0;
}

int killallTool(const std::vector<std::string> &args, std::string &out) {
    journal::record(journal::Kind::Note, joined("killall", args));
    int sig = SIGTERM;
    int status = 0;
    bool anyName = false;
    for (const std::string &a : args) {
        if (!a.empty() && a[0] == '-') {
            // "-9" selects signal 9; an option that does not start with a digit, such as "-q" or
            // "-TERM", is skipped and leaves SIGTERM.
            if (a.size() > 1 && std::isdigit(static_cast<unsigned char>(a[1]))) sig = std::atoi(a.c_str() + 1);
            continue;
        }
        anyName = true;
        int killed = 0;
        if (!stateDir().empty()) {
            std::ifstream f(pidFile(a));
            long pid;
            while (f >> pid) {
                // To kill(), 0 and negative numbers mean process groups or every process, and 1 is
                // init, so none of these may be passed on.
                if (pid <= 1) continue;
                // Only a stand-in of that name: the pid may have been reused.
                std::ifstream cmd("/proc/" + std::to_string(pid) + "/cmdline");
                std::string argv0;
                // The arguments in cmdline are separated by NUL, so this reads just the program
                // name; "/usr/sbin/nas" is then cut to "nas". For a process that has gone the name
                // is empty and does not match.
                std::getline(cmd, argv0, '\0');
                std::string base = argv0.substr(argv0.find_last_of('/') == std::string::npos
                                                    ? 0
                                                    : argv0.find_last_of('/') + 1);
                if (base == a && kill(static_cast<pid_t>(pid), sig) == 0) killed++;
            }
            // Removed even if nothing was signalled, so stale pids do not pile up.
            std::remove(pidFile(a).c_str());
        }
        // One name without a process makes the final status 1, but the remaining names are still
        // handled.
        if (!killed) {
            out += a + ": no process found\n";
            status = 1;
        }
    }
    if (!anyName) {
        out += "usage: killall [-SIGNAL] NAME...\n";
        return 1;
    }
    return status;
}

}  // namespace wlsim
