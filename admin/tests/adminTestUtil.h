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

inline int connectTo(int port) {
    int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(static_cast<uint16_t>(port));
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::connect(fd, reinterpret_cast<sockaddr *>(&a), sizeof a) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

// What arrives until `until` shows up (or the peer stops talking).
inline std::string readUntil(int fd, const std::string &until, int timeoutMs = 3000) {
    std::string out;
    char buf[4096];
    while (until.empty() || out.find(until) == std::string::npos) {
        pollfd p{fd, POLLIN, 0};
        if (::poll(&p, 1, timeoutMs) <= 0) break;
        ssize_t n = ::recv(fd, buf, sizeof buf, 0);
        if (n <= 0) break;
        out.append(buf, size_t(n));
    }
    return out;
}

inline void sendText(int fd, const std::string &s) { ::send(fd, s.data(), s.size(), MSG_NOSIGNAL); }

}  // namespace admintest
