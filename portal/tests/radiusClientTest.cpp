// The RADIUS client against a scripted server on the loopback.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "portal/eloop.h"
#include "portal/radiusClient.h"
#include "radiusPeer.h"

namespace {

using radius_peer::Bytes;
using radius_peer::Peer;

// Runs the RADIUS client against a Peer, a UDP socket in the same process, so the test decides
// when each datagram is sent, answered and read. The fixture opens a client on the peer's port;
// request sends one Access-Request and notes the address it came from, and answer sends bytes back
// there and has the client read them. Handlers record into the global g_seen, while the client's
// waiting list and the eloop_test counters show what is still pending. Time is virtual: the
// retransmission tests step the clock and then call radius_cli_retransmit themselves.
const std::string kSecret = "testing123";
const uint8_t kMac[6] = {0x00, 0x11, 0x22, 0x33, 0x44, 0x55};

// Global because handlers are plain functions with no context argument. SetUp clears it for each
// test.
std::vector<std::pair<int, Bytes>> g_seen;  // code, the request's MAC

// Copies the MAC out of the pending request, since that request leaves the waiting list once the
// reply counts as done.
RadiusReplyResult recordDone(RadiusMsg *reply, RadiusMsg *, const uint8_t *, size_t, const RadiusPendingRequest *p) {
    g_seen.emplace_back(reply->hdr->code, Bytes(p->mac, p->mac + 6));
    return RADIUS_REPLY_DONE;
}
// Leaves a -1 entry, so a test can see that it ran and in which place, then lets the reply go on
// to the next handler.
RadiusReplyResult ignoring(RadiusMsg *, RadiusMsg *, const uint8_t *, size_t, const RadiusPendingRequest *) {
    g_seen.emplace_back(-1, Bytes());
    return RADIUS_REPLY_IGNORED;
}

// server_ points into secret_ and set_ points at server_, and an open client reads the server
// through them. These members must therefore stay in place while client_ is open, and a change to
// server_ reaches the client later.
class RadiusClientTest : public ::testing::Test {
protected:
    void SetUp() override {
        g_seen.clear();
        eloop_test::reset();
        eloop_test::useVirtualClock(true);
        // The address is in network byte order but the port is in host order, as Peer::port
        // returns it.
        server_ = {{htonl(INADDR_LOOPBACK)}, AF_INET, peer_.port(), reinterpret_cast<uint8_t *>(secret_.data()),
                   secret_.size()};
        set_ = {&server_, 1, &server_, 0};
        client_ = radius_cli_open(&set_);
        ASSERT_TRUE(client_);
        ASSERT_EQ(radius_cli_register_handler(client_, recordDone), 0);
    }
    void TearDown() override {
        // Whatever a test does, client_ must be an open client by now. Closing it has to take its
        // readers and timeouts out of the event loop, which the two counts confirm.
        radius_cli_close(client_);
        EXPECT_EQ(eloop_test::readerCount(), 0u);
        EXPECT_EQ(eloop_test::timeoutCount(), 0u);
        eloop_test::useVirtualClock(false);
    }
    // Sends one request for the MAC; returns it as the server saw it.
    Bytes request(const uint8_t *mac = kMac) {
        RadiusMsg *m = radius_msg_create(RADIUS_CODE_ACCESS_REQUEST, radius_cli_next_id(client_));
        radius_msg_set_req_auth(m, mac, 6);
        radius_msg_add_attr(m, RADIUS_ATTR_USER_NAME, "alice", 5);
        EXPECT_GT(radius_cli_send(client_, m, mac), 0);
        auto got = peer_.receive();
        EXPECT_EQ(got.size(), 1u);
        // Replies must go to the port the client sent from, which is known only once a datagram
        // has arrived.
        if (!got.empty()) from_ = got[0].from;
        return got.empty() ? Bytes() : got[0].data;
    }
    void answer(const Bytes &b) {
        peer_.send(b, from_);
        // Gives the datagram time to cross the loopback, because the client is told to read
        // directly and not by the event loop.
        usleep(20000);
        radius_cli_receive(client_);
    }
    Peer peer_;
    std::string secret_ = kSecret;
    RadiusServer server_{};
    RadiusServerSet set_{};
    RadiusClient *client_ = nullptr;
    sockaddr_in from_{};
};

TEST_F(RadiusClientTest, IdentifiersWrapAndReuseDropsTheOldRequest) {
    Bytes first = request();
    // Byte 1 of a RADIUS packet is the identifier; a new client starts at 0.
    EXPECT_EQ(first[1], 0);
    EXPECT_EQ(client_->numWaiting, 1);
    // Takes 1 to 255 without sending, so the request with identifier 0 stays the only one waiting.
    for (int i = 1; i < 256; ++i) EXPECT_EQ(radius_cli_next_id(client_), i);
    EXPECT_EQ(client_->numWaiting, 1);
    EXPECT_EQ(radius_cli_next_id(client_), 0);  // wraps, and id 0 is still waiting
    EXPECT_EQ(client_->numWaiting, 0);
    EXPECT_EQ(client_->waiting, nullptr);
}

// What the scripted server sends back, and whether the client counts it.
TEST_F(RadiusClientTest, ScriptedRepliesAreMatchedAndChecked) {
    // make builds the server's datagram from the request the peer received. counted says whether
    // the handler should see it and the request be finished.
    struct Case {
        const char *what;
        Bytes (*make)(const Bytes &req);
        bool counted;
    };
    const Case cases[] = {
        {"Access-Accept", [](const Bytes &r) { return radius_peer::reply(r, 2, kSecret); }, true},
        {"Access-Reject with attributes",
         [](const Bytes &r) { return radius_peer::reply(r, 3, kSecret, {18, 6, 'n', 'o', 'p', 'e'}); }, true},
        {"signed with another secret", [](const Bytes &r) { return radius_peer::reply(r, 2, "testing124"); }, false},
        {"another identifier",
         [](const Bytes &r) {
             Bytes q = r;
             // The reply is signed correctly for the changed identifier, so only the failed match
             // with a waiting request can refuse it.
             q[1] ^= 0x40;
             return radius_peer::reply(q, 2, kSecret);
         },
         false},
        {"signed over another request authenticator",
         [](const Bytes &r) {
             Bytes q = r;
             // Byte 10 lies inside the authenticator, bytes 4 to 19, so the identifier still
             // matches and only the signature is wrong.
             q[10] ^= 1;
             return radius_peer::reply(q, 2, kSecret);
         },
         false},
        {"4 trailing bytes",
         [](const Bytes &r) {
             Bytes b = radius_peer::reply(r, 2, kSecret);
             // Added after signing and not counted in the length field, so these bytes lie outside
             // the message and do not spoil the signature.
             b.insert(b.end(), {9, 9, 9, 9});
             return b;
         },
         true},
        {"attribute length 0", [](const Bytes &r) { return radius_peer::reply(r, 2, kSecret, {18, 0, 'x', 'x'}); }, false},
        {"attribute length 1", [](const Bytes &r) { return radius_peer::reply(r, 2, kSecret, {18, 1, 'x', 'x'}); }, false},
        {"attribute overruns",
         [](const Bytes &r) { return radius_peer::reply(r, 2, kSecret, {18, 6, 'x', 'x'}); }, false},
        {"length field beyond the datagram",
         [](const Bytes &r) {
             Bytes b = radius_peer::reply(r, 2, kSecret);
             // The field now says 24 while the datagram has 20 bytes.
             b[3] += 4;
             return b;
         },
         false},
        {"19 bytes", [](const Bytes &r) { return Bytes(r.begin(), r.begin() + 19); }, false},
    };
    for (const Case &c : cases) {
        g_seen.clear();
        Bytes req = request();
        ASSERT_FALSE(req.empty());
        // The client may print about a reply; the text is caught and dropped here because these
        // cases judge only the handler and the waiting count.
        testing::internal::CaptureStdout();
        answer(c.make(req));
        testing::internal::GetCapturedStdout();
        EXPECT_EQ(g_seen.size(), c.counted ? 1u : 0u) << c.what;
        EXPECT_EQ(client_->numWaiting, c.counted ? 0 : 1) << c.what << ": a refused reply keeps the request waiting";
        // Drops the request a refused reply left behind. Without this the next case would start
        // with one waiting and its count would be off.
        radius_cli_flush(client_);
    }
}

TEST_F(RadiusClientTest, OnlyTheServerItselfMayAnswer) {
    Bytes req = request();
    Peer other;
    other.send(radius_peer::reply(req, 2, kSecret), from_);  // right bytes, wrong source port
    usleep(20000);
    radius_cli_receive(client_);
    EXPECT_TRUE(g_seen.empty());
    EXPECT_EQ(client_->numWaiting, 1);
    // The same bytes are accepted from the server's own port, which shows that the source was the
    // sole reason for the refusal.
    answer(radius_peer::reply(req, 2, kSecret));
    EXPECT_EQ(g_seen.size(), 1u);
}

TEST_F(RadiusClientTest, HandlersInOrderUntilOneTakesTheReply) {
    // The fixture has already registered recordDone, and the order of registration is what matters
    // here, so the test starts again with a client that has no handlers.
    radius_cli_close(client_);
    client_ = radius_cli_open(&set_);
    radius_cli_register_handler(client_, ignoring);
    radius_cli_register_handler(client_, recordDone);
    Bytes req = request();
    answer(radius_peer::reply(req, 2, kSecret));
    ASSERT_EQ(g_seen.size(), 2u);
    EXPECT_EQ(g_seen[0].first, -1);
    EXPECT_EQ(g_seen[1].first, 2);
    EXPECT_EQ(g_seen[1].second, Bytes(kMac, kMac + 6));
}

TEST_F(RadiusClientTest, RetransmitsEveryThreeSecondsAndGivesUpAfterTheTenth) {
    Bytes req = request();
    RadiusPendingRequest *p = client_->waiting;
    const long start = radius_cli_now();
    EXPECT_EQ(p->nextTry, start + 3);
    ASSERT_EQ(eloop_test::timeoutCount(), 1u);
    EXPECT_EQ(eloop_test::timeoutAt(0).due.sec, start + 3);
    testing::internal::CaptureStdout();
    // The send inside request was the first attempt, so the loop starts at 2. The return value is
    // 1 at the tenth, yet that attempt still goes out, as the datagram check below requires.
    for (int attempt = 2; attempt <= 10; ++attempt) {
        eloop_test::step(3);
        const int r = radius_cli_retransmit(client_, p, radius_cli_now());
        EXPECT_EQ(r, attempt == 10 ? 1 : 0) << attempt;
        auto got = peer_.receive();
        ASSERT_EQ(got.size(), 1u) << attempt;
        EXPECT_EQ(got[0].data, req) << "the same bytes each time";
        EXPECT_EQ(p->nextTry, radius_cli_now() + 3);
    }
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "Removing un-ACKed RADIUS message due to too many failed retransmit attempts\n");
    // Retransmitting reports the give-up but leaves the request in the list; removing it is the
    // caller's part, and p must not be used afterwards.
    radius_cli_remove_request(client_, p);
    EXPECT_EQ(client_->numWaiting, 0);
    EXPECT_EQ(eloop_test::timeoutCount(), 0u);
    // A reply after the give-up matches nothing and counts for nothing.
    testing::internal::CaptureStdout();
    answer(radius_peer::reply(req, 2, kSecret));
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    EXPECT_TRUE(g_seen.empty());
}

