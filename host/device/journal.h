// The device journal: one ordered record of what the daemon did to the
// device. Tests read its latest entries in-process (a ring of kRingEntries;
// the oldest go first); with $AP_JOURNAL set every entry is also appended
// to that file, which is the whole record, which the stand-in tools of host/tools share, as
// "<seq> <time> <kind> <text>" (time: the host's UTC time, as
// "2026-01-02T03:04:05.678Z"; a newline in the text written as "\n"; no text, no
// blank). The sequence is shared by the processes writing one file.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace journal {

enum class Kind : uint8_t {
    NvramSet, NvramUnset, NvramCommit,
    Ioctl, Iovar, Command, Event, Log, Sleep, Netlink, Flash, Message, Note,
    Kernel,  // an interface change through the kernel (bridge, VLAN, link, MTU, MAC, address)
};
const char *kindName(Kind k);

struct Entry {
    uint64_t seq;
    Kind kind;
    std::string text;
};

void record(Kind kind, std::string text);
void recordf(Kind kind, const char *format, ...) __attribute__((format(printf, 2, 3)));
// Tests see text; the journal file gets fileText (a secret masked).
void recordMasked(Kind kind, std::string text, std::string fileText);
constexpr size_t kRingEntries = 16384;
std::vector<Entry> entries();  // the ring's entries, oldest first
std::vector<std::string> texts(Kind kind);  // texts of one kind, in order
void clear();
// Bulk start-up churn can be folded into one entry by the caller; this turns
// recording off (entries made while muted are dropped, not queued).
void setMuted(bool muted);
// Tests: a smaller ring (0: back to kRingEntries).
void setRingSize(size_t entries);

}  // namespace journal
