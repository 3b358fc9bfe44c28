// The wl driver of the device, simulated: the state of the radios, BSSes
// and stations behind the driver library's API (device/wldrv.h), the
// stand-in tools over it, and its test interface.
//
// The state is shared with the stand-in tools (wl, wlconf), which are other
// processes: with $AP_WLSIM_DIR set, or inside the device sandbox
// ($AP_SANDBOX=1, default folder /tmp/wlsim), it lives in a file that every
// process reads and writes under a lock; otherwise it is private to the
// process (unit tests). Every driver call goes to the device journal.
#pragma once
#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "device/wldrv.h"

namespace wlsim {

using Mac = std::array<uint8_t, 6>;


struct Station {
    Mac mac{};
    uint32_t assocSecs = 0;
    uint32_t txRate = 0xFFFFFFFFu;  // kbit/s; all ones: none yet
    uint32_t rxRate = 0;
    uint32_t txPackets = 0, rxPackets = 0;
    uint64_t txBytes = 0;
    int8_t rssi[4] = {0, 0, 0, 0};
    int8_t noise[4] = {0, 0, 0, 0};
    uint64_t rxBytes[4] = {0, 0, 0, 0};
};

struct Radio {
    std::string ifname;          // eth1, eth2
    int instance = 0;            // command 14
    int band = WLC_BAND_2G;          // command 141
    bool present = true;         // passes wl_probe
    int up = 0;                  // command 162
    uint32_t rate = 0;           // command 13, 500 kbit/s units
    uint16_t chanspec = 0;       // "chanspec"
    std::string devpath;         // "devpath", e.g. "pci/1/1/"
    std::string hwaddr;          // the radio's own address
    std::vector<uint32_t> channels;  // command 217
    int qtxpower = -1;           // last "qtxpower" written, quarter dBm
    std::vector<uint8_t> scanResults;  // command 51 answer (see buildScanResults)
};

struct Bss {
    std::string ifname;          // eth1 for a primary BSS, wl0.1 for a virtual AP
    int up = 0;
    int macmode = 0;             // command 105: 0 off, 1 deny, 2 allow
    std::vector<Mac> maclist;    // commands 69 / 70
    std::vector<Station> stations;  // command 159 and "sta_info"
    // Stations whose association ended when the BSS went down: as clients do,
    // they join again when it comes up (unless the MAC filter or the block
    // list refuses them then).
    std::vector<Station> dropped;
    int probsup = 0;
    std::string bwUp = "0", bwDown = "0";
};

// A failure injected into the next `times` matching calls. call names:
// "probe", "ioctl:<cmd>", "get:<var>", "set:<var>", "wl:<subcommand>",
// "wlconf:<op>"; ifname "*" matches every interface.
struct Failure {
    std::string call;
    std::string ifname = "*";
    int times = 1;
};

struct State {
    std::vector<Radio> radios;
    std::vector<Bss> bsses;
    std::vector<Mac> blockList;  // device-wide MAC block list
    std::vector<std::pair<std::string, std::string>> vars;  // "<if> <name>" -> value
    std::vector<Failure> failures;

    Radio *radio(const std::string &ifname);
    // The radio that serves a BSS name (eth1 itself, wl0.1 by instance).
    Radio *radioOf(const std::string &ifname);
    Bss *bss(const std::string &ifname);
    Bss &bssCreate(const std::string &ifname);
    std::string var(const std::string &ifname, const std::string &name) const;
    void setVar(const std::string &ifname, const std::string &name, const std::string &value);
    // True (and one use consumed) when a failure is armed for this call.
    bool takeFailure(const std::string &call, const std::string &ifname);
    // Whether the BSS lets the station associate: its MAC filter and the
    // device's block list.
    bool admits(const Bss &b, const Mac &mac) const;
    // The BSS goes up or down as a radio takes it: down ends every
    // association (the stations move to dropped), up lets the dropped ones
    // join again. Each station whose link follows goes to links (up or down).
    void setBssUp(Bss &b, bool up, std::vector<std::pair<Mac, bool>> *links = nullptr);
};

// The station links of the sandbox follow their associations (the device
// ends of the stations' veth pairs); changes are journaled. Nothing outside
// the sandbox.
void applyStationLinks(const std::vector<std::pair<Mac, bool>> &links);

// A fresh device: eth1 instance 0 on 2.4 GHz, eth2 instance 1 on 5 GHz.
State defaultState();
// Reads the state, lets fn change it, writes it back, all under the lock.
// fn's result is returned.
int withState(const std::function<int(State &)> &fn);
// A copy of the current state.
State snapshot();
std::string formatMac(const Mac &mac, bool upper = true);
bool parseMac(const std::string &text, Mac &mac);

// The device end of a station's link in the sandbox ("sta" and the MAC's
// twelve hex digits): the station tool makes it, deauthentication takes it
// down.
std::string stationLink(const Mac &mac);

// Folder of the shared state and of the stand-ins' pid files; empty when
// the state is private to the process.
std::string stateDir();
bool inSandbox();

// The stand-in tools, for host/tools and for in-process tests. Each returns
// the exit status; out receives what the tool prints.
int wlTool(const std::vector<std::string> &args, std::string &out);
int wlconfTool(const std::vector<std::string> &args, std::string &out);
int devmemTool(const std::vector<std::string> &args, std::string &out);
// A stand-in daemon: records its start and, in the sandbox, stays in the
// background with a pid file until killed.
int daemonTool(const std::string &name, const std::vector<std::string> &args);
// killall over the stand-ins' pid files only.
int killallTool(const std::vector<std::string> &args, std::string &out);

// Scan results (command 51) as the driver lays them out.
struct ScanBss {
    Mac bssid{};
    std::string ssid;            // empty: hidden
    uint16_t chanspec = 0x1006;
    uint16_t beaconPeriod = 100;
    uint16_t capability = 0x0001;  // 0x0010: privacy
    int16_t rssi = -60;
    int8_t noise = -92;
    std::vector<uint8_t> ies;
};
constexpr uint32_t kScanBufferSize = 130048;
constexpr uint32_t kScanRecordFixed = 128;  // information elements follow
std::vector<uint8_t> wpaElement();   // vendor element 00 50 F2 01
std::vector<uint8_t> rsnElement();   // element 48
std::vector<uint8_t> vendorElement(const std::vector<uint8_t> &body);
std::vector<uint8_t> buildScanResults(const std::vector<ScanBss> &bsses, uint32_t version = 109);

}  // namespace wlsim

namespace wlsim_test {
// Private in-memory state for unit tests, reset to defaultState().
void useMemoryState();
// Back to the state $AP_WLSIM_DIR / $AP_SANDBOX name (read again at next use).
void useEnvironmentState();
void reset();
void failCall(const std::string &call, const std::string &ifname = "*", int times = 1);
void addStation(const std::string &bss, const wlsim::Station &sta);
void setScanResults(const std::string &radio, const std::vector<uint8_t> &results);
}  // namespace wlsim_test