TEST_F(RadiusClientTest, TheThirtyFirstRequestPushesOutTheOldest) {
    testing::internal::CaptureStdout();
    for (int i = 0; i < 31; ++i) request();
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "Removing the oldest un-ACKed RADIUS packet due to retransmit list limits.\n");
    EXPECT_EQ(client_->numWaiting, 30);
    int n = 0;
    // The 31 requests carry identifiers 0 to 30. The oldest is 0, so 1 to 30 must remain.
    for (RadiusPendingRequest *p = client_->waiting; p; p = p->next, ++n) EXPECT_NE(p->msg->hdr->identifier, 0);
    EXPECT_EQ(n, 30);
}

TEST_F(RadiusClientTest, ReconfigureKeepsAnIdenticalServerAndReplacesAnother) {
    request();
    std::string same = kSecret;
    RadiusServer copy = server_;
    // The same secret at another address: the servers must be compared by the content of the
    // secret, not by its pointer.
    copy.secret = reinterpret_cast<uint8_t *>(same.data());
    RadiusServerSet previous{&copy, 1, &copy, 0};
    RadiusClient *kept = radius_cli_reconfigure(client_, &previous, &set_);
    EXPECT_EQ(kept, client_);
    // Keeping the client still drops its pending requests, while its handlers stay registered.
    EXPECT_EQ(kept->numWaiting, 0);
    EXPECT_EQ(kept->handlers.size(), 1u);

    copy.port = uint16_t(server_.port + 1);
    RadiusClient *fresh = radius_cli_reconfigure(client_, &previous, &set_);
    ASSERT_TRUE(fresh);
    EXPECT_TRUE(fresh->handlers.empty());
    EXPECT_EQ(eloop_test::readerCount(), 1u);
    // The single reader left shows that the old client was closed, so client_ must move to the new
    // one before TearDown closes it.
    client_ = fresh;
}

