// The RADIUS task against FreeRADIUS, both in a network namespace of the
// test's own: what the server decoded, and the outcomes read back.
#include <gtest/gtest.h>

#include <regex>
#include <string>
#include <vector>

#include "freeradiusServer.h"
#include "radiusTaskFixture.h"

namespace {

using radius_fixture::login;
using radius_fixture::outcome;

// For bob the two == items must match the request before his entry applies, so the server has a
// password for him only from station 00-11-22-33-44-55. The := items set values instead: carol's
// password is right, yet her entry makes the server answer with a challenge.
const char kUsers[] =
    "alice Cleartext-Password := \"arctangent\"\n"
    "bob Calling-Station-Id == \"00-11-22-33-44-55\", NAS-Port-Type == Wireless-802.11, "
    "Cleartext-Password := \"pw1234567890abcd1\"\n"
    "carol Cleartext-Password := \"pw\", Response-Packet-Type := Access-Challenge\n"
    "dave Cleartext-Password := \"0123456789abcdef\"\n"
    "erin Cleartext-Password := \"0123456789abcdef0123456789ABCDEF\"\n"
    "frank Cleartext-Password := \"nothing\"\n";

// The attribute lines of each Access-Request in the server's debug log.
std::vector<std::vector<std::string>> requestsLogged(const std::string &log) {
    std::vector<std::vector<std::string>> out;
    std::istringstream in(log);
    // Only requests sent to port 1812 on the loopback address open a list; other packets in the
    // log, replies included, do not match.
    const std::regex received(R"(^\(\d+\) Received Access-Request Id \d+ from 127\.0\.0\.1:\d+ to 127\.0\.0\.1:1812 length \d+$)");
    const std::regex attr(R"(^\(\d+\)   (\S.*)$)");
    bool inRequest = false;
    for (std::string line; std::getline(in, line);) {
        std::smatch m;
        if (std::regex_match(line, received)) {
            out.emplace_back();
            inRequest = true;
        } else if (inRequest && std::regex_match(line, m, attr)) {
            out.back().push_back(m[1]);
        } else {
            // The first line that is neither a request nor an attribute closes the list, so
            // attributes printed later, such as those of a reply, are not added to the request.
            inRequest = false;
        }
    }
    return out;
}

TEST(RadiusFreeradius, PasswordsDecodedAndOutcomesReadBack) {
    // The namespace is entered before the server and the task start, because processes and threads
    // inherit it from their creator.
    const std::string why = freeradius::enterNamespace();
    if (!why.empty()) GTEST_SKIP() << why;
    freeradius::Server server;
    const std::string err = server.start(kUsers);
    if (err.find("not installed") != std::string::npos) GTEST_SKIP() << err;
    ASSERT_EQ(err, "");
    RADIUS_TASK_OR_SKIP(true);
    radius_fixture::useServer("127.0.0.1", 1812, "testing123");

    struct Case {
        const char *user;
        const char *password;
        uint8_t last;  // of the MAC 00-11-22-33-44-xx
        int expected;
    };
    // RADIUS hides a password in blocks of 16 octets, so the lengths sit around that boundary: 10
    // is padded, 16 fills one block, 17 spills into a second and 32 fills two.
    const Case cases[] = {
        {"alice", "arctangent", 0x01, RADIUS_RESULT_ACCEPT},                 // 10 characters
        {"alice", "arctangenT", 0x02, RADIUS_RESULT_REJECT},
        {"bob", "pw1234567890abcd1", 0x55, RADIUS_RESULT_ACCEPT},            // 17, and the station id checked
        {"bob", "pw1234567890abcd1", 0x56, RADIUS_RESULT_REJECT},
        {"carol", "pw", 0x03, RADIUS_RESULT_PENDING},                        // a challenge is not an answer
        {"dave", "0123456789abcdef", 0x04, RADIUS_RESULT_ACCEPT},            // 16
        {"erin", "0123456789abcdef0123456789ABCDEF", 0x05, RADIUS_RESULT_ACCEPT},  // 32
        {"frank", "", 0x06, RADIUS_RESULT_REJECT},                           // 0
    };
    for (const Case &c : cases) {
        // The last byte differs in every case, so each outcome is looked up under a MAC of its
        // own.
        const uint8_t mac[6] = {0x00, 0x11, 0x22, 0x33, 0x44, c.last};
        login(mac, c.user, c.password);
        EXPECT_EQ(outcome(mac, 4), c.expected) << c.user << " " << c.password;
    }

    const auto logged = requestsLogged(server.log());
    // The loop below pairs request i with case i, which holds only if each login was logged
    // exactly once.
    ASSERT_EQ(logged.size(), std::size(cases)) << server.log().substr(0, 4000);
    for (size_t i = 0; i < logged.size(); ++i) {
        char station[18];
        std::snprintf(station, sizeof station, "00-11-22-33-44-%02X", cases[i].last);
        const std::vector<std::string> want = {
            std::string("User-Name = \"") + cases[i].user + "\"",
            std::string("User-Password = \"") + cases[i].password + "\"",
            std::string("Calling-Station-Id = \"") + station + "\"",
            "NAS-Port-Type = Wireless-802.11",
        };
        // Comparing whole lists also fails on an extra, missing or reordered attribute. The
        // password line matches only if client and server used the same shared secret.
        EXPECT_EQ(logged[i], want) << "request " << i;
    }
}

}  // namespace
