// A test that cannot run here skips and says why. In CI ($CI=true) the
// runner is meant to have what the tests need, so there the same skip is a
// failure: a test must not pass by not running. Under an emulator of the
// device ($AP_EMULATOR) the missing piece is the emulator's, and it skips.
#pragma once
#include <cstdlib>
#include <cstring>

#include <gtest/gtest.h>

namespace test_env {

inline bool skipFails() {
    const char *ci = getenv("CI");
    return ci && strcmp(ci, "true") == 0 && !getenv("AP_EMULATOR");
}

}  // namespace test_env

// As GTEST_SKIP(), streamed the reason: AP_SKIP_OR_FAIL_IN_CI() << "why".
#define AP_SKIP_OR_FAIL_IN_CI()                                                                          \
    return ::testing::internal::AssertHelper(test_env::skipFails() ? ::testing::TestPartResult::kFatalFailure \
                                                                   : ::testing::TestPartResult::kSkip,     \
                                             __FILE__, __LINE__,                                          \
                                             test_env::skipFails() ? "cannot run under CI=true" : "skipped") = \
        ::testing::Message()
