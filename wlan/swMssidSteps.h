// The SSID apply layer's pieces shared by its files (swMssid*.cpp): the
// sequence lock, the start-up batch and the driver and bridge steps.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "wlan/mssidDbg.h"
#include "wlan/swMssid.h"

namespace mssid {
// One apply sequence at a time; the access-control event runs Set inside it.
// The events of a sequence go out at their places in it, but with the lock
// given up for the publish: a subscriber may wait for a lock of its own
// whose holder waits for this one.
inline std::recursive_mutex g_seq;
inline thread_local int t_seqDepth = 0;
struct SeqLock {
    SeqLock() {
        g_seq.lock();
        ++t_seqDepth;
    }
    ~SeqLock() {
        --t_seqDepth;
        g_seq.unlock();
    }
    SeqLock(const SeqLock &) = delete;
    SeqLock &operator=(const SeqLock &) = delete;
};

inline int N() { return getMssidNumPerRadio(); }
inline int allRecords() { return N() * getRadioNum(); }

using TableBuf = MssidTableBuf;

inline bool l_same(const MssidConfig &a, const MssidConfig &b) { return std::memcmp(&a, &b, sizeof a) != 0 ? false : true; }
inline bool l_sameName(const char *a, const char *b) { return std::strncmp(a, b, MSSID_ESSID_MAX) == 0; }

template <size_t M>
inline void l_copy(char (&dst)[M], const char *src) {
    std::memset(dst, 0, M);
    if (src) std::memcpy(dst, src, strnlen(src, M - 1));
}

// Start-up: from the replay of the saved configuration to the end of the
// factory SSIDs, each sequence's one-second wait, restart of the
// authentication daemons, radio start and band-steering flags of every BSS
// are gathered and done once at the end, off the start-up thread, under the
// sequence lock (guarded by it).
struct StartupBatch {
    bool on = false;
    bool restart = false;
    bool bandSteer = false;
    std::set<std::string> radios;
};
inline StartupBatch g_batch;

void l_startupBatchRun();

// The boot replay: the keys of the SSIDs whose enable was saved at its line
// and waits for the device steps of their radios, in the order enabled
// (guarded by the sequence lock).
inline std::vector<uint32_t> g_replayEnabled;

// ---- events ----
void l_notifySsid(uint32_t op, const MssidConfig &c, const char *oldName = nullptr);

// ---- driver and bridge steps ----
void _mssidRadioDown(const MssidConfig &c);
int _mssidRadioUp(const MssidConfig &c);
int _mssidRadioStart(const MssidConfig &c);
int _mssidCreateVap(const MssidConfig &c);
int _mssidDestroyVap(const MssidConfig &c);
void _mssidUpVap(const MssidConfig &c);
void _mssidDownVap(const MssidConfig &c);
int _mssidSetVifsHwaddr(const MssidConfig &c);
int _mssidRestartAuthDaemons();
int _mssidBridgeSet(const char *ifname, int vlan);
int _mssidBridgeUnset(const char *ifname, int vlan);
int _mssidBridgeReset(const char *ifname, int oldVlan, int newVlan);
int _mssidSetIfnameToConfig(MssidConfig &c);
int _mssidSetVap(const MssidConfig &c);
int _mssidCompareSetVap(const MssidConfig &n, const MssidConfig &o);
void _mssidUptBssBandSteer();
int _mssidBandWidthSet(const MssidConfig &c);
void l_rollBackFields(const MssidConfig &n, const MssidConfig &o);
void l_retract(const MssidConfig &c);
bool l_stored(MssidConfig &out, uint32_t radioID, const char *essid);
bool l_renameTaken(const MssidConfig &n, const MssidConfig &o);

}  // namespace mssid
