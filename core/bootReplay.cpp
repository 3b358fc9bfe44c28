#include "core/bootReplay.h"

#include <algorithm>
#include <mutex>
#include <utility>
#include <vector>

namespace {

std::mutex g_lock;
bool g_replaying = false;
std::vector<void (*)()> g_waiting;

// The applies asked for so far, taken off the list; they run without the
// lock, since they take their modules' own.
void l_run(std::vector<void (*)()> applies) {
    for (auto *apply : applies) apply();
}

}  // namespace

void bootReplayBegin() {
    std::lock_guard<std::mutex> g(g_lock);
    g_replaying = true;
}

bool bootReplayDefer(void (*apply)()) {
    if (!apply) return false;
    std::lock_guard<std::mutex> g(g_lock);
    if (!g_replaying) return false;
    if (std::find(g_waiting.begin(), g_waiting.end(), apply) == g_waiting.end()) g_waiting.push_back(apply);
    return true;
}

void bootReplaySettle() {
    std::unique_lock<std::mutex> g(g_lock);
    auto now = std::exchange(g_waiting, {});
    g.unlock();
    l_run(std::move(now));
}

void bootReplayDone() {
    std::unique_lock<std::mutex> g(g_lock);
    g_replaying = false;
    auto now = std::exchange(g_waiting, {});
    g.unlock();
    l_run(std::move(now));
}
