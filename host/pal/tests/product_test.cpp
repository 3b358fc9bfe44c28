/*
 * Loads product files and checks the getters, the error texts and the mapping of device CPU
 * numbers to host CPUs. Each file is the default one with some keys changed, dropped or appended,
 * so a case states just its difference. product::load returns an empty string on success and a
 * message on failure. The getters read what was loaded last, so a test loads its own file before
 * it asks for values.
 */
#include <gtest/gtest.h>

#include <sched.h>

#include <cstdlib>
#include <thread>
#include <vector>

#include "pal/product.h"
#include "product_fixture.h"

namespace {

TEST(Product, DefaultFileGivesTheDualBandModel) {
    ASSERT_EQ(product::load(writeProductFile({})), "");
    EXPECT_EQ(getRadioNum2g(), 1);
    EXPECT_EQ(getRadioNum5g(), 1);
    EXPECT_EQ(getRadioNum(), 2);
    EXPECT_EQ(getMssidNumPerRadio(), 2);
    EXPECT_STREQ(getDevModleName(), "AP-2000");
    EXPECT_STREQ(getSysDefaultIp(), "192.168.0.254");
    EXPECT_EQ(getProductId(), 0x20000001u);
    EXPECT_EQ(getCpuCount(), 1);
    EXPECT_STREQ(getDefaultLoginName(), "admin");
    // Starts at -1 so that the check below proves the call wrote the flag as well as returning it.
    int flag = -1;
    EXPECT_EQ(getIncludeSsh(&flag), 1);
    EXPECT_EQ(flag, 1);
    EXPECT_EQ(getMemSize(12, 10), 120u);
    EXPECT_EQ(getMemSize(0x10000, 0x10000), 0u);  // would overflow
}

TEST(Product, ValuesAreTrimmedAndOtherKeysKept) {
    // The appended lines show that comments and blank lines are skipped, and that a key without a
    // getter can still be read by name. An unknown key gives an empty string.
    ASSERT_EQ(product::load(writeProductFile({{"model_name", "  AP-2000 Lab \r"}}, "# comment\n\nfwup_key = abc\n")), "");
    EXPECT_STREQ(getDevModleName(), "AP-2000 Lab");
    EXPECT_EQ(product::value("fwup_key"), "abc");
    EXPECT_EQ(product::value("no_such_key"), "");
}

// The device's CPU numbers count within the CPUs the process was given:
// CPU 0 is the first of them, and numbers past the last wrap round.
TEST(Product, CpuAffinityPicksFromTheInheritedCpus) {
    cpu_set_t given;
    ASSERT_EQ(sched_getaffinity(getpid(), sizeof given, &given), 0);
    std::vector<int> cpus;
    for (int c = 0; c < CPU_SETSIZE; ++c)
        if (CPU_ISSET(c, &given)) cpus.push_back(c);
    ASSERT_FALSE(cpus.empty());
    const int n = int(cpus.size());
    // Covers both ends and the wrap. With 4 CPUs the device numbers are 0, 1, 3, 4 and 9, which
    // land on positions 0, 1, 3, 0 and 1.
    for (int device : {0, 1, n - 1, n, 2 * n + 1}) {
        // Each number is tried on a thread of its own, as the affinity set there ends with the
        // thread and the test's own thread keeps its full set.
        std::thread([&] {
            ASSERT_EQ(setCpuAffinity(device), 0) << device;
            cpu_set_t now;
            ASSERT_EQ(sched_getaffinity(0, sizeof now, &now), 0);
            EXPECT_EQ(CPU_COUNT(&now), 1) << device;
            EXPECT_TRUE(CPU_ISSET(cpus[size_t(device % n)], &now)) << device;
        }).join();
    }
    std::thread([] { EXPECT_EQ(setCpuAffinity(-1), -1); }).join();
}

TEST(Product, ErrorsNameTheFileAndTheKey) {
    // One fault per case: an empty value drops the key, another value spoils it, and extra text is
    // appended. The appended cpu_count collides with the one already in the default file.
    struct Case {
        std::map<std::string, std::string> changes;
        std::string extra, expect;
    } cases[] = {
        {{{"radio_num_5g", ""}}, "", "missing key radio_num_5g"},
        {{{"mssid_per_radio", "two"}}, "", "key mssid_per_radio is not a number"},
        {{{"default_mask", "255.255.255"}}, "", "key default_mask is not a dotted IPv4 address"},
        {{{"aes_key", "1234"}}, "", "key aes_key is not 32 hexadecimal digits"},
        {{{"model_name", " "}}, "", "key model_name is empty"},
        {{}, "just words\n", "malformed line"},
        {{}, "=value\n", "malformed line"},
        {{}, "cpu_count=2\n", "key cpu_count given twice"},
    };
    for (const auto &c : cases) {
        std::string path = writeProductFile(c.changes, c.extra);
        std::string err = product::load(path);
        // Both parts are searched for, so the wording around the path and the reason may change
        // freely.
        EXPECT_NE(err.find(path), std::string::npos) << err;
        EXPECT_NE(err.find(c.expect), std::string::npos) << err;
    }
    std::string err = product::load("/nonexistent/product.conf");
    EXPECT_NE(err.find("/nonexistent/product.conf"), std::string::npos) << err;
}

TEST(ProductDeathTest, FirstUseWithoutAFileEndsTheDaemon) {
    // qemu-user cannot re-exec a device program; ctest runs each test in a
    // process of its own, so a plain fork is safe there.
    GTEST_FLAG_SET(death_test_style, getenv("AP_EMULATOR") ? "fast" : "threadsafe");
    // The block runs in a child process, so its exit does not end the tests. The exit with 0 is
    // reached only if the getter returns, and then the expected status 1 is missed.
    EXPECT_EXIT(
        {
            setenv("AP_PRODUCT_FILE", "/nonexistent/product.conf", 1);
            // A fresh process state: nothing was loaded in the child yet when run as a re-exec.
            getRadioNum();
            std::exit(0);
        },
        ::testing::ExitedWithCode(1), "product file /nonexistent/product.conf");
}

}  // namespace
