// LED requests and their front ends, the reboot and GPIO requests, and the
// management address of the web reset reply.
#include <gtest/gtest.h>

#include <sched.h>
#include <sys/mount.h>

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <functional>
#include <mutex>
#include <thread>

#include "core/cli_core.h"
#include "core/events.h"
#include "device/journal.h"
#include "device/runner.h"
#include "engine/engine_host.h"
#include "pal/clock.h"
#include "pal/notify.h"
#include "pal/qnmsg.h"
#include "platform/swLed.h"
#include "platform/swSysReset.h"

namespace {

// A queued message seen as six 32-bit words. Word 0 tells the kinds apart, 1 for a reboot and 2
// for a GPIO request. In an LED message word 1 is the state and word 2 holds the colour as text.
struct Sent {
    uint32_t w[6];
};
std::vector<Sent> sent() {
    std::vector<Sent> out;
    for (auto &m : qnmsg_test::sent()) {
        Sent s{};
        // Copies 24 bytes whatever the message, so payloads must be at least that long. Copying
        // also avoids reading words from an unaligned buffer.
        std::memcpy(s.w, m.payload.data(), sizeof s.w);
        out.push_back(s);
    }
    return out;
}

class LedReset : public ::testing::Test {
protected:
    // The resets come before the two init calls, so the front ends and event handlers those calls
    // set up are still there when the test runs.
    void SetUp() override {
        zux_test_reset();
        notify_test::reset();
        // Reboot requests reach a handler that does nothing, so a test can send one and carry on.
        qnmsg_test::onReboot([] {});
        qnmsg_test::clear();
        swLed_test::reset();
        swLedInit();
        swSysResetInit();
    }
    void TearDown() override { qnmsg_test::onReboot(nullptr); }
    // Calls a front end by name with integer parameters only. A key left out of the list is absent
    // from the request, which differs from sending it as 0.
    ZuxCallResult call(const char *name, std::initializer_list<std::pair<const char *, int>> ints = {}) {
        ZuxParamsHolder p;
        for (auto &[k, v] : ints) zux_param_set_int(p, k, v);
        return zux_test_call(2, name, p);
    }
};

TEST_F(LedReset, GreenSettingFromEachFrontEndAndItsLine) {
    ZuxCallResult r = call("zux_HttpLedGreenSet", {{"enable", 2}});
    EXPECT_EQ(r.rc, ZUX_HTTP_REPLY_DONE);
    // The reply can name only on and off, so 2 is reported as "error", yet the LED request still
    // goes out as lit.
    EXPECT_NE(r.output.find("\"enable\":\t\"error\""), std::string::npos) << r.output;
    ASSERT_EQ(sent().size(), 1u);
    EXPECT_EQ(sent()[0].w[1], 1u) << "any non-zero value lights the LED";
    // Three letters and their terminator fill the four bytes of word 2, so it can be read as a C
    // string.
    EXPECT_EQ(std::string(reinterpret_cast<const char *>(&sent()[0].w[2])), "gre");
    EXPECT_EQ(sent()[0].w[3], 2u);
    EXPECT_EQ(call("zux_CliLedConfig_set", {{"config_type", 1}}).output, "") << "not 0: no line";

    EXPECT_EQ(call("zux_CliLedGreenSet", {{"enable", 0}}).rc, 0);
    EXPECT_EQ(sent().back().w[1], 0u);
    // The configuration line appears only when the setting is 0. Config type 2 is refused with -1.
    r = call("zux_CliLedConfig_set", {{"config_type", 1}});
    EXPECT_EQ(r.rc, 0);
    EXPECT_NE(r.output.find("no led-on"), std::string::npos);
    EXPECT_EQ(call("zux_CliLedConfig_set", {{"config_type", 2}}).rc, -1);
    // The value was set through the CLI and is read through HTTP: the front ends share one
    // setting.
    EXPECT_NE(call("zux_HttpLedGreenGet").output.find("\"enable\":\t\"off\""), std::string::npos);

    const size_t before = sent().size();
    EXPECT_EQ(call("zux_velacsLedGreenSet").rc, 0);
    EXPECT_EQ(sent().size(), before) << "no \"enable\": nothing sent";
    EXPECT_EQ(call("zux_velacsLedGreenSet", {{"enable", 1}}).rc, 0);
    EXPECT_NE(call("zux_HttpLedGreenGet").output.find("\"enable\":\t\"on\""), std::string::npos);
}

// Start-up waits, a second at a time, for the GPIO daemon's ready file, then
// flashes the green LED and, two seconds on, shows the green setting without
// holding start-up up for it.
TEST_F(LedReset, StartupWaitsForTheGpioDaemonThenFlashesAndShowsTheSetting) {
    // The ready file is the device's /tmp/gpio_ready.lock: a /tmp of the test's
    // own, gone when it ends, so later tests of the process see their folders.
    struct OwnTmp {
        // The chain stops at the first failure. The mount tree is made private before tmpfs goes
        // over /tmp, so the new mount does not spread to the rest of the system.
        bool made = unshare(CLONE_NEWNS) == 0 && mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0 &&
                    mount("tmpfs", "/tmp", "tmpfs", 0, nullptr) == 0;
        ~OwnTmp() {
            // A lazy unmount succeeds even if something still has a file open there.
            if (made) umount2("/tmp", MNT_DETACH);
        }
    } tmp;
    if (!tmp.made) GTEST_SKIP() << "needs a mount namespace of its own (root)";
    // Set to off so that the later setting message differs from the flash and the two can be told
    // apart.
    EXPECT_EQ(call("zux_CliLedGreenSet", {{"enable", 0}}).rc, 0);
    qnmsg_test::clear();
    std::mutex m;
    std::condition_variable cv;
    bool released = false;
    std::vector<unsigned> sleeps;
    // The setting's two-second wait is held until the test has looked at
    // start-up, so a fast thread cannot run ahead of that look.
    clock_test::setSleepHook([&](unsigned seconds) {
        // The hook runs on the start-up path and on the thread that shows the setting, so the lock
        // covers both the list and the flag.
        std::unique_lock<std::mutex> g(m);
        if (seconds == 2) cv.wait(g, [&] { return released; });
        // Appended after the wait, so the 2 cannot show up in the list before the test releases
        // it.
        sleeps.push_back(seconds);
        // The file appears during the third sleep, so the next look finds it and start-up ends
        // after exactly three one-second waits.
        if (sleeps.size() == 3) std::fclose(std::fopen("/tmp/gpio_ready.lock", "w"));  // the daemon is up
        return true;
    });
    swLedStartupWait();
    {
        std::lock_guard<std::mutex> g(m);
        EXPECT_EQ(sleeps, (std::vector<unsigned>{1, 1, 1})) << "back from start-up before the setting is shown";
        EXPECT_EQ(sent().size(), 1u) << "only the flash so far";
        // Changed under the lock the waiting thread uses, so that thread cannot miss the wake-up
        // between testing the flag and going to sleep.
        released = true;
    }
    cv.notify_all();
    ASSERT_GE(sent().size(), 1u);
    EXPECT_EQ(std::string(reinterpret_cast<const char *>(&sent()[0].w[2])), "gre");
    EXPECT_EQ(sent()[0].w[1], uint32_t(LED_FLASH));
    // The setting comes from another thread, so its message is polled for, up to 200 times 10 ms,
    // about two seconds.
    for (int i = 0; i < 200 && sent().size() < 2; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    // The hook refers to local variables of this test and must be gone before they are.
    clock_test::setSleepHook(nullptr);
    ASSERT_EQ(sent().size(), 2u);
    EXPECT_EQ(sent()[1].w[1], uint32_t(LED_OFF)) << "the setting, off";
    EXPECT_EQ(sent()[1].w[3], 2u);
    std::lock_guard<std::mutex> g(m);
    EXPECT_EQ(sleeps, (std::vector<unsigned>{1, 1, 1, 2}));
}

TEST_F(LedReset, RebootAndGpioRequests) {
    call("zux_cli_gpioConfig", {{"led_green_pin", 12}});
    ASSERT_EQ(sent().size(), 1u);
    const Sent g = sent()[0];
    EXPECT_EQ(g.w[0], 2u);
    // Pins not named in the request travel as -1, and the green pin has the second of the five
    // places. The words are unsigned, hence the cast.
    EXPECT_EQ(static_cast<int32_t>(g.w[1]), -1);
    EXPECT_EQ(static_cast<int32_t>(g.w[2]), 12);
    EXPECT_EQ(static_cast<int32_t>(g.w[3]), -1);
    EXPECT_EQ(static_cast<int32_t>(g.w[4]), -1);
    EXPECT_EQ(static_cast<int32_t>(g.w[5]), -1);

    ZuxCallResult r = call("zux_http_rebootSys");
    EXPECT_EQ(r.rc, 0);
    EXPECT_NE(r.output.find("\"process\":\t\"reboot\""), std::string::npos) << r.output;
    EXPECT_EQ(sent().back().w[0], 1u);
    EXPECT_EQ(qnmsg_test::sent().back().header[1], 9);
    EXPECT_EQ(qnmsg_test::sent().back().header[4], 1);
}

// A factory reset, from the controller or by event 37: the LEDs' signal,
// the saved configuration and the controller's state removed, then the
// reboot request; the controller's reboot sends only the request.
TEST_F(LedReset, ControllerResetAndRebootAndEvent37) {
    // Removal commands are noted in the journal for comparison, so the test does not delete real
    // files.
    runner_test::setDryRun(true);
    clock_test::setSleepHook([](unsigned) { return true; });
    const std::string marker = cli_core_path::marker();
    // The address file sits beside the marker: everything up to and including the last slash is
    // kept, so a marker "/a/b" would give "/a/controller_ip".
    const std::vector<std::string> removals = {"rm -f " + cli_core_path::config(), "rm -rf " + marker + " 2>/dev/null",
                                               "rm -rf " + marker.substr(0, marker.rfind('/') + 1) + "controller_ip 2>/dev/null"};
    struct Case {
        const char *what;
        std::function<void()> run;
        bool reset;
    } cases[] = {
        {"controller reset", [&] { EXPECT_EQ(call("zux_velacs_resetSys").rc, 0); }, true},
        {"event 37", [] { notify_call(NOTIFY_SYS_RESET, nullptr, 0); }, true},
        {"controller reboot", [&] { EXPECT_EQ(call("zux_velacs_rebootSys").rc, 0); }, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // Journal and queue are emptied for each case, because the checks compare complete lists.
        journal::clear();
        qnmsg_test::clear();
        c.run();
        EXPECT_EQ(journal::texts(journal::Kind::Command), c.reset ? removals : std::vector<std::string>{});
        std::vector<std::string> colours;
        // Word 0 is looked at first because word 2 of a reboot message is no colour text.
        for (const Sent &m : sent())
            colours.push_back(m.w[0] == 1 ? "reboot" : std::string(reinterpret_cast<const char *>(&m.w[2])));
        // The order matters as much as the content: seven LED messages come first and the reboot
        // request is last. A plain reboot sends no LED message.
        const std::vector<std::string> want =
            c.reset ? std::vector<std::string>{"gre", "red", "red", "gre", "gre", "yel", "yel", "reboot"}
                    : std::vector<std::string>{"reboot"};
        EXPECT_EQ(colours, want);
    }
    clock_test::setSleepHook(nullptr);
    runner_test::setDryRun(false);
}

TEST_F(LedReset, ManagementAddressFollowsEvent46) {
    EXPECT_STREQ(swSysGetDefaultIp(), "192.168.0.254");
    // The event carries the address as one number with the first octet in the top byte, so 192 is
    // shifted by 24 and the final 1 stays in the low byte.
    uint32_t a = 192u << 24 | 168u << 16 | 0u << 8 | 1u;
    notify_call(NOTIFY_MGMT_IP_CHANGE, &a, sizeof a);
    EXPECT_STREQ(swSysGetDefaultIp(), "192.168.0.1");
    a = 10u << 24 | 1;
    notify_call(NOTIFY_MGMT_IP_CHANGE, &a, sizeof a);
    EXPECT_STREQ(swSysGetDefaultIp(), "10.0.0.1");
    // Puts back the address the first check expects, since the value is kept outside the fixture
    // and would carry over to later tests.
    a = 192u << 24 | 168u << 16 | 254;
    notify_call(NOTIFY_MGMT_IP_CHANGE, &a, sizeof a);
}

}  // namespace
