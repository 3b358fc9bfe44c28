/*
 * Turns an LED request into a line of text, journals it and rewrites the state file with one line
 * per colour. The file is the only store: each request reads it back, changes its own LED and
 * writes all three. g_lock covers that cycle within this process.
 */
#include "device/ledd.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <mutex>
#include <sstream>

#include "device/journal.h"

namespace {

std::mutex g_lock;

// Only the device's own /tmp (the sandbox) gets the file unless a test names one.
std::string statePath() {
    const char *p = std::getenv("AP_LED_STATE");
    if (p && *p) return p;
    return std::getenv("AP_SANDBOX") ? "/tmp/led_state" : "";
}

uint32_t word(const uint8_t *p) {
    uint32_t v;
    std::memcpy(&v, p, sizeof v);
    return v;
}

}  // namespace

int ledd_request(const uint8_t *payload, size_t length) {
    // The payload is a zero word, the state word, three colour letters at byte 8 and the mode word
    // at byte 12, in host byte order.
    if (!payload || length < 16 || word(payload) != 0) return -1;
    const uint32_t state = word(payload + 4), mode = word(payload + 12);
    char colour[4] = {};
    std::memcpy(colour, payload + 8, 3);
    if (std::strcmp(colour, "gre") && std::strcmp(colour, "yel") && std::strcmp(colour, "red")) return -1;
    std::string text = state == 0 ? "off" : state == 1 ? "on" : state == 2 ? "flash " + std::to_string(mode) : "state " + std::to_string(state);
    journal::recordf(journal::Kind::Note, "led %s %s", colour, text.c_str());
    std::lock_guard<std::mutex> g(g_lock);
    std::map<std::string, std::string> leds = {{"gre", "off"}, {"yel", "off"}, {"red", "off"}};
    std::istringstream in(ledd_state());
    // For "yel flash 3", name takes "yel" and the rest of the line, less its leading blank, gives
    // "flash 3".
    for (std::string name, value; in >> name && std::getline(in, value);) leds[name] = value.substr(value.find_first_not_of(' '));
    leds[colour] = text;
    // Without a state file the request still succeeds, having been journaled.
    if (statePath().empty()) return 0;
    std::ofstream out(statePath(), std::ios::trunc);
    for (const char *n : {"gre", "yel", "red"}) out << n << " " << leds[n] << "\n";
    return 0;
}

std::string ledd_state() {
    if (statePath().empty()) return "";
    std::ifstream in(statePath());
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}
