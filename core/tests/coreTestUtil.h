// Shared fixture pieces of the core tests: a product file, a private file
// root, the engine with the core registered as process 2.
#pragma once
#include <gtest/gtest.h>
#include <sched.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>

#include "core/cli_core.h"
#include "core/core.h"
#include "device/journal.h"
#include "device/nvram.h"
#include "engine/engine_host.h"
#include "pal/pal.h"
#include "pal/product.h"

namespace coretest {

// Whether the time task runs: it starts once per process, maybe in an
// earlier test, and then answers every later test's requests.
inline bool timeTaskRuns() {
    for (size_t i = 0; i < pal_test::threadCount(); ++i)
        if (std::string(pal_test::threadAt(i).name) == "sysTimeTask") return true;
    return false;
}

// The whole test process in a network namespace of its own, its loopback
// up, made once: a second one would leave the threads an earlier test
// started (the time task) in the first, apart from a later test's servers.
// False without the right to.
inline bool ownNetwork() {
    static const bool done = unshare(CLONE_NEWNET) == 0 && std::system("ip link set lo up") == 0;
    return done;
}

inline std::string readFile(const std::string &path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

// The lines of the running configuration that `keep` selects, each ended
// by "\n" instead of CR LF.
template <class Keep>
std::string runningLines(Keep keep) {
    std::string buf(kConfigBufSize, '\0');
    ConfigEnv env{};
    env.pConfigData = buf.data();
    EXPECT_EQ(ucPreGetConfig(&env), 0);
    cli_build_running_config(&env, 0, ucModuleOutput);
    const std::string text(env.pConfigData, size_t(env.length));
    std::string out;
    for (size_t pos = 0, end; (end = text.find("\r\n", pos)) != std::string::npos; pos = end + 2) {
        const std::string line = text.substr(pos, end - pos);
        if (keep(line)) out += line + "\n";
    }
    return out;
}

inline void writeFile(const std::string &path, const std::string &data) {
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    std::ofstream(path, std::ios::binary) << data;
}

// The default product with some facts changed.
inline void loadProduct(const std::string &dir, const std::map<std::string, std::string> &changes) {
    const char *src = std::getenv("AP_SOURCE_DIR");
    std::istringstream in(readFile(std::string(src ? src : ".") + "/host/pal/product.default.conf"));
    std::string out, line;
    while (std::getline(in, line)) {
        const auto eq = line.find('=');
        if (eq != std::string::npos && line[0] != '#') {
            auto it = changes.find(line.substr(0, eq));
            if (it != changes.end()) line = it->first + "=" + it->second;
        }
        out += line + "\n";
    }
    const std::string path = dir + "/product.conf";
    writeFile(path, out);
    ASSERT_EQ(product::load(path), "");
}

// Fresh engine, registry, mutexes and file root for each test.
class CoreFixture : public ::testing::Test {
protected:
    void SetUp() override {
        char tmpl[] = "/tmp/corecfgXXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        root_ = tmpl;
        cli_core_test::setPathRoot(root_);
        loadProduct(root_, {{"model_name", "AP-TEST"}, {"radio_num_2g", "1"}, {"radio_num_5g", "1"}});
        nvram_test::useMemoryStore();
        nvram_test::reset();
        journal::clear();
        zux_test_reset();
        do_zux_process_init();
        cli_core_test::dropMutexes();
        cli_core_init();
        cli_core_test::resetRegistry();
    }
    void TearDown() override {
        cli_core_test::resetRegistry();
        cli_core_test::setPathRoot("");
        std::filesystem::remove_all(root_);
    }
    std::string path(const std::string &abs) const { return root_ + abs; }
    std::string root_;
};

}  // namespace coretest
