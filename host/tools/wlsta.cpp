// The simulated driver's association table, for tests and the station tool
// (scripts/sta):
//   wlsta add IF MAC [FIELD VALUE]...   associate MAC with the BSS IF (it
//                                       leaves any other BSS)
//   wlsta set MAC FIELD VALUE...        change an associated station
//   wlsta del MAC                       forget it without a deauthentication
//   wlsta list                          "IF MAC rssi N noise N rate K secs N tx N rx N"
//   wlsta dropped                       "IF MAC" of each station whose BSS went
//                                       down; it joins again when the BSS comes up
// FIELDs: rssi and noise (dBm, every chain), rate (transmit, kbit/s), rxrate,
// secs (since association), tx and rx (bytes), txpkts, rxpkts. Changes go to
// the device journal.
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "device/journal.h"
#include "device/wlsim.h"

namespace {

using wlsim::Mac;
using wlsim::Station;

bool number(const std::string &text, long long lo, long long hi, long long &v) {
    if (text.empty()) return false;
    char *end = nullptr;
    v = std::strtoll(text.c_str(), &end, 10);
    return *end == 0 && v >= lo && v <= hi;
}

// Applies FIELD VALUE pairs; an error text, empty when all were good.
std::string setFields(Station &t, const std::vector<std::string> &words, size_t from) {
    if ((words.size() - from) % 2) return "a field without a value";
    for (size_t i = from; i < words.size(); i += 2) {
        const std::string &f = words[i], &v = words[i + 1];
        long long n = 0;
        if (f == "rssi" || f == "noise") {
            if (!number(v, -128, 0, n)) return "bad " + f + " " + v;
            for (int8_t &c : f == "rssi" ? t.rssi : t.noise) c = int8_t(n);
        } else if (f == "rate" || f == "rxrate" || f == "secs" || f == "txpkts" || f == "rxpkts") {
            if (!number(v, 0, 0xFFFFFFFFll, n)) return "bad " + f + " " + v;
            (f == "rate" ? t.txRate : f == "rxrate" ? t.rxRate : f == "secs" ? t.assocSecs : f == "txpkts" ? t.txPackets : t.rxPackets) =
                uint32_t(n);
        } else if (f == "tx" || f == "rx") {
            if (!number(v, 0, 0x7FFFFFFFFFFFFFFFll, n)) return "bad " + f + " " + v;
            if (f == "tx") {
                t.txBytes = uint64_t(n);
            } else {
                t.rxBytes[0] = uint64_t(n);
                t.rxBytes[1] = t.rxBytes[2] = t.rxBytes[3] = 0;
            }
        } else {
            return "unknown field " + f;
        }
    }
    return "";
}

// The station leaves every BSS, associated or waiting to join again.
void forget(wlsim::State &s, const Mac &mac) {
    for (auto &b : s.bsses)
        for (auto *list : {&b.stations, &b.dropped})
            for (size_t k = 0; k < list->size(); ++k)
                if ((*list)[k].mac == mac) list->erase(list->begin() + long(k--));
}

int usage() {
    std::fprintf(stderr, "usage: wlsta add IF MAC [FIELD VALUE]... | set MAC FIELD VALUE... | del MAC | list | dropped\n");
    return 2;
}

}  // namespace

int main(int argc, char **argv) {
    std::vector<std::string> w(argv + 1, argv + argc);
    if (w.empty()) return usage();
    std::string joined = "wlsta";
    for (const auto &a : w) joined += " " + a;
    const std::string cmd = w[0];
    std::string err, out;
    int rc = 0;
    if (cmd == "dropped" && w.size() == 1) {
        rc = wlsim::withState([&](wlsim::State &s) {
            for (const auto &b : s.bsses)
                for (const Station &t : b.dropped) out += b.ifname + " " + wlsim::formatMac(t.mac, false) + "\n";
            return 0;
        });
        std::fputs(out.c_str(), stdout);
        return rc;
    }
    if (cmd == "list" && w.size() == 1) {
        rc = wlsim::withState([&](wlsim::State &s) {
            for (const auto &b : s.bsses)
                for (const Station &t : b.stations) {
                    char line[256];
                    std::snprintf(line, sizeof line, "%s %s rssi %d noise %d rate %u secs %u tx %llu rx %llu\n", b.ifname.c_str(),
                                  wlsim::formatMac(t.mac, false).c_str(), t.rssi[0], t.noise[0], t.txRate, t.assocSecs,
                                  (unsigned long long)t.txBytes, (unsigned long long)t.rxBytes[0]);
                    out += line;
                }
            return 0;
        });
        std::fputs(out.c_str(), stdout);
        return rc;
    }
    const size_t macAt = cmd == "add" ? 2 : 1;
    Mac mac;
    if ((cmd != "add" && cmd != "set" && cmd != "del") || w.size() <= macAt || !wlsim::parseMac(w[macAt], mac))
        return usage();
    journal::record(journal::Kind::Note, joined);
    rc = wlsim::withState([&](wlsim::State &s) {
        Station *found = nullptr;
        std::string foundIf;
        for (auto &b : s.bsses)
            for (Station &t : b.stations)
                if (t.mac == mac) {
                    found = &t;
                    foundIf = b.ifname;
                }
        if (cmd == "set") {
            if (!found) {
                err = "not associated";
                return 1;
            }
            Station copy = *found;
            err = setFields(copy, w, 2);
            if (!err.empty()) return 1;
            *found = copy;
            return 0;
        }
        if (cmd == "add") {
            if (!s.radioOf(w[1])) {
                err = w[1] + " is not a BSS of the driver";
                return 1;
            }
            Station t;
            t.mac = mac;
            for (int8_t &c : t.noise) c = -92;
            for (int8_t &c : t.rssi) c = -50;
            t.txRate = 72200;
            t.rxRate = 72200;
            err = setFields(t, w, 3);
            if (!err.empty()) return 1;
            forget(s, mac);
            s.bssCreate(w[1]).stations.push_back(t);
            return 0;
        }
        // del
        if (w.size() != 2) return 2;
        forget(s, mac);
        return 0;
    });
    if (rc == 2) return usage();
    if (rc) std::fprintf(stderr, "wlsta: %s\n", err.c_str());
    return rc;
}
