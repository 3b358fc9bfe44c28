// Simulated wl driver: state, driver commands, name and list helpers.
#include "device/wlsim.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <mutex>
#include <sstream>

#include "device/journal.h"

namespace wlsim {
namespace {

// Guards the globals below. withState and the two mode switches in wlsim_test take it; the helpers
// in between expect it to be held already.
std::recursive_mutex g_mutex;
bool g_forceMemory = false;
bool g_loaded = false;
State g_state;
std::string g_savedText;  // the file's text as last read or written
// Identity of the state file as last read or written. A size of -1 means no file has been seen,
// which refresh and store both test for.
struct FileId {
    ino_t ino = 0;
    off_t size = -1;
    struct timespec mtime = {0, 0};
} g_fileId;

// Two lower-case digits per byte, high half first: 0x2f becomes "2f". unhex reverses it and
// ignores an odd digit at the end.
std::string hex(const std::vector<uint8_t> &bytes) {
    static const char digits[] = "0123456789abcdef";
    std::string out;
    out.reserve(bytes.size() * 2);
    for (uint8_t b : bytes) {
        out += digits[b >> 4];
        out += digits[b & 15];
    }
    return out;
}

std::vector<uint8_t> unhex(const std::string &text) {
    std::vector<uint8_t> out;
    for (size_t i = 0; i + 1 < text.size(); i += 2)
        out.push_back(static_cast<uint8_t>(std::strtoul(text.substr(i, 2).c_str(), nullptr, 16)));
    return out;
}

// An empty list is written as "-", because an empty field would vanish between blanks and shift
// the fields after it. splitMacs needs no special case: parseMac refuses "-", which leaves the
// list empty.
std::string joinMacs(const std::vector<Mac> &macs) {
    std::string out;
    for (const Mac &m : macs) {
        if (!out.empty()) out += ',';
        out += formatMac(m);
    }
    return out.empty() ? "-" : out;
}

std::vector<Mac> splitMacs(const std::string &text) {
    std::vector<Mac> out;
    std::stringstream ss(text);
    std::string word;
    while (std::getline(ss, word, ',')) {
        Mac m;
        if (parseMac(word, m)) out.push_back(m);
    }
    return out;
}

// Values with spaces are kept as hex so that every line splits on blanks.
std::string quote(const std::string &v) {
    // The closing dot keeps an empty value visible as a field of its own. "a b" becomes "612062."
    // and "" becomes ".".
    return hex(std::vector<uint8_t>(v.begin(), v.end())) + ".";
}
// Drops the closing dot before decoding. A field missing from the line arrives as an empty string
// and gives an empty value.
std::string unquote(const std::string &v) {
    std::vector<uint8_t> b = unhex(v.substr(0, v.empty() ? 0 : v.size() - 1));
    return std::string(b.begin(), b.end());
}

// Writes one record per line, with the fields in exactly the order parse reads them; a field added
// here must be added there at the same place. The text also serves store as the test for whether
// anything changed, so equal states have to give equal text.
std::string serialize(const State &s) {
    std::ostringstream o;
    for (const Radio &r : s.radios) {
        o << "radio " << r.ifname << ' ' << r.instance << ' ' << r.band << ' ' << r.present << ' '
          << r.up << ' ' << r.rate << ' ' << r.chanspec << ' ' << quote(r.devpath) << ' '
          << quote(r.hwaddr) << ' ' << r.qtxpower << ' ';
        std::string ch;
        for (uint32_t c : r.channels) ch.append(ch.empty() ? "" : ",").append(std::to_string(c));
        o << (ch.empty() ? "-" : ch) << ' ' << (r.scanResults.empty() ? "-" : hex(r.scanResults)) << '\n';
    }
    // Each bss line goes out before its stations. parse appends a new entry for a bss line but
    // looks up or creates one for a station line, so the other order would leave two entries with
    // the same name.
    for (const Bss &b : s.bsses) {
        o << "bss " << b.ifname << ' ' << b.up << ' ' << b.macmode << ' ' << joinMacs(b.maclist) << ' '
          << b.probsup << ' ' << quote(b.bwUp) << ' ' << quote(b.bwDown) << '\n';
        // Current and dropped stations share one line layout and differ only in the first word,
        // "sta" or "gone", which tells parse the list to put them in.
        for (const auto *list : {&b.stations, &b.dropped})
            for (const Station &t : *list) {
                o << (list == &b.stations ? "sta " : "gone ") << b.ifname << ' ' << formatMac(t.mac) << ' ' << t.assocSecs
                  << ' ' << t.txRate << ' ' << t.rxRate << ' ' << t.txPackets << ' ' << t.rxPackets << ' ' << t.txBytes;
                // The cast to int matters: the values are single bytes, which a stream would print
                // as characters instead of numbers.
                for (int i = 0; i < 4; i++) o << ' ' << int(t.rssi[i]);
                for (int i = 0; i < 4; i++) o << ' ' << int(t.noise[i]);
                for (int i = 0; i < 4; i++) o << ' ' << t.rxBytes[i];
                o << '\n';
            }
    }
    if (!s.blockList.empty()) o << "block " << joinMacs(s.blockList) << '\n';
    for (const auto &[k, v] : s.vars) o << "var " << quote(k) << ' ' << quote(v) << '\n';
    for (const Failure &f : s.failures) o << "fail " << f.call << ' ' << f.ifname << ' ' << f.times << '\n';
    return o.str();
}

// Splits each line on blanks and picks the record type by its first word. Lines with an unknown
// first word are skipped.
State parse(const std::string &text) {
    State s;
    std::istringstream in(text);
    std::string line;
    while (std::getline(in, line)) {
        std::istringstream l(line);
        std::string kind;
        l >> kind;
        if (kind == "radio") {
            Radio r;
            std::string devpath, hw, ch, scan;
            l >> r.ifname >> r.instance >> r.band >> r.present >> r.up >> r.rate >> r.chanspec >> devpath >> hw >>
                r.qtxpower >> ch >> scan;
            r.devpath = unquote(devpath);
            r.hwaddr = unquote(hw);
            if (ch != "-") {
                std::stringstream cs(ch);
                std::string w;
                while (std::getline(cs, w, ',')) r.channels.push_back(static_cast<uint32_t>(std::stoul(w)));
            }
            if (scan != "-") r.scanResults = unhex(scan);
            s.radios.push_back(std::move(r));
        } else if (kind == "bss") {
            Bss b;
            std::string macs, up, down;
            l >> b.ifname >> b.up >> b.macmode >> macs >> b.probsup >> up >> down;
            b.maclist = splitMacs(macs);
            b.bwUp = unquote(up);
            b.bwDown = unquote(down);
            s.bsses.push_back(std::move(b));
        } else if (kind == "sta" || kind == "gone") {
            std::string name, mac;
            Station t;
            l >> name >> mac >> t.assocSecs >> t.txRate >> t.rxRate >> t.txPackets >> t.rxPackets >> t.txBytes;
            parseMac(mac, t.mac);
            // Read through an int for the same reason serialize casts: reading straight into an
            // int8_t would take one character, not a number.
            for (int i = 0; i < 4; i++) {
                int v = 0;
                l >> v;
                t.rssi[i] = static_cast<int8_t>(v);
            }
            for (int i = 0; i < 4; i++) {
                int v = 0;
                l >> v;
                t.noise[i] = static_cast<int8_t>(v);
            }
            for (int i = 0; i < 4; i++) l >> t.rxBytes[i];
            Bss &b = s.bssCreate(name);
            (kind == "sta" ? b.stations : b.dropped).push_back(t);
        } else if (kind == "block") {
            std::string macs;
            l >> macs;
            s.blockList = splitMacs(macs);
        } else if (kind == "var") {
            std::string k, v;
            l >> k >> v;
            s.vars.emplace_back(unquote(k), unquote(v));
        } else if (kind == "fail") {
            Failure f;
            l >> f.call >> f.ifname >> f.times;
            s.failures.push_back(f);
        }
    }
    return s;
}

// Memory mode is used when a test forces it or when stateDir has no directory to offer.
bool useFile() { return !g_forceMemory && !stateDir().empty(); }

std::string statePath() { return stateDir() + "/state"; }

// store replaces the file by renaming a new one over it, so the inode usually changes with each
// write. Size and the nanosecond part of the time help to catch a change where the inode number
// was used again.
bool sameFile(const struct stat &st) {
    return st.st_ino == g_fileId.ino && st.st_size == g_fileId.size && st.st_mtim.tv_sec == g_fileId.mtime.tv_sec &&
           st.st_mtim.tv_nsec == g_fileId.mtime.tv_nsec;
}

void remember(const struct stat &st) {
    g_fileId.ino = st.st_ino;
    g_fileId.size = st.st_size;
    g_fileId.mtime = st.st_mtim;
}

// Loads the file when another process changed it since we last looked.
void refresh() {
    struct stat st;
    std::string path = statePath();
    if (stat(path.c_str(), &st) != 0) {
        // Without a file the defaults apply, but they are set only on first use or when a file
        // seen before has gone. Otherwise the state in memory stays, so changes that could not be
        // written are not lost.
        if (!g_loaded || g_fileId.size != -1) {
            g_state = defaultState();
            g_savedText.clear();
            g_fileId = FileId{};
        }
        g_loaded = true;
        return;
    }
    // Nothing was written since the last look, so the parsed state in memory is still current and
    // the file need not be read again.
    if (g_loaded && sameFile(st)) return;
    std::ifstream f(path);
    std::stringstream ss;
    ss << f.rdbuf();
    g_savedText = ss.str();
    g_state = parse(g_savedText);
    g_loaded = true;
    remember(st);
}

// Called with the file lock held, after the callback has run. Text that equals the saved one is
// not written again, which keeps plain reads from touching the file; the size test still forces a
// first write when no file exists yet.
void store() {
    std::string text = serialize(g_state);
    if (text == g_savedText && g_fileId.size != -1) return;
    std::string path = statePath();
    // The text goes to a side file and is then renamed over the old one, so a reader that does not
    // take the lock sees the old or the new state and not half of one.
    std::string tmp = path + ".new";
    {
        std::ofstream f(tmp, std::ios::trunc);
        f << text;
    }
    // On failure g_savedText keeps the old text, so the next store sees a difference and tries
    // again.
    if (rename(tmp.c_str(), path.c_str()) != 0) return;
    g_savedText = text;
    struct stat st;
    if (stat(path.c_str(), &st) == 0) remember(st);
}

// Holds an exclusive lock between processes for the life of the object. It sits on a file of its
// own because store replaces the state file: a lock on that one would stay with the old inode
// while another process locked the new one.
struct FileLock {
    int fd = -1;
    FileLock() {
        std::string dir = stateDir();
        // The result is ignored since the directory usually exists already. Only the last path
        // component is created.
        mkdir(dir.c_str(), 0755);
        fd = open((dir + "/state.lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
        if (fd >= 0) flock(fd, LOCK_EX);
    }
    ~FileLock() {
        if (fd >= 0) {
            flock(fd, LOCK_UN);
            close(fd);
        }
    }
};

// Builds a radio whose path and address follow from the instance: instance 0 gets "pci/1/1/" and
// 02:00:00:00:01:00, instance 1 gets "pci/2/1/" and 02:00:00:00:02:00. Any band other than
// WLC_BAND_2G gets the 5 GHz channels.
Radio makeRadio(const char *ifname, int instance, int band) {
    Radio r;
    r.ifname = ifname;
    r.instance = instance;
    r.band = band;
    r.devpath = "pci/" + std::to_string(instance + 1) + "/1/";
    r.hwaddr = formatMac(Mac{0x02, 0x00, 0x00, 0x00, static_cast<uint8_t>(instance + 1), 0x00});
    if (band == WLC_BAND_2G) {
        r.chanspec = 0x1006;
        for (uint32_t c = 1; c <= 13; c++) r.channels.push_back(c);
    } else {
        r.chanspec = 0xD024;
        for (uint32_t c : {36, 40, 44, 48, 52, 56, 60, 64, 100, 104, 108, 112, 116, 120, 124, 128, 132, 136, 140, 149,
                           153, 157, 161, 165})
            r.channels.push_back(c);
    }
    return r;
}

// These helpers copy bytes rather than cast the pointer, because fields may lie at unaligned
// offsets in the caller's buffer. Values are in host byte order.
void putU32(uint8_t *p, uint32_t v) { std::memcpy(p, &v, 4); }
void putU16(uint8_t *p, uint16_t v) { std::memcpy(p, &v, 2); }
uint32_t getU32(const uint8_t *p) {
    uint32_t v;
    std::memcpy(&v, p, 4);
    return v;
}

// Stands in for an interface that has no Bss entry, so that queries can answer with default values
// without adding an entry to the state.
const Bss kNoBss{};

// Fills a count-prefixed list of 6-byte addresses; the count preset in the
// buffer is the caller's room.
int putMacList(uint8_t *buf, int len, const std::vector<Mac> &macs) {
    if (len < 4) return -1;
    uint32_t room = getU32(buf);
    // Both limits must hold, the preset count and the byte length. Three addresses need a preset
    // of at least 3 and 4 + 6 * 3 = 22 bytes; if either is short the buffer is left as it was.
    if (macs.size() > room || 4 + 6 * macs.size() > static_cast<size_t>(len)) return -1;
    putU32(buf, static_cast<uint32_t>(macs.size()));
    for (size_t i = 0; i < macs.size(); i++) std::memcpy(buf + 4 + 6 * i, macs[i].data(), 6);
    return 0;
}

// The buffer carries the question and then the answer, so the name is copied out before anything
// is written. It must have its NUL within len. detail is filled early, which lets wl_ioctl log the
// name even when the read fails.
int getVar(State &s, const std::string &ifn, Radio &r, uint8_t *buf, int len, std::string &detail) {
    size_t nameLen = strnlen(reinterpret_cast<char *>(buf), static_cast<size_t>(len));
    if (nameLen == static_cast<size_t>(len)) return -1;
    std::string name(reinterpret_cast<char *>(buf), nameLen);
    detail = "get " + name;
    const Bss *bss = s.bss(ifn);
    if (!bss) bss = &kNoBss;
    if (s.takeFailure("get:" + name, ifn)) return -1;
    if (name == "sta_info") {
        // The wanted address follows the name's NUL: "sta_info" takes 8 bytes and a NUL, so the
        // address is at offsets 9 to 14. It is copied out here because the answer overwrites it.
        if (static_cast<size_t>(len) < nameLen + 1 + 6) return -1;
        Mac want;
        std::memcpy(want.data(), buf + nameLen + 1, 6);
        detail += " " + formatMac(want);
        constexpr int kStaInfoLen = 352;
        if (len < kStaInfoLen) return -1;
        for (const Station &t : bss->stations) {
            if (t.mac != want) continue;
            // Cleared first so that fields not set below read as zero and nothing of the question
            // remains. The offsets are the layout the caller reads, so they must not move.
            std::memset(buf, 0, kStaInfoLen);
            putU16(buf, 4);
            putU16(buf + 2, kStaInfoLen);
            std::memcpy(buf + 16, t.mac.data(), 6);
            putU32(buf + 44, t.assocSecs);
            putU32(buf + 68, t.txRate);
            putU32(buf + 72, t.rxRate);
            putU32(buf + 84, t.txPackets);
            putU32(buf + 88, t.rxPackets);
            std::memcpy(buf + 96, &t.txBytes, 8);
            std::memcpy(buf + 144, t.rssi, 4);
            std::memcpy(buf + 148, t.noise, 4);
            for (int i = 0; i < 4; i++) std::memcpy(buf + 296 + 16 * i, &t.rxBytes[i], 8);
            return 0;
        }
        // An address that is not among the current stations fails; dropped stations are not
        // searched.
        return -1;
    }
    auto putText = [&](const std::string &v) {
        if (v.size() + 1 > static_cast<size_t>(len)) return -1;
        std::memcpy(buf, v.c_str(), v.size() + 1);
        return 0;
    };
    auto putNumber = [&](uint32_t v) {
        if (len < 4) return -1;
        putU32(buf, v);
        return 0;
    };
    if (name == "up_bss") {
        uint32_t n = 0;
        // Counts over the whole radio, whichever of its interfaces was asked: radioOf maps "eth2"
        // and "wl1.1" to the same radio when its instance is 1.
        for (const Bss &b : s.bsses)
            if (b.up && s.radioOf(b.ifname) == &r) n++;
        return putNumber(n);
    }
    if (name == "chanspec") return putNumber(r.chanspec);
    if (name == "devpath") return putText(r.devpath);
    if (name == "bss") return putNumber(static_cast<uint32_t>(bss->up));
    if (name == "cap") return putText("ap sta wme 802.11d 802.11h wds wet mbss8 ampdu amsdu txbf");
    if (name == "qtxpower") return putNumber(static_cast<uint32_t>(r.qtxpower));
    if (name == "country") {
        // {abbreviation[4], i32 revision, code[4]} of the radio's applied country
        if (len < 12) return -1;
        // Read under the radio's own name and not the one asked for, so all interfaces of a radio
        // report the same country.
        std::string code = s.var(r.ifname, "country_code"), rev = s.var(r.ifname, "country_rev");
        if (code.empty()) code = "Q2", rev = "79";
        std::memset(buf, 0, 12);
        // At most three characters are copied into each four-byte field, so the cleared fourth
        // byte ends the text.
        std::memcpy(buf, code.c_str(), std::min<size_t>(code.size(), 3));
        putU32(buf + 4, static_cast<uint32_t>(std::atoi(rev.c_str())));
        std::memcpy(buf + 8, code.c_str(), std::min<size_t>(code.size(), 3));
        return 0;
    }
    std::string v = s.var(ifn, name);
    // State::var returns an empty string for an unknown name, so a variable set to an empty value
    // fails in the same way as one never set.
    if (v.empty()) return -1;
    return putText(v);
}

// The value is a four-byte integer right after the name's NUL: for "qtxpower" that is offset 9,
// and len must be at least 13. The buffer is only read.
int setVar(State &s, const std::string &ifn, Radio &r, uint8_t *buf, int len, std::string &detail) {
    size_t nameLen = strnlen(reinterpret_cast<char *>(buf), static_cast<size_t>(len));
    if (nameLen == static_cast<size_t>(len)) return -1;
    std::string name(reinterpret_cast<char *>(buf), nameLen);
    detail = "set " + name;
    if (static_cast<size_t>(len) < nameLen + 1 + 4) return -1;
    int32_t value;
    std::memcpy(&value, buf + nameLen + 1, 4);
    detail += " " + std::to_string(value);
    // Tested before the assignment, so a planned failure leaves the old value in place.
    if (s.takeFailure("set:" + name, ifn)) return -1;
    if (name == "qtxpower")
        r.qtxpower = value;
    else
        s.setVar(ifn, name, std::to_string(value));
    return 0;
}

// Runs inside withState. An unknown interface or an absent radio fails before any planned failure
// is used up. The variable commands branch off first because they use "get:" and "set:" names for
// failures instead of the command number.
int ioctlLocked(State &s, const std::string &ifn, int cmd, uint8_t *buf, int len, std::string &detail) {
    Radio *r = s.radioOf(ifn);
    if (!r || !r->present) return -1;
    if (cmd == WLC_GET_VAR) return getVar(s, ifn, *r, buf, len, detail);
    if (cmd == WLC_SET_VAR) return setVar(s, ifn, *r, buf, len, detail);
    if (s.takeFailure("ioctl:" + std::to_string(cmd), ifn)) return -1;
    const Bss *bss = s.bss(ifn);
    if (!bss) bss = &kNoBss;
    switch (cmd) {
    case WLC_GET_RATE:
        if (len < 4) return -1;
        putU32(buf, r->rate);
        return 0;
    case WLC_GET_INSTANCE:
        if (len < 4) return -1;
        putU32(buf, static_cast<uint32_t>(r->instance));
        return 0;
    case WLC_GET_BAND:
        if (len < 4) return -1;
        putU32(buf, static_cast<uint32_t>(r->band));
        return 0;
    case WLC_GET_UP:
        if (len < 4) return -1;
        putU32(buf, static_cast<uint32_t>(r->up));
        return 0;
    case WLC_GET_MACMODE:
        if (len < 4) return -1;
        putU32(buf, static_cast<uint32_t>(bss->macmode));
        return 0;
    case WLC_GET_MACLIST:
        return putMacList(buf, len, bss->maclist);
    case WLC_GET_ASSOCLIST: {
        std::vector<Mac> macs;
        for (const Station &t : bss->stations) macs.push_back(t.mac);
        return putMacList(buf, len, macs);
    }
    case WLC_SET_MACLIST: {
        if (len < 4) return -1;
        uint32_t n = getU32(buf);
        // Computed in 64 bits, since a large count from the buffer could wrap in 32 and pass the
        // test. It comes before the clear, so a bad request leaves the old list whole.
        if (4 + 6 * static_cast<uint64_t>(n) > static_cast<uint64_t>(len)) return -1;
        // Setting a list is what creates the entry if there is none; the queries above do not.
        Bss &b = s.bssCreate(ifn);
        b.maclist.clear();
        for (uint32_t i = 0; i < n; i++) {
            Mac m;
            std::memcpy(m.data(), buf + 4 + 6 * i, 6);
            b.maclist.push_back(m);
        }
        detail = std::to_string(n) + " " + joinMacs(b.maclist);
        return 0;
    }
    case WLC_GET_VALID_CHANNELS: {
        if (len < 4) return -1;
        uint32_t room = getU32(buf);
        // As in putMacList, the count preset in the buffer and its byte length both limit the
        // answer. The 13 channels of the 2.4 GHz radio need 4 + 4 * 13 = 56 bytes.
        if (r->channels.size() > room || 4 + 4 * r->channels.size() > static_cast<size_t>(len)) return -1;
        putU32(buf, static_cast<uint32_t>(r->channels.size()));
        for (size_t i = 0; i < r->channels.size(); i++) putU32(buf + 4 + 4 * i, r->channels[i]);
        return 0;
    }
    case WLC_SCAN_RESULTS: {
        if (len < 12) return -1;
        // No stored results are answered as a header of zeros, which is a success with no records
        // and not an error.
        if (r->scanResults.empty()) {
            std::memset(buf, 0, 12);
            return 0;
        }
        if (r->scanResults.size() > static_cast<size_t>(len)) return -1;
        std::memcpy(buf, r->scanResults.data(), r->scanResults.size());
        return 0;
    }
    default:
        return -1;
    }
}

}  // namespace

Radio *State::radio(const std::string &ifname) {
    for (Radio &r : radios)
        if (r.ifname == ifname) return &r;
    return nullptr;
}

// Tries the exact radio name first and then the unit of a "wl" name against the instances: "wl1.2"
// gives the radio with instance 1. An unknown "ethN" gives null, because its number is not taken
// as an instance.
Radio *State::radioOf(const std::string &ifname) {
    if (Radio *r = radio(ifname)) return r;
    int unit = -1, sub = -1;
    if (ifname.rfind("wl", 0) != 0 || get_ifname_unit(ifname.c_str(), &unit, &sub) != 0) return nullptr;
    for (Radio &r : radios)
        if (r.instance == unit) return &r;
    return nullptr;
}

Bss *State::bss(const std::string &ifname) {
    for (Bss &b : bsses)
        if (b.ifname == ifname) return &b;
    return nullptr;
}

// The new entry has only its name set; the rest keeps the defaults of Bss.
Bss &State::bssCreate(const std::string &ifname) {
    if (Bss *b = bss(ifname)) return *b;
    bsses.push_back(Bss{});
    bsses.back().ifname = ifname;
    return bsses.back();
}

std::string State::var(const std::string &ifname, const std::string &name) const {
    // Interface and name share one key, parted by a blank. setVar has to build it the same way.
    std::string key = ifname + " " + name;
    for (const auto &[k, v] : vars)
        if (k == key) return v;
    return "";
}

void State::setVar(const std::string &ifname, const std::string &name, const std::string &value) {
    std::string key = ifname + " " + name;
    for (auto &[k, v] : vars)
        if (k == key) {
            v = value;
            return;
        }
    vars.emplace_back(key, value);
}

// Uses up one planned failure. The first matching entry counts down and goes away at zero, so
// times = 2 fails two calls and lets the third through. An ifname of "*" matches any interface.
bool State::takeFailure(const std::string &call, const std::string &ifname) {
    for (size_t i = 0; i < failures.size(); i++) {
        Failure &f = failures[i];
        if (f.call != call || (f.ifname != "*" && f.ifname != ifname)) continue;
        // The erase ends the use of f and of the index, so the function has to return right after
        // it.
        if (--f.times <= 0) failures.erase(failures.begin() + static_cast<long>(i));
        return true;
    }
    return false;
}

// The block list wins over everything else. Then macmode 1 refuses the listed addresses, macmode 2
// admits only the listed ones, and any other value admits all.
bool State::admits(const Bss &b, const Mac &mac) const {
    auto has = [&mac](const std::vector<Mac> &list) {
        for (const Mac &m : list)
            if (m == mac) return true;
        return false;
    };
    if (has(blockList)) return false;
    if (b.macmode == 1) return !has(b.maclist);
    if (b.macmode == 2) return has(b.maclist);
    return true;
}

// Taking a bss down parks its stations in dropped, and bringing it up moves back those that admits
// lets in. Each move is added to links, if given, as the address with false for lost or true for
// joined.
void State::setBssUp(Bss &b, bool up, std::vector<std::pair<Mac, bool>> *links) {
    const bool was = b.up != 0;
    b.up = up ? 1 : 0;
    // Without a change of state no station moves, so a repeated call reports no links twice.
    if (was == up) return;
    if (!up) {
        for (Station &t : b.stations) {
            if (links) links->emplace_back(t.mac, false);
            b.dropped.push_back(t);
        }
        b.stations.clear();
        return;
    }
    std::vector<Station> refused;
    for (Station &t : b.dropped) {
        if (!admits(b, t.mac)) {
            refused.push_back(t);
            continue;
        }
        if (links) links->emplace_back(t.mac, true);
        b.stations.push_back(t);
    }
    // Refused stations stay parked and get another chance the next time the bss comes up, perhaps
    // under another list.
    b.dropped = std::move(refused);
}

State defaultState() {
    State s;
    s.radios.push_back(makeRadio("eth1", 0, WLC_BAND_2G));
    s.radios.push_back(makeRadio("eth2", 1, WLC_BAND_5G));
    s.bssCreate("eth1");
    s.bssCreate("eth2");
    return s;
}

// An empty result means no directory, and the state is then kept in memory. A set but empty
// AP_WLSIM_DIR counts as not set.
std::string stateDir() {
    const char *dir = std::getenv("AP_WLSIM_DIR");
    if (dir && *dir) return dir;
    if (inSandbox()) return "/tmp/wlsim";
    return "";
}

bool inSandbox() {
    const char *s = std::getenv("AP_SANDBOX");
    return s && std::strcmp(s, "1") == 0;
}

// The way to the state for driver calls and test helpers alike. In file mode it reads, runs fn and
// writes under one lock, so changes by two processes cannot overwrite each other. fn must not keep
// pointers into the state, as a later refresh replaces it.
int withState(const std::function<int(State &)> &fn) {
    std::lock_guard<std::recursive_mutex> guard(g_mutex);
    if (!useFile()) {
        if (!g_loaded) {
            g_state = defaultState();
            g_loaded = true;
        }
        return fn(g_state);
    }
    FileLock lock;
    refresh();
    int rc = fn(g_state);
    // Stores even when fn failed, because a failing call may have used up a planned failure and
    // that count has to last.
    store();
    return rc;
}

// The copy is made under the locks and can be read afterwards without them.
State snapshot() {
    State copy;
    withState([&](State &s) {
        copy = s;
        return 0;
    });
    return copy;
}

std::string formatMac(const Mac &mac, bool upper) {
    // Six pairs of digits and five colons make 17 characters, plus the NUL.
    char text[18];
    std::snprintf(text, sizeof text, upper ? "%02X:%02X:%02X:%02X:%02X:%02X" : "%02x:%02x:%02x:%02x:%02x:%02x", mac[0],
                  mac[1], mac[2], mac[3], mac[4], mac[5]);
    return text;
}

bool parseMac(const std::string &text, Mac &mac) { return ether_atoe(text.c_str(), mac.data()) == 0; }

// Scan records: the fixed part, then the information elements.
std::vector<uint8_t> vendorElement(const std::vector<uint8_t> &body) {
    // One byte for the id, one for the length, then the body. The length does not count the first
    // two bytes and has to fit in one, so body may hold at most 255.
    std::vector<uint8_t> e(2 + body.size());
    e[0] = 221;
    e[1] = static_cast<uint8_t>(body.size());
    std::copy(body.begin(), body.end(), e.begin() + 2);
    return e;
}

std::vector<uint8_t> wpaElement() {
    return vendorElement({0x00, 0x50, 0xF2, 0x01, 0x01, 0x00, 0x00, 0x50, 0xF2, 0x02, 0x01, 0x00, 0x00, 0x50, 0xF2,
                          0x02, 0x01, 0x00, 0x00, 0x50, 0xF2, 0x02});
}

std::vector<uint8_t> rsnElement() {
    // Complete as it stands, with its own id and length bytes: the 20 counts the bytes after it.
    // It therefore does not pass through vendorElement.
    return {48,   20,   0x01, 0x00, 0x00, 0x0F, 0xAC, 0x04, 0x01, 0x00, 0x00,
            0x0F, 0xAC, 0x04, 0x01, 0x00, 0x00, 0x0F, 0xAC, 0x02, 0x00, 0x00};
}

// Lays out a 12-byte header and then one record per bss. The header is filled last, since its
// total size is known only once all records are in.
std::vector<uint8_t> buildScanResults(const std::vector<ScanBss> &bsses, uint32_t version) {
    std::vector<uint8_t> out(12, 0);
    for (const ScanBss &b : bsses) {
        // Rounded up to a multiple of four so that the next record starts aligned: a sum of 145
        // becomes 148. A reader steps by this length, while the length of the elements at offset
        // 120 leaves the padding out.
        uint32_t length = (kScanRecordFixed + static_cast<uint32_t>(b.ies.size()) + 3u) & ~3u;
        std::vector<uint8_t> rec(length, 0);
        putU32(&rec[0], version);
        putU32(&rec[4], length);
        std::memcpy(&rec[8], b.bssid.data(), 6);
        putU16(&rec[14], b.beaconPeriod);
        putU16(&rec[16], b.capability);
        // The field holds 32 bytes; a longer name is cut, and the stored length is that of the cut
        // name.
        size_t n = std::min<size_t>(b.ssid.size(), 32);
        rec[18] = static_cast<uint8_t>(n);
        std::memcpy(&rec[19], b.ssid.data(), n);
        putU16(&rec[72], b.chanspec);
        std::memcpy(&rec[78], &b.rssi, 2);
        std::memcpy(&rec[80], &b.noise, 1);
        putU16(&rec[116], static_cast<uint16_t>(kScanRecordFixed));
        // Offset 116 tells where the elements start within the record and this one how many bytes
        // they take, so a reader needs no fixed size of its own.
        putU32(&rec[120], static_cast<uint32_t>(b.ies.size()));
        if (!b.ies.empty()) std::memcpy(&rec[kScanRecordFixed], b.ies.data(), b.ies.size());
        out.insert(out.end(), rec.begin(), rec.end());
    }
    putU32(&out[0], static_cast<uint32_t>(out.size()));
    putU32(&out[4], version);
    putU32(&out[8], static_cast<uint32_t>(bsses.size()));
    return out;
}

}  // namespace wlsim

using namespace wlsim;

int wl_probe(const char *ifname) {
    if (!ifname) return -1;
    std::string ifn = ifname;
    int rc = withState([&](State &s) {
        if (s.takeFailure("probe", ifn)) return -1;
        if (Radio *r = s.radio(ifn)) return r->present ? 0 : -1;
        int unit, sub;
        Radio *r = s.radioOf(ifn);
        // A name that is not itself a radio must be a "wlU.S" with S from 1 to 15. "wl0" gives S
        // as -1 and "wl0.0" gives 0, so both fail.
        if (!r || !r->present || get_ifname_unit(ifname, &unit, &sub) != 0 || sub < 1 || sub > 15) return -1;
        return 0;
    });
    journal::recordf(journal::Kind::Ioctl, "%s probe%s", ifname, rc ? " -> -1" : "");
    return rc;
}

int wl_ioctl(const char *ifname, int cmd, void *buf, int len) {
    if (!ifname || !buf || len <= 0) return -1;
    std::string ifn = ifname;
    std::string detail;
    int rc = withState(
        [&](State &s) { return ioctlLocked(s, ifn, cmd, static_cast<uint8_t *>(buf), len, detail); });
    bool named = cmd == WLC_GET_VAR || cmd == WLC_SET_VAR;
    // The text comes from detail and not from buf, which may hold the answer by now. Variables are
    // logged by name, other commands by number.
    std::string text = ifn + " " + (named ? detail : std::to_string(cmd) + (detail.empty() ? "" : " " + detail));
    if (rc) text += " -> -1";
    journal::record(named ? journal::Kind::Iovar : journal::Kind::Ioctl, text);
    return rc;
}

int wl_iovar_get(const char *ifname, const char *iovar, void *buf, int len) {
    if (!iovar || !buf) return -1;
    size_t n = std::strlen(iovar) + 1;
    if (n > static_cast<size_t>(len)) return -1;
    // memmove allows iovar to lie within buf itself.
    std::memmove(buf, iovar, n);
    return wl_ioctl(ifname, WLC_GET_VAR, buf, len);
}

// Writes the results only when the whole name fits the pattern, and either pointer may be null.
// "wl1.2" gives 1 and 2, "eth1" gives 1 and -1.
int get_ifname_unit(const char *ifname, int *unit, int *subunit) {
    if (!ifname) return -1;
    const char *p;
    if (std::strncmp(ifname, "wl", 2) == 0)
        p = ifname + 2;
    else if (std::strncmp(ifname, "eth", 3) == 0)
        p = ifname + 3;
    else
        return -1;
    // strtol would accept leading blanks or a sign, so a digit is demanded first, here and again
    // after the dot.
    if (!std::isdigit(static_cast<unsigned char>(*p))) return -1;
    char *end;
    long u = std::strtol(p, &end, 10);
    long s = -1;
    // Only "wl" names take a dot; "eth1.2" stops at it and fails the end test below.
    if (*end == '.' && ifname[0] == 'w') {
        const char *q = end + 1;
        if (!std::isdigit(static_cast<unsigned char>(*q))) return -1;
        s = std::strtol(q, &end, 10);
    }
    if (*end != '\0' || u > 255 || s > 255) return -1;
    if (unit) *unit = static_cast<int>(u);
    if (subunit) *subunit = static_cast<int>(s);
    return 0;
}

int ether_atoe(const char *text, unsigned char *mac) {
    if (!text || !mac) return -1;
    // Gathered in a local array so that mac stays untouched when the text turns out to be bad.
    unsigned char out[6];
    const char *p = text;
    for (int i = 0; i < 6; i++) {
        int v = 0;
        for (int d = 0; d < 2; d++) {
            if (!std::isxdigit(static_cast<unsigned char>(*p))) return -1;
            // For "1f" v goes from 1 to 1 * 16 + 15 = 31. Both digits are required, so "1:" is
            // refused.
            v = v * 16 + (std::isdigit(static_cast<unsigned char>(*p)) ? *p - '0' : (std::tolower(*p) - 'a' + 10));
            p++;
        }
        out[i] = static_cast<unsigned char>(v);
        if (i < 5 && *p++ != ':') return -1;
    }
    // Anything after the sixth byte makes the text invalid.
    if (*p != '\0') return -1;
    std::memcpy(mac, out, 6);
    return 0;
}

char *ether_etoa(const unsigned char *mac, char *text) {
    std::snprintf(text, 18, "%02X:%02X:%02X:%02X:%02X:%02X", mac[0], mac[1], mac[2], mac[3], mac[4], mac[5]);
    return text;
}

namespace {
// Splits on any run of white space, so putWords later writes the list back with single spaces. A
// null list counts as empty.
std::vector<std::string> words(const char *list) {
    std::vector<std::string> out;
    std::istringstream in(list ? list : "");
    std::string w;
    while (in >> w) out.push_back(w);
    return out;
}

int putWords(const std::vector<std::string> &w, char *list, int size) {
    std::string text;
    for (const std::string &x : w) text += (text.empty() ? "" : " ") + x;
    // Checked before the copy, so a list that does not fit is left unchanged. "eth1 wl0.1" has 10
    // characters and needs a size of 11.
    if (static_cast<int>(text.size()) + 1 > size) return -1;
    std::memcpy(list, text.c_str(), text.size() + 1);
    return 0;
}
}  // namespace

int add_to_list(const char *word, char *list, int size) {
    if (!word || !list || size <= 0) return -1;
    std::vector<std::string> w = words(list);
    // A word already there is a success and is not added twice. Whole words are compared, so
    // "wl0.1" does not match "wl0.10".
    for (const std::string &x : w)
        if (x == word) return 0;
    w.push_back(word);
    return putWords(w, list, size);
}

int remove_from_list(const char *word, char *list, int size) {
    if (!word || !list || size <= 0) return -1;
    std::vector<std::string> w = words(list);
    for (size_t i = 0; i < w.size(); i++)
        if (w[i] == word) {
            // Only the first match is removed, and the loop ends here, so the shifted indexes do
            // no harm.
            w.erase(w.begin() + static_cast<long>(i));
            return putWords(w, list, size);
        }
    return -1;
}

namespace wlsim_test {
// Starts from fresh defaults and marks them loaded, so withState uses them as they are and touches
// no file.
void useMemoryState() {
    std::lock_guard<std::recursive_mutex> guard(g_mutex);
    g_forceMemory = true;
    g_state = defaultState();
    g_loaded = true;
}

void useEnvironmentState() {
    std::lock_guard<std::recursive_mutex> guard(g_mutex);
    g_forceMemory = false;
    // Forgets what was loaded, so the next withState reads the file again or, without a directory,
    // starts from the defaults.
    g_loaded = false;
    g_savedText.clear();
    g_fileId = FileId{};
}

// Goes through withState, so in file mode the defaults also replace the stored file. Planned
// failures and variables go with the old state.
void reset() {
    withState([](State &s) {
        s = defaultState();
        return 0;
    });
}

// call is matched as a whole: "probe", "get:" or "set:" with a variable name, or "ioctl:" with the
// command number, such as "ioctl:159". Entries for the same call are used up in the order they
// were added.
void failCall(const std::string &call, const std::string &ifname, int times) {
    withState([&](State &s) {
        s.failures.push_back(Failure{call, ifname, times});
        return 0;
    });
}

// Creates the bss if needed and adds the station without asking admits, so a test can place one
// that the lists would refuse.
void addStation(const std::string &bss, const Station &sta) {
    withState([&](State &s) {
        s.bssCreate(bss).stations.push_back(sta);
        return 0;
    });
}

void setScanResults(const std::string &radio, const std::vector<uint8_t> &results) {
    withState([&](State &s) {
        // Takes the radio's own name, such as "eth1"; a "wlU.S" name or an unknown one changes
        // nothing.
        if (Radio *r = s.radio(radio)) r->scanResults = results;
        return 0;
    });
}
}  // namespace wlsim_test
