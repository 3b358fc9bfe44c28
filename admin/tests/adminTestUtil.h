// Shared pieces of the administration tests: the engine with the account,
// line and system-management modules registered, and small socket helpers.
#pragma once
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstring>
#include <sstream>
#include <string>
#include <vector>

#include "admin/cfgBackup.h"
#include "admin/httpSession.h"
#include "admin/swCli.h"
#include "admin/swUser.h"
#include "admin/sysManageCli.h"
#include "admin/userFront.h"
#include "core/logCodes.h"
#include "core/shr_err.h"
#include "core/tests/coreTestUtil.h"
#include "engine/cli_server.h"
#include "engine/tests/netClient.h"
#include "pal/syslog.h"
#include "platform/ucSystemDescri.h"

namespace admintest {

class AdminFixture : public coretest::CoreFixture {
protected:
    void SetUp() override {
        coretest::CoreFixture::SetUp();
        coretest::loadProduct(root_, {{"model_name", "AP-TEST"}, {"user_num", "8"}});
        ucSystemDescriInit();
        ucCliInit();
        sysManageCliRegister();
        swCliRegister();
        cfgBackupHttpRegister();
        httpSessionInit();
        httpSession_test::clear();
        swUserInit();
        swUserAddDefaultAccount();
        syslog_test::clear();
    }
    // Lines in configuration mode; true when all succeeded.
    static bool config(const std::vector<std::string> &lines, std::string *out = nullptr) {
        CliTestRun r = cli_test_run(lines, CliMode::Config);
        if (out) *out = r.output;
        return r.failures == 0;
    }
    // The account, enable and password-encryption lines of the running
    // configuration, one per line.
    static std::string producerLines() {
        std::vector<char> buf(kConfigBufSize, '\0');
        ConfigEnv env{};
        env.pConfigData = buf.data();
        ucPreGetConfig(&env);
        CliCoreLock lock(cliCoreBuildMutex());
        cli_build_running_config(&env, 0, ucModuleOutput);
        std::istringstream in(std::string(buf.data(), size_t(env.length)));
        std::string out;
        for (std::string line; std::getline(in, line);) {
            if (!line.empty() && line.back() == '\r') line.pop_back();
            for (const char *head : {"user ", "enable ", "service "})
                if (line.rfind(head, 0) == 0) out += line + "\n";
        }
        return out;
    }
};

// One account of each level, state and stored password form (plain,
// digest, encrypted), as CLI lines.
inline const std::vector<std::string> kAccountKinds = {
    "user name plain privilege admin password 0 plainPw1",
    "user name digest privilege admin secret 0 digestPw1",
    "service password-encryption",
    "user name cipher privilege admin password 0 cipherPw1",
    "no service password-encryption",
    "user name guest privilege guest password 0 guestPw1",
    "user name off privilege admin password 0 offPw1 status disable",
};

inline std::string digestOf(const std::string &pw) {
    char d[41];
    swUserPwdMd5Hex(d, pw.c_str(), pw.size());
    return d;
}

using net_client::connectTo;

// What arrives until `until` shows up (or the peer stops talking); with
// `until` empty, all until the peer stops.
inline std::string readUntil(int fd, const std::string &until, int timeoutMs = 3000) {
    if (until.empty()) return net_client::readAll(fd, timeoutMs);
    std::string out;
    net_client::readUntil(fd, until, out, timeoutMs);
    return out;
}

inline void sendText(int fd, const std::string &s) { net_client::sendAll(fd, s); }

}  // namespace admintest