TEST_F(RadiusClientTest, SendingUnconnectedReopensTheSocketAndKeepsTheNewRequest) {
    radius_cli_close(client_);
    server_.family = AF_INET6;  // the connect at open fails
    testing::internal::CaptureStderr();
    client_ = radius_cli_open(&set_);
    ASSERT_TRUE(client_);
    EXPECT_EQ(client_->connSock, -1);
    radius_cli_register_handler(client_, recordDone);
    const int oldSock = client_->sock;
    // The client reads the server through set_, so restoring the family lets the connect succeed
    // when the send reopens the socket.
    server_.family = AF_INET;
    RadiusMsg *m = radius_msg_create(1, radius_cli_next_id(client_));
    radius_msg_set_req_auth(m, kMac, 6);
    // The send itself fails, but the request is queued all the same and the socket is replaced, as
    // the checks below show.
    EXPECT_LT(radius_cli_send(client_, m, kMac), 0);
    EXPECT_NE(testing::internal::GetCapturedStderr().find("send[RADIUS]"), std::string::npos);
    EXPECT_GE(client_->connSock, 0);
    EXPECT_EQ(eloop_test::readerCount(), 1u);
    // The event loop must watch the new socket; a reader left on the old one would miss the
    // replies.
    EXPECT_EQ(eloop_test::readerAt(0).sock, client_->sock);
    (void)oldSock;
    EXPECT_EQ(client_->numWaiting, 1);
    // The request goes out on the new socket at its retransmission.
    eloop_test::step(3);
    EXPECT_EQ(radius_cli_retransmit(client_, client_->waiting, radius_cli_now()), 0);
    auto got = peer_.receive();
    ASSERT_EQ(got.size(), 1u);
    // This request did not go through request(), so the client's new address has to be noted here
    // before answering.
    from_ = got[0].from;
    answer(radius_peer::reply(got[0].data, 2, kSecret));
    EXPECT_EQ(g_seen.size(), 1u);
}

}  // namespace
