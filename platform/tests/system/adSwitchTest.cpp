/*
 * Drives the switch functions against an et command found on PATH that keeps registers in a state
 * file and logs its calls. A test presets registers, calls a function, and then compares the
 * returned value or the logged command lines, whose numbers are page, register, value for writes,
 * and width in bytes. These files have fixed names under /tmp, so the tests run as root with a
 * private /tmp and are skipped where that cannot be had.
 */
#include <gtest/gtest.h>

#include <sched.h>
#include <sys/mount.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "net/tests/netns.h"
#include "pal/product.h"
#include "platform/adSwitch.h"

namespace {

// /tmp/switch_read is one fixed path: each test process gets its own /tmp.
std::string enterPrivateTmp() {
    if (geteuid() != 0) return "needs root for a private /tmp";
    if (unshare(CLONE_NEWNS) != 0) return "no mount namespace";
    if (mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) return "cannot make mounts private";
    if (netns::mountPrivateTmp() != 0) return "cannot mount a private /tmp";
    const char *b = getenv("AP_BINARY_DIR");
    // The tools folder goes in front, so its et is found before any installed one.
    std::string path = std::string(b ? b : ".") + "/tools:" + getenv("PATH");
    setenv("PATH", path.c_str(), 1);
    return "";
}

// The temporary stream closes at the end of the statement, so the content is complete before the
// tool reads it.
void writeFile(const std::string &path, const std::string &text) { std::ofstream(path) << text; }

// A file that does not exist gives an empty list, so a deleted log simply reads as no commands.
std::vector<std::string> lines(const std::string &path) {
    std::vector<std::string> out;
    std::ifstream in(path);
    for (std::string l; std::getline(in, l);) out.push_back(l);
    return out;
}

class SystemAdSwitch : public testing::Test {
protected:
    void SetUp() override {
        // Static, so the mounts and the PATH change happen once per process, and later tests reuse
        // the recorded outcome.
        static std::string why = enterPrivateTmp();
        if (!why.empty()) GTEST_SKIP() << why;
        setenv("ET_STATE", "/tmp/et_state", 1);
        setenv("ET_LOG", "/tmp/et_log", 1);
        unlink("/tmp/et_state");
        unlink("/tmp/et_log");
        product(2);
    }
    // Copies the default product file with only the port_number line replaced and loads the copy,
    // so a test can switch between one-port and two-port products.
    void product(int ports) {
        const char *src = getenv("AP_SOURCE_DIR");
        std::ifstream in(std::string(src ? src : ".") + "/host/pal/product.default.conf");
        std::string text;
        for (std::string l; std::getline(in, l);)
            text += (l.rfind("port_number=", 0) == 0 ? "port_number=" + std::to_string(ports) : l) + "\n";
        writeFile("/tmp/product.conf", text);
        ASSERT_EQ(product::load("/tmp/product.conf"), "");
    }
    void preset(const std::string &regs) { writeFile("/tmp/et_state", regs); }
    std::vector<std::string> log() { return lines("/tmp/et_log"); }
    // Leaves out the reads that come before a changed register is written back, so list positions
    // count writes only.
    std::vector<std::string> writes() {
        std::vector<std::string> w;
        for (auto &l : log())
            if (l.rfind("et robowr", 0) == 0) w.push_back(l);
        return w;
    }
};

TEST_F(SystemAdSwitch, PortModeRewritesOnlySpeedDuplexBits) {
    struct {
        int port, mode;
        // The mode owns the bits in 0x3140. With all 16 bits set, mode 1 clears exactly those:
        // 65535 - 12608 = 52927. Mode 5 starts from 0 and sets 0x0140, which is 320.
        const char *reg;
        const char *write;
    } cases[] = {
        {1, 4, "reg 17 0 4416\n", "et robowr 17 0 8448 2"},   // 0x1140 -> 0x2100
        {0, 0, "reg 16 0 8448\n", "et robowr 16 0 4096 2"},   // 0x2100 -> 0x1000
        {0, 5, "reg 16 0 0\n", "et robowr 16 0 320 2"},       // 1000 full
        {0, 1, "reg 16 0 65535\n", "et robowr 16 0 52927 2"}, // clears 0x3140 only
    };
    for (auto &c : cases) {
        preset(c.reg);
        unlink("/tmp/et_log");
        ASSERT_EQ(adSwitchSetPortNGMode(uint8_t(c.port), c.mode), 0);
        auto l = log();
        // One read and one write, no more. The page is 16 plus the port number.
        ASSERT_EQ(l.size(), 2u);
        EXPECT_EQ(l[0], "et robord " + std::to_string(16 + c.port) + " 0 2");
        EXPECT_EQ(l[1], c.write);
    }
    preset("reg 16 0 8448\n");
    unlink("/tmp/et_log");
    testing::internal::CaptureStdout();
    // An unknown mode is reported on the console and then treated like mode 0, so 0x2100 becomes
    // 0x1000 and the call still returns 0.
    EXPECT_EQ(adSwitchSetPortNGMode(0, 9), 0);
    EXPECT_NE(testing::internal::GetCapturedStdout().find("Error ngMode:9."), std::string::npos);
    EXPECT_EQ(writes().back(), "et robowr 16 0 4096 2");
}

TEST_F(SystemAdSwitch, PortStateSpeedDuplex) {
    int32_t st = -7;
    // 6464 is 0x1940, which is 0x1140 with the power-down bit 0x0800 added.
    preset("reg 16 0 6464\n");  // power-down bit set
    ASSERT_EQ(adSwitchGetPortState(0, &st), 0);
    EXPECT_EQ(st, 0);
    EXPECT_EQ(log().size(), 1u) << "link status is not read for a powered-down port";

    // Link and duplex use one bit per port and speed uses two. Speed value 9 is binary 1001: the
    // low pair gives 1 for port 0, the next pair 2 for port 1.
    preset("reg 1 0 2\nreg 1 4 9\nreg 1 8 2\n");  // port 1 up; speeds: port0 1, port1 2; port 1 full
    ASSERT_EQ(adSwitchGetPortState(0, &st), 0);
    // State 2 is a port that is powered but has no link; 1 is link up and 0 is powered down.
    EXPECT_EQ(st, 2);
    ASSERT_EQ(adSwitchGetPortState(1, &st), 0);
    EXPECT_EQ(st, 1);
    int32_t sp = -1, dx = -1;
    ASSERT_EQ(adSwitchGetPortSpeed(0, &sp), 0);
    EXPECT_EQ(sp, 1);
    ASSERT_EQ(adSwitchGetPortSpeed(1, &sp), 0);
    EXPECT_EQ(sp, 2);
    ASSERT_EQ(adSwitchGetPortDuplex(1, &dx), 0);
    EXPECT_EQ(dx, 1);
    ASSERT_EQ(adSwitchGetPortDuplex(0, &dx), 0);
    EXPECT_EQ(dx, 0);

    // Both speed bits set is no known speed. The call fails and leaves the caller's 42 untouched.
    preset("reg 1 4 3\n");
    sp = 42;
    testing::internal::CaptureStdout();
    EXPECT_EQ(adSwitchGetPortSpeed(0, &sp), -1);
    EXPECT_NE(testing::internal::GetCapturedStdout().find("Error port speed."), std::string::npos);
    EXPECT_EQ(sp, 42);
}

TEST_F(SystemAdSwitch, StandInLinksAtThePortModeSet) {
    struct {
        int mode, speed, duplex;
    } cases[] = {{0, 2, 1}, {1, 0, 0}, {2, 0, 1}, {3, 1, 0}, {4, 1, 1}, {5, 2, 1}};
    for (auto &c : cases) {
        // Starts with no registers stored, so port 0 has had no mode set and must keep its default
        // in each pass.
        preset("");
        ASSERT_EQ(adSwitchSetPortNGMode(1, c.mode), 0);
        int32_t sp = -1, dx = -1;
        ASSERT_EQ(adSwitchGetPortSpeed(1, &sp), 0);
        ASSERT_EQ(adSwitchGetPortDuplex(1, &dx), 0);
        EXPECT_EQ(sp, c.speed) << "mode " << c.mode;
        EXPECT_EQ(dx, c.duplex) << "mode " << c.mode;
        ASSERT_EQ(adSwitchGetPortSpeed(0, &sp), 0);
        EXPECT_EQ(sp, 2) << "port 0 keeps auto-negotiation";
    }
}

TEST_F(SystemAdSwitch, PowerUpAndDown) {
    preset("reg 16 0 4416\n");
    ASSERT_EQ(adSwitchSetPortState(0, 0), 0);
    EXPECT_EQ(writes().back(), "et robowr 16 0 6464 2");
    // This call works on the value the first one stored: 6464 loses 0x0800 and is 4416 again.
    ASSERT_EQ(adSwitchSetPortState(0, 1), 0);
    EXPECT_EQ(writes().back(), "et robowr 16 0 4416 2");
}

TEST_F(SystemAdSwitch, TrunkKeepsOtherBits) {
    preset("reg 50 0 255\nreg 50 16 1\n");
    ASSERT_EQ(adSwitchSetTrunk(0, 1), 0);
    // 247 is 255 with only bit 3 cleared. The second case clears only bit 0, giving 254, and also
    // writes register 16 of the page.
    EXPECT_EQ(writes(), std::vector<std::string>{"et robowr 50 0 247 1"});
    unlink("/tmp/et_log");
    preset("reg 50 0 255\n");
    ASSERT_EQ(adSwitchSetTrunk(1, 2), 0);
    EXPECT_EQ(writes(), (std::vector<std::string>{"et robowr 50 0 254 1", "et robowr 50 16 3 2"}));
}

TEST_F(SystemAdSwitch, VlanTableEntries) {
    ASSERT_EQ(adSwitchAddVlan(10, 0, 0x23), 0);
    // Three writes per VLAN, in this order: its number, its port map, and then the 128 that starts
    // the operation. Only then is the entry in the table, which the state file shows as "vlan 10
    // 35".
    EXPECT_EQ(writes(), (std::vector<std::string>{"et robowr 5 129 10 2", "et robowr 5 131 35 4", "et robowr 5 128 128 1"}));
    auto state = lines("/tmp/et_state");
    EXPECT_NE(std::find(state.begin(), state.end(), "vlan 10 35"), state.end());
    ASSERT_EQ(adSwitchAddVlan(11, 0x3, 0x23), 0);
    // 3 shifted left by 9 is 1536, and adding the members 0x23, or 35, gives 1571. Index 4 is the
    // second write of the second VLAN.
    EXPECT_EQ(writes()[4], "et robowr 5 131 1571 4") << "untagged map in bits 9-17";

    product(1);
    unlink("/tmp/et_log");
    ASSERT_EQ(adSwitchCreateVlan(20), 0);
    EXPECT_EQ(writes()[1], "et robowr 5 131 0 4") << "one-port products leave the VLAN without members";
    product(2);
    ASSERT_EQ(adSwitchCreateVlan(20), 0);
    // Two ports give the member map 3, bits 0 and 1. The log still holds the three writes of the
    // one-port call, hence index 4.
    EXPECT_EQ(writes()[4], "et robowr 5 131 3 4");
}

TEST_F(SystemAdSwitch, WidthsAndMissingTool) {
    preset("reg 7 1 11042563100175\n");  // 0x0a0b0c0d0e0f
    uint8_t b[6] = {};
    ASSERT_EQ(adSwitchRead(7, 1, b, 6), 0);
    // The buffer holds the lowest byte first, so the number's final 0x0f comes out at index 0.
    const uint8_t want[6] = {0x0f, 0x0e, 0x0d, 0x0c, 0x0b, 0x0a};
    EXPECT_EQ(memcmp(b, want, 6), 0);
    ASSERT_EQ(adSwitchWrite(7, 2, want, 6), 0);
    EXPECT_EQ(writes().back(), "et robowr 7 2 11042563100175 6");
    testing::internal::CaptureStdout();
    // Widths of 3 and 5 bytes are refused with -1 and a console message.
    EXPECT_EQ(adSwitchRead(7, 1, b, 3), -1);
    EXPECT_EQ(adSwitchWrite(7, 1, b, 5), -1);
    EXPECT_NE(testing::internal::GetCapturedStdout().find("Error len."), std::string::npos);

    // With no tool on the path the empty result reads as 0.
    std::string path = getenv("PATH");
    setenv("PATH", "/nonexistent", 1);
    // Starts at 77 so that the 0 read back shows the variable was really written.
    uint16_t v = 77;
    EXPECT_EQ(adSwitchRead(16, 0, &v, 2), 0);
    EXPECT_EQ(v, 0);
    // PATH belongs to the whole process, and later tests need the tool again.
    setenv("PATH", path.c_str(), 1);
}

}  // namespace
