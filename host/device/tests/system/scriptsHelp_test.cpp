// The README's commands answer --help with their usage and start nothing.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "device/tests/system/sandboxRun.h"

namespace {

// Both environment variables fall back to the current directory, so the test can also be started
// by hand from a folder that holds scripts/ and tools/.
TEST(ScriptsHelp, RunCliAndSandboxPrintTheirUsage) {
    const char *src = std::getenv("AP_SOURCE_DIR");
    const std::string root = src ? src : ".";
    const struct {
        const char *script, *usage;
    } cases[] = {
        {"run", "scripts/run [--device DIR]"},
        {"cli", "scripts/cli [--device DIR] [--wait SECONDS]"},
        {"sandbox", "scripts/sandbox [--device DIR] --exec -- CMD..."},
        {"sta", "scripts/sta [--device DIR] join MAC SSID [FIELD VALUE]..."},
        {"test", "scripts/test -R regex"},
    };
    for (const auto &c : cases) {
        int status = -1;
        // The device folder named here does not exist, so --help has to be answered without a
        // device. The status starts at -1, which cannot pass for the expected 0.
        const std::string out = sandbox_test::runOutput(root + "/scripts/" + c.script + " --help --device /nonexistent", &status);
        EXPECT_EQ(status, 0) << c.script << "\n" << out;
        EXPECT_NE(out.find(c.usage), std::string::npos) << c.script << "\n" << out;
        // A line of the script's own shell code in the output would mean that the help text ran on
        // past the usage.
        EXPECT_EQ(out.find("set -eu"), std::string::npos) << "the usage only\n" << out;
    }
    const char *bin = std::getenv("AP_BINARY_DIR");
    int status = -1;
    const std::string out = sandbox_test::runOutput(std::string(bin ? bin : ".") + "/tools/mkfirmware --help", &status);
    EXPECT_EQ(status, 0) << out;
    EXPECT_NE(out.find("usage: mkfirmware --make-key KEY.pem"), std::string::npos) << out;
}

}  // namespace
