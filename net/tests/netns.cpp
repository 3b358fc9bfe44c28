/*
 * Moves the calling test process into network, IPC and mount namespaces of its own and runs shell
 * lines there. The setup runs on the first enter() and its result is kept: empty text for success,
 * otherwise the reason a test gives for skipping. sh() and out() start child processes, which
 * inherit the namespaces and the changed PATH, so clean() has to follow a successful enter() to
 * see only the private links.
 */
#include "netns.h"

#include <cstdio>
#include <cstdlib>
#include <sched.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

namespace netns {

std::string toolsDir() {
    const char *b = getenv("AP_BINARY_DIR");
    return std::string(b ? b : ".") + "/tools";
}

static std::string l_enter() {
    if (geteuid() != 0) return "needs root for network namespaces";
    if (unshare(CLONE_NEWNET | CLONE_NEWIPC | CLONE_NEWNS) != 0) return "unshare failed: namespaces not available";
    // Must come before the mounts below: with shared propagation they would also appear outside
    // this namespace.
    if (mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) return "cannot make mounts private";
    if (mount("tmpfs", "/tmp", "tmpfs", 0, "mode=1777") != 0) return "cannot mount a private /tmp";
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

std::string enter() {
    // The static runs the setup once per process, and a failure is kept as well.
    static std::string why = l_enter();
    return why;
}

void clean() {
    sh("for l in $(ls /sys/class/net); do [ $l = lo ] || ip link del $l 2>/dev/null; done; true");
}

// Gives the exit status, or -1 when the shell was ended by a signal or could not be started.
int sh(const std::string &line) {
    int rc = system(line.c_str());
    return WIFEXITED(rc) ? WEXITSTATUS(rc) : -1;
}

std::string out(const std::string &line) {
    std::string r;
    FILE *p = popen(line.c_str(), "r");
    if (!p) return r;
    char buf[512];
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, p)) > 0) r.append(buf, n);
    pclose(p);
    return r;
}

}  // namespace netns
