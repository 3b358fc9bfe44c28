/*
 * Fixes the layout of the 32-bit error codes and of the table of function numbers behind them.
 * shrErrEnter stores a function's number in the cell of its layer and module, and shrErrCode reads
 * that cell later to build a code, so a nested call using the same cell changes what its caller
 * reports. Other tests pass a code on to another layer, use one cell from several threads, and
 * follow a code to its text on the command line.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <thread>

#include "core/shr_err.h"
#include "engine/engine_host.h"
#include "engine/zux.h"

namespace {

uint32_t timeHelper() {
    shrErrEnter(SHR_LAYER_APPLY, SHR_MOD_TIME, 21);
    return shrErrCode(SHR_LAYER_APPLY, SHR_MOD_TIME, 0);
}

uint32_t timeCaller(uint32_t reason) {
    shrErrEnter(SHR_LAYER_APPLY, SHR_MOD_TIME, 17);
    // The helper writes 21 over the 17 just entered, as both use the same layer and module.
    timeHelper();
    return shrErrCode(SHR_LAYER_APPLY, SHR_MOD_TIME, reason);
}

TEST(ShrErr, LayoutOfCodes) {
    // 0xA0C01101 holds the failure flag in the top bit, then layer 2, module 0x0C, function 0x11
    // (17) and reason 0x01. With reason 0 the flag stays clear, as in 0x22200500.
    static_assert(shrErrMake(SHR_LAYER_APPLY, SHR_MOD_TIME, 17, 1) == 0xA0C01101);
    static_assert(shrErrMake(SHR_LAYER_APPLY, SHR_MOD_TIME, 0, 0) == 0x20C00000);
    static_assert(shrErrMake(SHR_LAYER_STORE, SHR_MOD_TIME, 0, 0) == 0x30C00000);
    static_assert(shrErrMake(SHR_LAYER_APPLY, SHR_MOD_SYS, 0, 0) == 0x21300000);
    static_assert(shrErrMake(SHR_LAYER_CLI, SHR_MOD_SYS, 0, 0) == 0x41300000);
    static_assert(shrErrMake(SHR_LAYER_APPLY, SHR_MOD_SSH, 1, 1) == 0xA2200101);
    static_assert(shrErrMake(SHR_LAYER_APPLY, SHR_MOD_SSH, 5, 0) == 0x22200500);
    static_assert(shrErrMake(SHR_LAYER_APPLY, SHR_MOD_USER, 18, 36) == 0xA0901224);
    EXPECT_EQ(shrErrReason(0xA0C01101), 1u);
    EXPECT_EQ(shrErrFuncOf(0xA0C01101), 17u);
    EXPECT_EQ(shrErrModule(0xA0C01101), SHR_MOD_TIME);
    EXPECT_EQ(shrErrLayer(0xA0C01101), SHR_LAYER_APPLY);
}

TEST(ShrErr, SuccessIsReasonZeroOnly) {
    EXPECT_TRUE(shrErrOk(0x20C01500));
    EXPECT_TRUE(shrErrOk(0x80000000));  // flag alone without a reason
    EXPECT_FALSE(shrErrOk(0xA0C01101));
    EXPECT_FALSE(shrErrOk(static_cast<uint32_t>(-1)));
    // A plain -1 reads as reason 0xFF, so it counts as a failure.
    EXPECT_EQ(shrErrReason(static_cast<uint32_t>(-1)), 0xFFu);
}

TEST(ShrErr, CellsSitAtTheirOffsets) {
    shrErrEnter(SHR_LAYER_APPLY, SHR_MOD_TIME, 0x5A);
    shrErrEnter(SHR_LAYER_CLI, SHR_MOD_SYS, 0x1C);
    const auto *bytes = reinterpret_cast<const unsigned char *>(shr_err_fun_id);
    uint32_t v;
    // 8280 is 2 * 3780 + 12 * 60: 3780 bytes for a layer and 60 for a module, with apply as layer
    // 2 and time as module 12.
    std::memcpy(&v, bytes + 8280, 4);
    EXPECT_EQ(v, 0x5Au);
    std::memcpy(&v, bytes + 4 * 3780 + 0x13 * 60, 4);
    EXPECT_EQ(v, 0x1Cu);
    // Another layer has its own cell for the same module, so the 0x5A stays.
    shrErrEnter(SHR_LAYER_STORE, SHR_MOD_TIME, 12);
    EXPECT_EQ(shrErrFunc(SHR_LAYER_APPLY, SHR_MOD_TIME), 0x5Au);
    EXPECT_EQ(shrErrFunc(SHR_LAYER_STORE, SHR_MOD_TIME), 12u);
}

TEST(ShrErr, CodeCarriesTheNumberEnteredLast) {
    uint32_t code = timeCaller(0x21);
    EXPECT_EQ(code, 0xA0C01521u);  // the helper's 21, not the caller's 17
    // Success still carries the function number, 0x15 for 21, but not the flag.
    EXPECT_EQ(timeCaller(0), 0x20C01500u);
}

TEST(ShrErr, PassingOnKeepsTheCalleesReason) {
    shrErrEnter(SHR_LAYER_CLI, SHR_MOD_SYS, 22);
    uint32_t callee = shrErrMake(SHR_LAYER_APPLY, SHR_MOD_SYS, 27, 0x35);
    // Layer, module and function (22, 0x16) come from the caller's side; only the reason 0x35 is
    // kept, and the callee's function 27 is dropped.
    EXPECT_EQ(shrErrPass(SHR_LAYER_CLI, SHR_MOD_SYS, callee), 0xC1301635u);
    EXPECT_EQ(shrErrPass(SHR_LAYER_CLI, SHR_MOD_SYS, 0x21301B00), 0x41301600u);
}

TEST(ShrErr, ConcurrentWritersNeverTearAWord) {
    // A module number no module of the daemon has: threads that earlier tests
    // of the same process left running never write its cell.
    constexpr uint32_t kSpare = SHR_MODULES - 2;
    auto writer = [](uint32_t v) {
        for (int i = 0; i < 20000; ++i) shrErrEnter(SHR_LAYER_APPLY, kSpare, v);
    };
    std::thread a(writer, 10), b(writer, 21);
    for (int i = 0; i < 20000; ++i) {
        uint32_t f = shrErrFunc(SHR_LAYER_APPLY, kSpare);
        // 0 is allowed because the reader may come before the first write; any other value would
        // be a mix of two writes.
        ASSERT_TRUE(f == 0 || f == 10 || f == 21) << f;
    }
    a.join();
    b.join();
}

TEST(ShrErr, CliTextsPerModuleAndReason) {
    EXPECT_STREQ(shrErrText(0xA0C01121), "Month must be 1-12.");
    // The code passed on above still finds its text, because its reason survived the change of
    // layer.
    EXPECT_STREQ(shrErrText(0xC1301635), "Text too long (at most 65 characters).");
    EXPECT_STREQ(shrErrText(0xA0901224), "The user already exists.");
    EXPECT_STREQ(shrErrText(0xA2200182), "The SSH key length is out of range.");
    EXPECT_EQ(shrErrText(0xA0C01177), nullptr);  // reason without a text
    EXPECT_EQ(shrErrText(0x20C01100), nullptr);  // success
    EXPECT_EQ(shrErrText(static_cast<uint32_t>(-1)), nullptr);
}

int failTimeMonth(ZuxEnv *env, ZuxParams *) {
    return zux_cli_error(env, static_cast<int>(0xA0C01121), -1);
}

TEST(ShrErr, RegisteredTextsReachTheErrorPrinter) {
    // Must come before the call, so that zux_cli_error can find the text for the code.
    ASSERT_EQ(shrErrCliTextsRegister(), 0);
    zux_function_register(1, "test_failTimeMonth", failTimeMonth);
    auto r = zux_test_call(ZUX_PROCESS_DAEMON, "test_failTimeMonth");
    EXPECT_EQ(r.rc, -1);
    EXPECT_NE(r.output.find("Month must be 1-12."), std::string::npos) << r.output;
}

}  // namespace
