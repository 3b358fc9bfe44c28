/*
 * Sends messages through qnmsg_send and checks the recorded copy, the journal text and the
 * handling of a reboot request. The fixture installs a hook that counts reboots, because without
 * one such a request ends the process. The death test removes the hook and checks that exit in a
 * child process.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>

#include "device/journal.h"
#include "pal/qnmsg.h"

namespace {

int reboots = 0;
void onReboot() {
    ++reboots;
}

// The length is fixed at 132, so the payload must point to at least that many bytes; just the
// pointer is stored here.
QnMsgEnvelope envelope(const void *payload) {
    QnMsgEnvelope e{};
    e.type = 9;
    e.flag = 1;
    e.payload = payload;
    e.length = 132;
    return e;
}

class Qnmsg : public ::testing::Test {
protected:
    void SetUp() override {
        qnmsg_test::clear();
        qnmsg_test::onReboot(onReboot);
        reboots = 0;
        journal::clear();
    }
};

TEST_F(Qnmsg, RecordsACopyOfThePayload) {
    uint8_t led[132] = {};
    led[4] = 1;
    std::memcpy(led + 8, "gre", 4);
    led[12] = 2;
    QnMsgEnvelope e = envelope(led);
    ASSERT_EQ(qnmsg_send(&e), 0);
    led[4] = 0;  // the caller's buffer is gone after the call
    auto sent = qnmsg_test::sent();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].header[1], 9);
    EXPECT_EQ(sent[0].header[4], 1);
    ASSERT_EQ(sent[0].payload.size(), 132u);
    EXPECT_EQ(sent[0].payload[4], 1);
    EXPECT_STREQ(reinterpret_cast<const char *>(&sent[0].payload[8]), "gre");
    EXPECT_EQ(reboots, 0);
    // The text stops after byte 12, the last nonzero one, though the length still says 132.
    EXPECT_EQ(journal::texts(journal::Kind::Message),
              (std::vector<std::string>{"qnmsg type 9 len 132: 000000000100000067726500"
                                        "02"}));
}

TEST_F(Qnmsg, RebootRequestEndsTheDaemonNotTheHost) {
    uint8_t req[132] = {};
    uint32_t reboot = 1;
    // The first four payload bytes decide: 1 calls the hook, while 2 in the same type of message
    // leaves the count at 1.
    std::memcpy(req, &reboot, 4);
    QnMsgEnvelope e = envelope(req);
    EXPECT_EQ(qnmsg_send(&e), 0);
    EXPECT_EQ(reboots, 1);
    uint32_t gpio = 2;
    std::memcpy(req, &gpio, 4);
    EXPECT_EQ(qnmsg_send(&e), 0);
    EXPECT_EQ(reboots, 1);
    EXPECT_EQ(qnmsg_send(nullptr), -1);
}

TEST(QnmsgDeathTest, WithoutAHookTheProcessExitsWithTheRebootStatus) {
    // qemu-user cannot re-exec a device program; ctest runs each test in a
    // process of its own, so a plain fork is safe there.
    GTEST_FLAG_SET(death_test_style, getenv("AP_EMULATOR") ? "fast" : "threadsafe");
    // After the send the child waits for good, so nothing but the exit inside qnmsg_send can give
    // the expected status.
    EXPECT_EXIT(
        {
            qnmsg_test::onReboot(nullptr);
            uint8_t req[132] = {1};
            QnMsgEnvelope e = envelope(req);
            qnmsg_send(&e);
            for (;;) pause();
        },
        ::testing::ExitedWithCode(kRebootExitStatus), "reboot requested");
}

TEST_F(Qnmsg, StartUpIsRecorded) {
    appStartUpRsp("core");
    EXPECT_EQ(qnmsg_test::startUps(), (std::vector<std::string>{"core"}));
}

}  // namespace
