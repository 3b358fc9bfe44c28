/*
 * Forwards memory and uptime queries to sysinfo(2), or to a replacement function that a test has
 * installed.
 */
#include "pal/sysinfo.h"

#include <memory>
#include <mutex>

namespace {
std::mutex g_lock;
std::shared_ptr<const std::function<int(struct sysinfo *)>> g_fn;
}  // namespace

int plat_sysinfo(struct sysinfo *info) {
    std::shared_ptr<const std::function<int(struct sysinfo *)>> fn;
    {
        std::lock_guard<std::mutex> g(g_lock);
        // The copied pointer keeps the function alive while it runs unlocked, so it may itself
        // call set.
        fn = g_fn;
    }
    return fn ? (*fn)(info) : sysinfo(info);
}

namespace sysinfo_test {
void set(std::function<int(struct sysinfo *)> fn) {
    std::lock_guard<std::mutex> g(g_lock);
    g_fn = fn ? std::make_shared<const std::function<int(struct sysinfo *)>>(std::move(fn)) : nullptr;
}
}  // namespace sysinfo_test
