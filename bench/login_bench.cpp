// One login check per stored password form: the CLI's check of a typed
// password (digest, encrypted, plain) and the web's check of what the login
// page sends. Target: well under 5 ms each on the host (they are microseconds).
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "admin/swCli.h"
#include "admin/swUser.h"
#include "admin/userFront.h"
#include "pal/crypto.h"
#include "pal/product.h"

namespace {

// Times one login check for three accounts whose passwords are stored as a digest, encrypted and
// plain, through the CLI's check and through the web's. setUp loads the product settings,
// initialises the CLI and user modules and adds the accounts, once per process, and both
// benchmarks call it first. The benchmark argument, 0 to 2, picks the same entry in kNames and
// kTyped, so the two tables must stay in step with each other and with the accounts added here.
void setUp() {
    static bool done = false;
    if (done) return;
    done = true;
    product::load(std::string(AP_BENCH_SOURCE_DIR) + "/host/pal/product.default.conf");
    ucCliInit();
    ucUserInit();
    auto add = [](const char *name, const char *pw, uint32_t type, bool encrypt) {
        UserAccount a{};
        std::snprintf(a.name, sizeof a.name, "%s", name);
        a.level = USER_LEVEL_ADMIN;
        // The digest type is tested first, so encrypt matters only for the other types.
        if (type == USER_PWD_CIPHER) {
            swUserPwdMd5Hex(a.password, pw, std::strlen(pw));
        } else if (encrypt) {
            uint8_t out[64];
            int n = 0;
            swAesEncrypt(pw, int(std::strlen(pw)), out, &n);
            // Ciphertext is raw bytes that may include zeros, so it is copied by length and the
            // length is kept in cipherLen.
            std::memcpy(a.password, out, size_t(n));
            a.cipherLen = n;
            a.encrypted = 1;
        } else {
            std::snprintf(a.password, sizeof a.password, "%s", pw);
        }
        a.pwdType = type;
        swUserAdd(&a);
    };
    add("digest", "digestPw1", USER_PWD_CIPHER, false);
    // This account and the next share USER_PWD_SIMPLE; the encrypted flag and cipherLen tell the
    // stored forms apart.
    add("cipher", "cipherPw1", USER_PWD_SIMPLE, true);
    add("plain", "plainPw1", USER_PWD_SIMPLE, false);
}

const char *const kNames[] = {"digest", "cipher", "plain"};
const char *const kTyped[] = {"digestPw1", "cipherPw1", "plainPw1"};

void BM_CliLogin(benchmark::State &state) {
    setUp();
    LoginAuthStruct a{};
    std::snprintf(a.name, sizeof a.name, "%s", kNames[state.range(0)]);
    std::snprintf(a.password, sizeof a.password, "%s", kTyped[state.range(0)]);
    a.kind = 1;
    a.lineNumber = 1;
    ZuxParamsHolder p;
    // Filled once before the loop, so the timing covers the check alone.
    zux_param_set_mem(p, "authstruct", &a, sizeof a);
    for (auto _ : state) benchmark::DoNotOptimize(swLoginAuthentication(nullptr, p));
    state.SetLabel(kNames[state.range(0)]);
}
BENCHMARK(BM_CliLogin)->DenseRange(0, 2)->ArgName("form");

void BM_WebLogin(benchmark::State &state) {
    setUp();
    char digest[41];
    swUserPwdMd5Hex(digest, "digestPw1", 9);
    // Form 0 sends the hex digest of the nine-character password, computed as in setUp; forms 1
    // and 2 send the typed text.
    const std::string sent = state.range(0) == 0 ? digest : kTyped[state.range(0)];
    uint32_t level = 0;
    for (auto _ : state) benchmark::DoNotOptimize(swUserCheckUserInfo(kNames[state.range(0)], sent.c_str(), &level));
    state.SetLabel(kNames[state.range(0)]);
}
BENCHMARK(BM_WebLogin)->DenseRange(0, 2)->ArgName("form");

}  // namespace
