// The clock seam inside the device sandbox: setting the device's clock never
// moves the host's, even as root. Needs root or user namespaces.
#include "pal/clock.h"

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <gtest/gtest.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

namespace {

constexpr time_t k2014 = 1388534400;  // 2014-01-01 00:00:00 UTC

// Run inside the sandbox by the test below (this same executable): sets the
// clock through the seam, prints the result, the seam's and the kernel's time.
const int clockProbe = [] {
    if (!getenv("AP_CLOCK_PROBE")) return 0;
    timespec t{k2014, 0};
    int rc = plat_clock_settime(&t);
    timespec seam, kernel;
    plat_clock_gettime(&seam);
    clock_gettime(CLOCK_REALTIME, &kernel);
    std::printf("%d %lld %lld\n", rc, static_cast<long long>(seam.tv_sec),
                static_cast<long long>(kernel.tv_sec));
    std::fflush(stdout);
    _exit(0);
}();

std::string runOut(const std::string &cmd, int &status) {
    std::string out;
    FILE *p = popen(cmd.c_str(), "r");
    if (!p) return out;
    char buf[512];
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
    int raw = pclose(p);
    status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
    return out;
}

TEST(SandboxClock, SettingTheDeviceClockLeavesTheHostClock) {
    const char *src = getenv("AP_SOURCE_DIR");
    const char *bin = getenv("AP_BINARY_DIR");
    ASSERT_TRUE(src && bin);
    std::string sandbox = std::string(src) + "/scripts/sandbox --build " + bin;
    int status = -1;
    std::string why = runOut(sandbox + " --check", status);
    if (status != 0) GTEST_SKIP() << "no device sandbox here: " << why;

    char exe[PATH_MAX] = {};
    ASSERT_GT(readlink("/proc/self/exe", exe, sizeof exe - 1), 0);
    char tmpl[] = "/tmp/apclock-XXXXXX";
    std::string dir = mkdtemp(tmpl);
    time_t before = time(nullptr);
    std::string out = runOut(sandbox + " --device " + dir + "/dev -- env AP_CLOCK_PROBE=1 " + exe, status);
    time_t after = time(nullptr);
    std::system(("rm -rf " + dir).c_str());
    ASSERT_EQ(status, 0) << out;

    int rc = -1;
    long long seam = 0, kernel = 0;
    ASSERT_EQ(std::sscanf(out.c_str(), "%d %lld %lld", &rc, &seam, &kernel), 3) << out;
    EXPECT_EQ(rc, 0);
    EXPECT_GE(seam, k2014);
    EXPECT_LE(seam, k2014 + 5);
    EXPECT_GE(kernel, before);  // the kernel clock inside went on as the host's
    EXPECT_LE(kernel, after);
    EXPECT_GE(after, before);
    EXPECT_LE(after - before, 60);
}

}  // namespace
