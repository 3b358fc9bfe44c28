// Web sessions on a stepped clock: expiry just past the web server's session
// timeout (also after the timeout changed through the web server settings),
// the add, login, logout and delete steps, and a full table that keeps the
// logged-in session.
#include <gtest/gtest.h>

#include <string>

#include "../../core/tests/coreTestUtil.h"
#include "admin/httpSession.h"
#include "admin/swUser.h"
#include "admin/swWebServerCtl.h"
#include "core/events.h"
#include "pal/clock.h"
#include "pal/notify.h"

namespace {

class HttpSessionTest : public coretest::CoreFixture {
protected:
    void SetUp() override {
        CoreFixture::SetUp();
        notify_test::reset();
        web_server_ctl_test::reset();
        httpSessionInit();
        httpSession_test::clear();
        clock_test::freeze(1700000000);
    }
    void TearDown() override {
        clock_test::thaw();
        CoreFixture::TearDown();
    }
    // Idle time passes on the stepped clock.
    static void pass(uint32_t seconds) { clock_test::step(static_cast<int>(seconds)); }
    // A browser that logged in at the current time.
    static void loggedIn(const char *cookie) {
        ASSERT_EQ(httpSessionAdd(cookie), 0);
        ASSERT_EQ(httpSessionLogin(cookie, USER_LEVEL_ADMIN), 0);
    }
    // The session timeout as the web server settings change it (event 38).
    static void timeout(uint32_t minutes) {
        WebServerCtl cfg{};
        ASSERT_EQ(ucWebServerCtlGet(&cfg), 0);
        cfg.sessionTimeout = minutes;
        ASSERT_EQ(swWebServerCtlConfig(nullptr, &cfg, nullptr), 0);
        ucWebServerCtlSet(&cfg);
    }
};

TEST_F(HttpSessionTest, IdleSessionsExpireJustPastTheTimeout) {
    struct Case {
        uint32_t minutes;  // 0: the factory 15
        uint32_t idle;
        uint32_t state;
    };
    const Case cases[] = {
        {0, 900, HTTP_SESSION_IN},       {0, 901, HTTP_SESSION_EXPIRED}, {1, 60, HTTP_SESSION_IN},
        {1, 61, HTTP_SESSION_EXPIRED},   {60, 3600, HTTP_SESSION_IN},     {60, 3601, HTTP_SESSION_EXPIRED},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::to_string(c.minutes) + " min, idle " + std::to_string(c.idle) + " s");
        httpSession_test::clear();
        if (c.minutes) timeout(c.minutes);
        loggedIn("a1");
        pass(c.idle);
        EXPECT_EQ(httpSessionGetState("a1"), c.state);
        // Expired answers 0 from then on, the same as an unknown cookie, and
        // the session has no rights left.
        uint32_t level = 99;
        EXPECT_EQ(httpSessionGetState("a1"), c.state == HTTP_SESSION_EXPIRED ? HTTP_SESSION_OUT : c.state);
        EXPECT_EQ(httpSessionLevel("a1", &level), c.state == HTTP_SESSION_EXPIRED ? -1 : 0);
        web_server_ctl_test::reset();
    }

    // Each query is use; a shorter timeout counts the idle time already past.
    httpSession_test::clear();
    loggedIn("b2");
    for (int i = 0; i < 4; ++i) {
        pass(850);
        ASSERT_EQ(httpSessionGetState("b2"), HTTP_SESSION_IN) << i;
    }
    pass(100);
    timeout(1);
    EXPECT_EQ(httpSessionGetState("b2"), HTTP_SESSION_EXPIRED);
    // A login takes the expired session up again without a new add.
    EXPECT_EQ(httpSessionLogin("b2", USER_LEVEL_ADMIN), 0);
    EXPECT_EQ(httpSessionGetState("b2"), HTTP_SESSION_IN);
}

TEST_F(HttpSessionTest, AddLoginLogoutAndDelete) {
    EXPECT_EQ(httpSessionAdd("c3"), 0);
    EXPECT_EQ(httpSessionAdd("c3"), kHttpSessionKnown);
    EXPECT_EQ(httpSessionGetState("c3"), HTTP_SESSION_ADDED);
    EXPECT_EQ(httpSessionLogin("never", USER_LEVEL_ADMIN), 0);
    EXPECT_EQ(httpSessionGetState("never"), HTTP_SESSION_OUT);
    EXPECT_EQ(httpSessionLogin("c3", USER_LEVEL_GUEST), 0);
    EXPECT_EQ(httpSessionGetState("c3"), HTTP_SESSION_IN);
    uint32_t level = 99;
    EXPECT_EQ(httpSessionLevel("c3", &level), 0);
    EXPECT_EQ(level, uint32_t(USER_LEVEL_GUEST));
    EXPECT_EQ(httpSessionLogout("c3"), 0);
    EXPECT_EQ(httpSessionGetState("c3"), HTTP_SESSION_OUT);
    EXPECT_EQ(httpSessionLevel("c3", &level), -1);
    EXPECT_EQ(httpSessionLogin("c3", USER_LEVEL_ADMIN), 0);
    EXPECT_EQ(httpSessionGetState("c3"), HTTP_SESSION_IN);
    EXPECT_EQ(httpSessionDel("c3"), 0);
    EXPECT_EQ(httpSessionGetState("c3"), HTTP_SESSION_OUT);
    EXPECT_EQ(httpSessionAdd("c3"), 0) << "deleted: new again";
    // No cookie: 1, and 0 for the state.
    EXPECT_EQ(httpSessionAdd(nullptr), 1);
    EXPECT_EQ(httpSessionAdd(""), 1);
    EXPECT_EQ(httpSessionLogin(nullptr, USER_LEVEL_ADMIN), 1);
    EXPECT_EQ(httpSessionGetState(nullptr), HTTP_SESSION_OUT);
}

