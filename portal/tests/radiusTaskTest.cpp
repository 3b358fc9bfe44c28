// The RADIUS task with a scripted server: the queue, the Access-Request it
// builds, outcomes read per MAC, retransmission under virtual time.
#include <gtest/gtest.h>

#include <string>

#include "portal/radiusClient.h"
#include "radiusPeer.h"
#include "radiusTaskFixture.h"

namespace {

using radius_fixture::login;
using radius_fixture::outcome;
using radius_fixture::tick;
using radius_peer::Bytes;
using radius_peer::Peer;

// The device is configured with this secret and the peer signs its replies and unhides the
// password with it, so both ends must use the same constant.
const std::string kSecret = "s3cret-of-the-test";

struct Mac {
    uint8_t b[6];
};
// Puts n into the last two octets, high byte first: mac(300) is 02:00:00:00:01:2c. Different
// numbers up to 65535 give different clients, so rows of one test do not collide.
Mac mac(int n) { return {{0x02, 0x00, 0x00, 0x00, uint8_t(n >> 8), uint8_t(n)}}; }

class RadiusTask : public ::testing::Test {
protected:
    void SetUp() override {
        RADIUS_TASK_OR_SKIP();
        radius_fixture::useServer("127.0.0.1", peer_.port(), kSecret.c_str());
    }
    // The one request the server got since the last call.
    Bytes received() {
        auto got = peer_.receive(1000);
        // EXPECT rather than ASSERT, because a fatal gtest assertion returns without a value and
        // cannot stand in a function that returns Bytes. An empty result is therefore handled
        // separately.
        EXPECT_EQ(got.size(), 1u);
        if (got.empty()) return {};
        // Kept for answer(), which sends to the latest sender; received() has to run before the
        // first answer().
        from_ = got.back().from;
        return got.back().data;
    }
    // The reply is built from the given request, so passing an older request yields a correctly
    // signed answer to that older one. The tests use this to send late answers.
    void answer(const Bytes &req, uint8_t code) { peer_.send(radius_peer::reply(req, code, kSecret), from_); }
    Peer peer_;
    sockaddr_in from_{};
};

TEST_F(RadiusTask, QueueIsPrivateAndALeftOverIsReplaced) {
    const int leftOver = radius_fixture::start().leftOverQueue;
    ASSERT_GE(leftOver, 0);
    msqid_ds ds{};
    // IPC_STAT fails on an id that no longer exists, which is how the removal shows.
    EXPECT_NE(msgctl(leftOver, IPC_STAT, &ds), 0) << "the old queue is removed";
    ASSERT_EQ(msgctl(radius_test::queueId(), IPC_STAT, &ds), 0);
    // No permission bit is set for owner, group or others. Reading the queue's state in spite of
    // that takes CAP_IPC_OWNER, so the test process needs that privilege too.
    EXPECT_EQ(ds.msg_perm.mode & 0777, 0u);
    EXPECT_EQ(ds.msg_perm.__key, RADIUS_QUEUE_KEY);
}

TEST_F(RadiusTask, AccessRequestCarriesTheFourAttributesInOrder) {
    const Mac m = {{0x00, 0x11, 0x22, 0x33, 0x44, 0x5a}};
    // Exactly 32 characters, so that the 36 sent with the tail must lose the last four and nothing
    // else.
    const std::string user32(32, 'u');
    login(m.b, (user32 + "tail").c_str(), "arctangent");
    Bytes req = received();
    ASSERT_GE(req.size(), 20u);
    EXPECT_EQ(req[0], RADIUS_CODE_ACCESS_REQUEST);
    auto attrs = radius_peer::attributes(req);
    ASSERT_EQ(attrs.size(), 4u);
    EXPECT_EQ(attrs[0].first, 1);
    EXPECT_EQ(std::string(attrs[0].second.begin(), attrs[0].second.end()), user32) << "cut to its 32-byte field";
    EXPECT_EQ(attrs[1].first, 2);
    // The password is hidden with the secret and the 16-byte request authenticator, which starts
    // at octet 4 of the packet.
    EXPECT_EQ(radius_peer::unhide(attrs[1].second, kSecret, req.data() + 4), "arctangent");
    EXPECT_EQ(attrs[2].first, 31);
    EXPECT_EQ(std::string(attrs[2].second.begin(), attrs[2].second.end()), "00-11-22-33-44-5A");
    EXPECT_EQ(attrs[3], (std::pair<int, Bytes>{61, Bytes{0, 0, 0, 19}}));
    // The length field is big-endian and covers the whole packet: 20 for the header, 34 for the
    // name, 18 for the password padded to 16, 19 for the MAC text and 6 for the last attribute
    // make 97.
    EXPECT_EQ(req.size(), size_t(req[2] << 8 | req[3]));
    answer(req, RADIUS_CODE_ACCESS_ACCEPT);
    EXPECT_EQ(outcome(m.b), RADIUS_RESULT_ACCEPT);
}

TEST_F(RadiusTask, OutcomesReadOncePerMac) {
    struct Case {
        uint8_t code;
        int expected;
    };
    int n = 100;
    // A challenge is neither accept nor reject, so its row stays pending and can be read again,
    // while the two finished outcomes are handed out once.
    for (Case c : {Case{RADIUS_CODE_ACCESS_ACCEPT, RADIUS_RESULT_ACCEPT}, {RADIUS_CODE_ACCESS_REJECT, RADIUS_RESULT_REJECT},
                   {RADIUS_CODE_ACCESS_CHALLENGE, RADIUS_RESULT_PENDING}}) {
        const Mac m = mac(++n);
        login(m.b, "alice", "pw");
        int result = 1;
        ASSERT_EQ(radius_api_get_access_result(m.b, &result), 0);
        EXPECT_EQ(result, RADIUS_RESULT_PENDING) << "pending until the reply is read";
        answer(received(), c.code);
        EXPECT_EQ(outcome(m.b), c.expected) << int(c.code);
        EXPECT_EQ(radius_api_get_access_result(m.b, &result), c.expected == RADIUS_RESULT_PENDING ? 0 : -1)
            << "a finished row is gone once read";
    }
}

TEST_F(RadiusTask, SilentServerGetsTenSendsThreeSecondsApartThenTimeout) {
    const Mac m = mac(200);
    login(m.b, "alice", "pw");
    std::vector<int> sentAt;
    Bytes first = received();
    sentAt.push_back(0);
    for (int s = 1; s <= 40; ++s) {
        tick();
        // The longer wait falls on every third second, where a resend is due; the other seconds
        // get a short look that would still catch one sent early.
        for (auto &d : peer_.receive(s % 3 == 0 ? 100 : 5)) {
            // A resend repeats the packet byte for byte, identifier and authenticator included, so
            // an answer to any of the sends fits the one request.
            EXPECT_EQ(d.data, first);
            sentAt.push_back(s);
        }
    }
    // Ten sends, the last at 27 s; running on to 40 s shows that no eleventh follows.
    EXPECT_EQ(sentAt, (std::vector<int>{0, 3, 6, 9, 12, 15, 18, 21, 24, 27}));
    int result = 0;
    ASSERT_EQ(radius_api_get_access_result(m.b, &result), 0);
    EXPECT_EQ(result, RADIUS_RESULT_TIMEOUT);
    // A reply to the given-up request does not count.
    login(m.b, "alice", "pw");
    Bytes second = received();
    answer(first, RADIUS_CODE_ACCESS_ACCEPT);
    EXPECT_EQ(outcome(m.b, 2), RADIUS_RESULT_PENDING);
    // The real answer must still be taken after the stale one was ignored, and it is a reject so
    // that the two cannot be confused.
    answer(second, RADIUS_CODE_ACCESS_REJECT);
    EXPECT_EQ(outcome(m.b), RADIUS_RESULT_REJECT);
}

TEST_F(RadiusTask, ASecondLoginOfTheSameMacCountsAlone) {
    const Mac m = mac(300);
    login(m.b, "alice", "wrong");
    Bytes first = received();
    login(m.b, "alice", "right");
    Bytes second = received();
    EXPECT_EQ(radius_test::queryCount() >= 1, true);
    // The old attempt gets an accept and the new one a reject, so mixing them up would show as a
    // login with the wrong password.
    answer(first, RADIUS_CODE_ACCESS_ACCEPT);  // the first attempt's answer comes late
    EXPECT_EQ(outcome(m.b, 2), RADIUS_RESULT_PENDING);
    answer(second, RADIUS_CODE_ACCESS_REJECT);
    EXPECT_EQ(outcome(m.b), RADIUS_RESULT_REJECT);
}

TEST_F(RadiusTask, IdenticalServerChangeKeepsTheClientAndDropsWaitingRequests) {
    const Mac m = mac(400);
    login(m.b, "alice", "pw");
    // Taking the request off the socket first makes sure the task has sent it before the waiting
    // count is read.
    received();
    RadiusClient *before = radius_test::client();
    ASSERT_EQ(before->numWaiting, 1);
    radius_fixture::useServer("127.0.0.1", peer_.port(), kSecret.c_str());
    // The same address, port and secret keep the same object, yet its waiting request is dropped:
    // numWaiting goes from 1 to 0.
    EXPECT_EQ(radius_test::client(), before);
    EXPECT_EQ(radius_test::handlerCount(), 1u);
    EXPECT_EQ(before->numWaiting, 0);
    // Another port: a new client, still with one reply handler.
    Peer other;
    radius_fixture::useServer("127.0.0.1", other.port(), "short");
    EXPECT_EQ(radius_test::handlerCount(), 1u);
    // Five letters, so the terminating zero is not counted as part of the secret.
    EXPECT_EQ(radius_test::client()->servers->authServer->secretLen, 5u);
    login(m.b, "alice", "pw");
    EXPECT_EQ(other.receive(1000).size(), 1u);
}

TEST_F(RadiusTask, AbandonedRowsMakeRoomForTheThirtyFirstClient) {
    // Thirty clients whose answers nobody reads (they gave up polling).
    for (int i = 0; i < RADIUS_QUERY_MAX; ++i) {
        const Mac m = mac(1000 + i);
        login(m.b, "alice", "pw");
        answer(received(), RADIUS_CODE_ACCESS_REJECT);
        // Real time for the reply to cross the socket; tick() moves just the virtual clock. The
        // rows end up one tick apart, which makes the first one the oldest.
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        tick();
    }
    EXPECT_EQ(radius_test::queryCount(), RADIUS_QUERY_MAX);
    const Mac late = mac(2000);
    login(late.b, "alice", "pw");
    int result = 0;
    ASSERT_EQ(radius_api_get_access_result(late.b, &result), 0) << "the 31st client has a row";
    EXPECT_EQ(result, RADIUS_RESULT_PENDING);
    const Mac first = mac(1000);
    EXPECT_NE(radius_api_get_access_result(first.b, &result), 0) << "the oldest abandoned row made room";
    answer(received(), RADIUS_CODE_ACCESS_ACCEPT);
    EXPECT_EQ(outcome(late.b), RADIUS_RESULT_ACCEPT);
    // Left alone, finished rows go after a minute.
    tick(RADIUS_QUERY_LIFETIME + 1);
    EXPECT_EQ(radius_test::queryCount(), 0);
}

}  // namespace

namespace {

TEST_F(RadiusTask, EveryStoreOfARadiusConfigurationTellsTheTask) {
    PortalEntry e{};
    ucGetPortalEntry(&e);
    ASSERT_EQ(e.authType, PORTAL_AUTH_RADIUS);
    int before = radius_test::handledCount();
    std::strcpy(e.title, "Welcome");
    ASSERT_EQ(ucSetPortalEntry(&e), 0);
    EXPECT_TRUE(radius_fixture::waitHandled(before + 1)) << "a title change notifies again";
    e.radiusPort = 0;  // repaired to no authentication: nothing to tell
    ASSERT_EQ(ucSetPortalEntry(&e), 0);
    // Something that must not happen cannot be waited for, so the task gets 100 ms in which a
    // notification would have been counted.
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_EQ(radius_test::handledCount(), before + 1);
}

}  // namespace
