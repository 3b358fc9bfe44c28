// Test processes that touch the kernel run in namespaces of their own: a new
// network, IPC and mount namespace with a private /tmp.
#pragma once
#include <string>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <utility>
#include <vector>
#include <cstdlib>
#include <sched.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "pal/conv.h"
#include "pal/product.h"
#include "platform/swSys.h"

namespace netns {

// Directory of the build's stand-in tools. enter() puts the test process once
// into its namespaces (empty, or the reason to skip); clean() deletes every
// link but lo; sh()/out() run a shell line there; product() loads the default
// product file with keys replaced or added ("port_number=2\nmac=02:...").
inline std::string toolsDir() {
    const char *b = getenv("AP_BINARY_DIR");
    return std::string(b ? b : ".") + "/tools";
}

// A private /tmp. A checkout or build that itself lives under /tmp stays
// visible at its path: bound back in from a handle taken before the mount.
inline int mountPrivateTmp() {
    std::vector<std::pair<std::string, int>> keep;
    for (const char *var : {"AP_SOURCE_DIR", "AP_BINARY_DIR"}) {
        const char *d = getenv(var);
        if (d && std::strncmp(d, "/tmp/", 5) == 0) keep.emplace_back(d, open(d, O_PATH | O_DIRECTORY | O_CLOEXEC));
    }
    if (mount("tmpfs", "/tmp", "tmpfs", 0, "mode=1777") != 0) return -1;
    for (auto &[dir, fd] : keep) {
        if (fd < 0) continue;
        std::error_code ec;
        std::filesystem::create_directories(dir, ec);
        mount(("/proc/self/fd/" + std::to_string(fd)).c_str(), dir.c_str(), nullptr, MS_BIND | MS_REC, nullptr);
        close(fd);
    }
    return 0;
}

inline std::string l_enter() {
    if (geteuid() != 0) return "needs root for network namespaces";
    if (unshare(CLONE_NEWNET | CLONE_NEWIPC | CLONE_NEWNS) != 0) return "unshare failed: namespaces not available";
    if (mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) return "cannot make mounts private";
    if (mountPrivateTmp() != 0) return "cannot mount a private /tmp";
    // "ip netns add" keeps its names under /run: a private one.
    if (mount("tmpfs", "/run", "tmpfs", 0, "mode=755") != 0) return "cannot mount a private /run";
    // sysfs shows the namespace of whoever mounted it: mount our own.
    if (mount("sysfs", "/sys", "sysfs", 0, nullptr) != 0) return "cannot mount sysfs";
    // /sbin/udhcpc is the project's client wrapper inside the test's mounts.
    std::string tools = toolsDir();
    if (access((tools + "/udhcpc").c_str(), X_OK) == 0) {
        mkdir("/tmp/.sbin", 0755);
        mkdir("/tmp/.sbin/u", 0755);
        mkdir("/tmp/.sbin/w", 0755);
        symlink((tools + "/udhcpc").c_str(), "/tmp/.sbin/u/udhcpc");
        mount("overlay", "/usr/sbin", "overlay", 0, "lowerdir=/usr/sbin,upperdir=/tmp/.sbin/u,workdir=/tmp/.sbin/w");
    }
    std::string path = tools + ":" + (getenv("PATH") ? getenv("PATH") : "/usr/sbin:/usr/bin:/sbin:/bin");
    setenv("PATH", path.c_str(), 1);
    setenv("AP_VLAN_DEVICE", "macvlan", 1);
    if (system("ip link set lo up") != 0) return "ip link set lo up failed";
    return "";
}

inline std::string enter() {
    static std::string why = l_enter();
    return why;
}

inline std::string product(const std::string &overrides) {
    std::map<std::string, std::string> over;
    std::istringstream os(overrides);
    for (std::string l; std::getline(os, l);)
        if (l.find('=') != std::string::npos) over[l.substr(0, l.find('='))] = l.substr(l.find('=') + 1);
    const char *src = getenv("AP_SOURCE_DIR");
    std::ifstream in(std::string(src ? src : ".") + "/host/pal/product.default.conf");
    std::string text;
    for (std::string l; std::getline(in, l);) {
        std::string key = l.substr(0, l.find('='));
        if (over.count(key)) continue;
        text += l + "\n";
    }
    for (auto &[k, v] : over) text += k + "=" + v + "\n";
    char path[] = "/tmp/product.XXXXXX";
    int fd = mkstemp(path);
    if (fd < 0) return "mkstemp failed";
    if (write(fd, text.data(), text.size()) != static_cast<ssize_t>(text.size())) return "write failed";
    close(fd);
    std::string err = product::load(path);
    unlink(path);
    if (!err.empty()) return err;
    // The system name and the device MAC follow the product, as at start-up.
    ucSystemDescriInit();
    uint8_t mac[6] = {};
    if (!product::value("mac").empty() && str2ether(product::value("mac").c_str(), mac) != 0) return "bad mac";
    swSys_test::setDefaultMac(mac);
    return err;
}

inline int sh(const std::string &line) {
    int rc = system(line.c_str());
    return WIFEXITED(rc) ? WEXITSTATUS(rc) : -1;
}

inline std::string out(const std::string &line) {
    std::string r;
    FILE *p = popen(line.c_str(), "r");
    if (!p) return r;
    char buf[512];
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, p)) > 0) r.append(buf, n);
    pclose(p);
    return r;
}

inline void clean() {
    sh("for l in $(ls /sys/class/net); do [ $l = lo ] || ip link del $l 2>/dev/null; done; true");
}

}  // namespace netns

#define NETNS_OR_SKIP()                                      \
    do {                                                     \
        std::string why_ = netns::enter();                   \
        if (!why_.empty()) GTEST_SKIP() << why_;             \
    } while (0)