// Every request without a cookie adds a session: a burst of them replaces
// the sessions that never logged in, not the administrator's.
TEST_F(HttpSessionTest, AFullTableKeepsTheLoggedInSession) {
    loggedIn("admin");
    for (int i = 0; i < 40; ++i) {
        pass(1);
        ASSERT_EQ(httpSessionAdd(("probe" + std::to_string(i)).c_str()), 0);
    }
    EXPECT_EQ(httpSessionGetState("admin"), HTTP_SESSION_IN);
    EXPECT_EQ(httpSessionGetState("probe0"), HTTP_SESSION_OUT) << "the oldest probe was replaced";
    EXPECT_EQ(httpSessionGetState("probe39"), HTTP_SESSION_ADDED);
    // An expired session frees its entry for the next browser.
    pass(901);
    EXPECT_EQ(httpSessionGetState("admin"), HTTP_SESSION_EXPIRED);
    for (int i = 0; i < 15; ++i) httpSessionGetState(("probe" + std::to_string(25 + i)).c_str());
    EXPECT_EQ(httpSessionAdd("next"), 0);
    EXPECT_EQ(httpSessionGetState("next"), HTTP_SESSION_ADDED);
}

// A full table: a newcomer takes the entry of a session that never logged
// in, else the guest's idle longest, never an administrator's (the add is
// refused when every entry is one).
TEST_F(HttpSessionTest, AFullTableEndsNeverLoggedInThenGuestsNeverAnAdministrator) {
    struct Case {
        const char *what;
        int admins, guests, added;  // made in this order, a second apart
        const char *ended;          // null: none
        int addResult;
    };
    const Case cases[] = {
        {"a session that never logged in first", 1, 10, 5, "n0", 0},
        {"then the oldest guest", 1, 15, 0, "g0", 0},
        {"a guest before the administrators", 15, 1, 0, "g0", 0},
        {"never an administrator", 16, 0, 0, nullptr, 1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        httpSession_test::clear();
        auto make = [](const std::string &name, int level) {
            pass(1);
            ASSERT_EQ(httpSessionAdd(name.c_str()), 0);
            if (level >= 0) {
                ASSERT_EQ(httpSessionLogin(name.c_str(), uint32_t(level)), 0);
            }
        };
        // Appended, not "a" + text: GCC 12 at -O3 warns of an overlap there that is none.
        auto cookie = [](const char *kind, int i) { return std::string(kind).append(std::to_string(i)); };
        for (int i = 0; i < c.admins; ++i) make(cookie("a", i), USER_LEVEL_ADMIN);
        for (int i = 0; i < c.guests; ++i) make(cookie("g", i), USER_LEVEL_GUEST);
        for (int i = 0; i < c.added; ++i) make(cookie("n", i), -1);
        pass(1);
        EXPECT_EQ(httpSessionAdd("newcomer"), c.addResult);
        EXPECT_EQ(httpSessionGetState("newcomer"), c.addResult == 0 ? HTTP_SESSION_ADDED : HTTP_SESSION_OUT);
        if (c.ended) {
            EXPECT_EQ(httpSessionGetState(c.ended), HTTP_SESSION_OUT);
        }
        uint32_t level = 99;
        for (int i = 0; i < c.admins; ++i)
            EXPECT_EQ(httpSessionLevel(cookie("a", i).c_str(), &level), 0) << "administrator " << i;
    }
    // Every entry an administrator's (the last case): a guest's login takes
    // none of them; another administrator's takes the place of the one idle
    // longest.
    uint32_t level = 99;
    EXPECT_EQ(httpSessionLogin("guest", USER_LEVEL_GUEST), 0);
    EXPECT_EQ(httpSessionGetState("guest"), HTTP_SESSION_OUT);
    EXPECT_EQ(httpSessionLogin("admin2", USER_LEVEL_ADMIN), 0);
    EXPECT_EQ(httpSessionLevel("admin2", &level), 0);
    EXPECT_EQ(level, uint32_t(USER_LEVEL_ADMIN));
    EXPECT_EQ(httpSessionGetState("a0"), HTTP_SESSION_OUT);
    EXPECT_EQ(httpSessionLevel("a1", &level), 0);
    // An administrator's session past its idle limit is no longer one.
    pass(901);
    EXPECT_EQ(httpSessionAdd("newcomer"), 0);
}

}  // namespace
