// The device's reboot. In the device sandbox the whole device starts again
// on its folder: pid 1 of the sandbox ends the daemon and reports a reboot.
// Anywhere else it refuses: the host is never rebooted.
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>

int main() {
    const char *s = getenv("AP_SANDBOX");
    if (!s || strcmp(s, "1") != 0) {
        std::fprintf(stderr, "reboot: not in the device sandbox; nothing done\n");
        return 1;
    }
    if (kill(1, SIGUSR1) != 0) {
        std::perror("reboot");
        return 1;
    }
    return 0;
}
