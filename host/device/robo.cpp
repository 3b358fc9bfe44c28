/*
 * Emulates register reads and writes on a text state file. A call locks a sibling file, loads the
 * whole state into maps and works on that copy; a write then saves the copy over the file. A read
 * of a register that is not stored falls back to computed defaults, which derive link, speed and
 * duplex from the stored PHY control registers. No state is cached between calls, so a change
 * another process makes to the file shows at the next read.
 */
#include "device/robo.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <string>
#include <utility>

#include "device/journal.h"

namespace {

using Key = std::pair<unsigned, unsigned>;

struct State {
    std::map<Key, unsigned long long> regs;
    std::map<unsigned, unsigned long long> vlans;
};

std::string statePath() {
    const char *p = getenv("ET_STATE");
    return p && *p ? p : "/tmp/et_state";
}

State load(const std::string &path) {
    State s;
    std::ifstream in(path);
    std::string kind;
    while (in >> kind) {
        if (kind == "reg") {
            unsigned page, off;
            unsigned long long v;
            if (in >> page >> off >> v) s.regs[{page, off}] = v;
        } else if (kind == "vlan") {
            unsigned id;
            unsigned long long e;
            if (in >> id >> e) s.vlans[id] = e;
        } else {
            // An unknown kind drops the rest of its line, so the next word read starts a line
            // again. A later save does not write the dropped text back.
            std::string rest;
            std::getline(in, rest);
        }
    }
    return s;
}

void save(const std::string &path, const State &s) {
    std::string tmp = path + ".new";
    {
        // The inner scope closes the stream, which flushes it, before the rename puts the new file
        // in place.
        std::ofstream out(tmp);
        for (auto &[k, v] : s.regs) out << "reg " << k.first << " " << k.second << " " << v << "\n";
        for (auto &[id, e] : s.vlans) out << "vlan " << id << " " << e << "\n";
    }
    rename(tmp.c_str(), path.c_str());
}

constexpr unsigned long long kPhyDefault = 0x1140;  // PHY control: auto-negotiation, full duplex, 1000

// The speed and duplex summaries follow what each port's PHY control asks:
// a forced port links at its forced mode, auto-negotiation at 1000 full.
unsigned long long linkSummary(const State &s, unsigned off) {
    unsigned long long v = 0;
    for (unsigned p = 0; p < 8; ++p) {
        auto it = s.regs.find({0x10 + p, 0});
        unsigned long long ctl = it != s.regs.end() ? it->second : kPhyDefault;
        bool autoneg = ctl & 0x1000;
        // Bit 6 is the high and bit 13 the low bit of the speed: 0x0040 gives 2, 0x2000 gives 1.
        unsigned speed = autoneg ? 2 : unsigned((ctl >> 6 & 1) << 1 | (ctl >> 13 & 1));
        bool full = autoneg || (ctl & 0x0100);
        // Two bits per port here, one per port at offset 8. With no PHY control stored, the eight
        // ports read as 0xaaaa and 0xff.
        if (off == 4) v |= static_cast<unsigned long long>(speed & 3) << (2 * p);
        if (off == 8 && full) v |= 1ull << p;
    }
    return v;
}

unsigned long long defaultValue(const State &s, unsigned page, unsigned off) {
    if (page >= 0x10 && page < 0x18 && off == 0) return kPhyDefault;
    if (page == 1 && (off == 4 || off == 8)) return linkSummary(s, off);
    if (page == 1 && off == 0) {
        // As on the chip, a powered-down port has no link.
        auto phy = s.regs.find({0x10, 0});
        if (phy != s.regs.end() && (phy->second & 0x0800)) return 0;
        const char *ifname = getenv("ET_CARRIER_IF");
        if (ifname && *ifname) {
            std::ifstream c(std::string("/sys/class/net/") + ifname + "/carrier");
            int up = 0;
            return (c >> up) && up == 1 ? 1 : 0;
        }
    }
    return 0;
}

// The state file's lock, held for one read or one read-modify-write.
struct StateLock {
    // The lock sits on its own file because save replaces the state file by rename, and a lock on
    // that would stay with the old inode.
    int fd;
    explicit StateLock(const std::string &path) : fd(open((path + ".lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644)) {
        if (fd >= 0) flock(fd, LOCK_EX);
    }
    ~StateLock() {
        if (fd >= 0) close(fd);
    }
};

}  // namespace

int robo_read(unsigned page, unsigned offset, unsigned long long *value) {
    if (!value) return -1;
    const std::string path = statePath();
    StateLock lock(path);
    const State s = load(path);
    auto it = s.regs.find({page, offset});
    *value = it != s.regs.end() ? it->second : defaultValue(s, page, offset);
    return 0;
}

int robo_write(unsigned page, unsigned offset, unsigned long long v) {
    const std::string path = statePath();
    // Held from load to save, so two writers cannot both start from the same old state and lose
    // one change.
    StateLock lock(path);
    State s = load(path);
    s.regs[{page, offset}] = v;
    journal::recordf(journal::Kind::Note, "et reg %u/0x%02x = 0x%llx", page, offset, v);
    // The id and entry must be in 0x81 and 0x83 before this write; unset ones count as 0. With 5
    // in 0x81 and 0x1ff in 0x83, writing 0x80 stores entry 0x1ff for VLAN 5, and 0x80 then reads
    // back as 0.
    if (page == 5 && offset == 0x80 && (v & 0x80)) {
        unsigned id = unsigned(s.regs[{5, 0x81}] & 0x0FFF);
        s.vlans[id] = s.regs[{5, 0x83}];
        journal::recordf(journal::Kind::Note, "et vlan %u entry 0x%llx", id, s.vlans[id]);
        s.regs[{5, 0x80}] = v & ~0x80ull;  // the chip clears the start bit when done
    }
    save(path, s);
    return 0;
}
