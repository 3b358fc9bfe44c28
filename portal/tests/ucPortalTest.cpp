// The portal store's configuration record: repair, session length and the
// RADIUS settings handed to the RADIUS task.
#include <gtest/gtest.h>

#include <cstring>

#include "portal/ucPortal.h"

namespace {

class UcPortal : public ::testing::Test {
protected:
    // The store is a process-wide static, so it is set up once and SetUp puts it back to factory
    // values before each test.
    static void SetUpTestSuite() { ASSERT_EQ(ucPortalInit(), 0); }
    void SetUp() override { ucPortal_setFactory(); }
    static PortalEntry stored() {
        PortalEntry e{};
        EXPECT_EQ(ucGetPortalEntry(&e), 0);
        return e;
    }
};

TEST_F(UcPortal, FactoryRecord) {
    PortalEntry e = stored();
    EXPECT_EQ(e.authType, PORTAL_AUTH_NONE);
    EXPECT_EQ(e.timeoutType, PORTAL_TIMEOUT_8H);
    EXPECT_EQ(e.redirect, 0u);
    EXPECT_EQ(e.webType, PORTAL_WEB_LOCAL);
    EXPECT_EQ(ucGetPortalTimeoutSecs(), 28800u);
    EXPECT_EQ(ucGetPortalEntry(nullptr), -1);
    EXPECT_EQ(ucSetPortalEntry(nullptr), -1);
}

TEST_F(UcPortal, RepairMakesEveryRecordComplete) {
    struct Case {
        const char *what;
        void (*edit)(PortalEntry &);
        void (*check)(const PortalEntry &);
    };
    // Each edit starts from the factory record and breaks one rule of lRepairPortalEntry, except
    // the last two, which must come through unchanged.
    const Case cases[] = {
        {"local password empty", [](PortalEntry &e) { e.authType = PORTAL_AUTH_LOCAL; },
         [](const PortalEntry &e) { EXPECT_EQ(e.authType, PORTAL_AUTH_NONE); }},
        {"RADIUS with port 0",
         [](PortalEntry &e) {
             // Server address and secret are given, so the port left at 0 is the only reason for
             // the fallback. That fallback also wipes the external address.
             e.authType = PORTAL_AUTH_RADIUS;
             e.radiusServer = 0x0A000001;
             std::strcpy(e.radiusSecret, "s");
             std::strcpy(e.externalUrl, "http://x/");
         },
         [](const PortalEntry &e) {
             EXPECT_EQ(e.authType, PORTAL_AUTH_NONE);
             EXPECT_STREQ(e.externalUrl, "");
         }},
        {"external page with local password",
         [](PortalEntry &e) {
             // The external address is filled in, so the page falls back to the local one only
             // because the authentication is not RADIUS.
             e.authType = PORTAL_AUTH_LOCAL;
             std::strcpy(e.password, "pw");
             e.webType = PORTAL_WEB_EXTERNAL;
             std::strcpy(e.externalUrl, "http://x/");
         },
         [](const PortalEntry &e) {
             EXPECT_EQ(e.authType, PORTAL_AUTH_LOCAL);
             EXPECT_EQ(e.webType, PORTAL_WEB_LOCAL);
         }},
        {"custom timeout of nothing", [](PortalEntry &e) { e.timeoutType = PORTAL_TIMEOUT_CUSTOM; },
         [](const PortalEntry &e) { EXPECT_EQ(e.timeoutType, PORTAL_TIMEOUT_1H); }},
        {"redirect without address", [](PortalEntry &e) { e.redirect = 1; },
         [](const PortalEntry &e) { EXPECT_EQ(e.redirect, 0u); }},
        {"complete RADIUS with external page",
         [](PortalEntry &e) {
             e.authType = PORTAL_AUTH_RADIUS;
             e.radiusServer = 0x0A000001;
             e.radiusPort = 1812;
             std::strcpy(e.radiusSecret, "s");
             e.webType = PORTAL_WEB_EXTERNAL;
             std::strcpy(e.externalUrl, "http://x/");
         },
         [](const PortalEntry &e) {
             EXPECT_EQ(e.authType, PORTAL_AUTH_RADIUS);
             EXPECT_EQ(e.webType, PORTAL_WEB_EXTERNAL);
         }},
        {"values out of range stored as given", [](PortalEntry &e) { e.authType = 9; e.timeoutType = 0; },
         [](const PortalEntry &e) {
             // The repair compares with particular values only, so unknown types pass through.
             // ucGetPortalTimeoutSecs later reads such a timeout type as one hour.
             EXPECT_EQ(e.authType, 9u);
             EXPECT_EQ(e.timeoutType, 0u);
         }},
    };
    for (const Case &c : cases) {
        // Without this reset, a RADIUS server or address set by one case would still be there to
        // complete the record of the next.
        ucPortal_setFactory();
        PortalEntry e = stored();
        c.edit(e);
        ASSERT_EQ(ucSetPortalEntry(&e), 0) << c.what;
        SCOPED_TRACE(c.what);
        // The check reads the store again instead of looking at e, which ucSetPortalEntry has
        // already repaired in place.
        c.check(stored());
    }
}

TEST_F(UcPortal, SessionLength) {
    struct Case {
        uint32_t type;
        uint16_t days, hours, minutes;
        uint32_t secs;
    };
    // Types 1 to 4 are fixed lengths and 5 is custom: 1 day, 2 hours and 3 minutes give 93780
    // seconds. Custom with all zeros is repaired to one hour when stored, and the unknown type 7
    // reads as one hour. 65535 days come to over 5.6 billion seconds, which is clamped to the
    // 32-bit maximum.
    for (Case c : {Case{1, 0, 0, 0, 3600}, {2, 0, 0, 0, 28800}, {3, 0, 0, 0, 86400}, {4, 0, 0, 0, 604800},
                   {5, 1, 2, 3, 86400 + 7200 + 180}, {5, 0, 0, 0, 3600}, {7, 0, 0, 0, 3600},
                   {5, 65535, 23, 59, 4294967295u}}) {
        // The record still carries the previous round's values, so all four timeout fields are
        // written each time.
        PortalEntry e = stored();
        e.timeoutType = c.type;
        e.timeoutDays = c.days;
        e.timeoutHours = c.hours;
        e.timeoutMinutes = c.minutes;
        ucSetPortalEntry(&e);
        EXPECT_EQ(ucGetPortalTimeoutSecs(), c.secs) << c.type << " " << c.days;
    }
}

TEST_F(UcPortal, RadiusParametersWhateverTheAuthType) {
    PortalEntry e = stored();
    e.radiusServer = 0xC0000201;  // 192.0.2.1
    // Does not fit 16 bits: the getter hands out 70000 - 65536 = 4464, while the stored field
    // keeps the full number.
    e.radiusPort = 70000;
    // Fills all 32 characters the getter copies, which checks that the terminator lands in the
    // 33rd byte of the caller's buffer.
    std::memset(e.radiusSecret, 'k', 32);
    ucSetPortalEntry(&e);  // repaired to no authentication, settings kept
    char server[16];
    uint16_t port = 0;
    char secret[33];
    ASSERT_EQ(portal_api_getRadiusParas(server, &port, secret), 0);
    EXPECT_STREQ(server, "192.0.2.1");
    EXPECT_EQ(port, uint16_t(70000));
    EXPECT_EQ(std::string(secret), std::string(32, 'k'));
    EXPECT_EQ(portal_api_getRadiusParas(nullptr, &port, secret), -1);
}

}  // namespace
