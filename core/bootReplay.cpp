#include "core/bootReplay.h"

#include <algorithm>
#include <cstring>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

namespace {

struct Waiting {
    void (*apply)();
    std::string head;  // empty: runs at the next settle point
    bool due = false;  // a settle point passed: runs unless a block of head follows
};

std::mutex g_lock;
bool g_replaying = false;
std::vector<Waiting> g_waiting;

bool l_defer(void (*apply)(), const char *head) {
    if (!apply) return false;
    std::lock_guard<std::mutex> g(g_lock);
    if (!g_replaying) return false;
    auto same = [&](const Waiting &w) { return w.apply == apply; };
    auto at = std::find_if(g_waiting.begin(), g_waiting.end(), same);
    if (at == g_waiting.end())
        g_waiting.push_back({apply, head ? head : "", false});
    else
        at->due = false;
    return true;
}

// True when line begins with the word head.
bool l_begins(const char *line, const std::string &head) {
    const size_t n = head.size();
    return std::strncmp(line, head.c_str(), n) == 0 && (line[n] == '\0' || line[n] == ' ' || line[n] == '\t');
}

// Takes off the list those that run now (keep says which stay), in order;
// they run without the lock, since they take their modules' own.
void l_runAll(std::unique_lock<std::mutex> &g, bool (*keep)(Waiting &, const char *), const char *line) {
    std::vector<void (*)()> now;
    std::vector<Waiting> rest;
    for (Waiting &w : g_waiting) {
        if (keep && keep(w, line))
            rest.push_back(std::move(w));
        else
            now.push_back(w.apply);
    }
    g_waiting = std::move(rest);
    g.unlock();
    for (auto *apply : now) apply();
}

}  // namespace

void bootReplayBegin() {
    std::lock_guard<std::mutex> g(g_lock);
    g_replaying = true;
}

bool bootReplayDefer(void (*apply)()) { return l_defer(apply, nullptr); }

bool bootReplayDeferBlocks(void (*apply)(), const char *head) { return l_defer(apply, head); }

void bootReplaySettle() {
    std::unique_lock<std::mutex> g(g_lock);
    // A block's apply already due saw an empty block follow its own.
    l_runAll(
        g,
        [](Waiting &w, const char *) {
            if (w.head.empty() || w.due) return false;
            w.due = true;
            return true;
        },
        nullptr);
}

void bootReplayLine(const char *line) {
    if (!line) return;
    std::unique_lock<std::mutex> g(g_lock);
    l_runAll(
        g,
        [](Waiting &w, const char *text) {
            if (!w.due) return true;
            if (!l_begins(text, w.head)) return false;
            w.due = false;
            return true;
        },
        line);
}

void bootReplayDone() {
    std::unique_lock<std::mutex> g(g_lock);
    g_replaying = false;
    l_runAll(g, nullptr, nullptr);
}
