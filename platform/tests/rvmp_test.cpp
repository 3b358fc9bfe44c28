// The factory protocol in process: framing, sessions, every command, and
// malformed datagrams, against a device flash image in a temporary folder.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "device/nvram.h"
#include "device/runner.h"
#include "device/wlsim.h"
#include "pal/product.h"
#include "platform/nmProductInfo.h"
#include "platform/swRvmp.h"
#include "platform/swSys.h"
#include "platform/tests/rvmpClient.h"
#include "platform/tools/fwImage.h"

namespace {

namespace fs = std::filesystem;
using rvmpc::Bytes;

// Uptime in seconds as the protocol sees it. A test adds to it to age a session without waiting,
// and SetUp puts it back to 1000.
uint64_t g_now = 1000;
uint64_t fakeUptime() { return g_now; }

class Rvmp : public ::testing::Test {
protected:
    // A failed ASSERT here ends SetUp and googletest then skips the test body, but TearDown still
    // runs.
    void SetUp() override {
        // mkdtemp replaces the X's in place, so the template has to be a writable array.
        char tmpl[] = "/tmp/rvmptest.XXXXXX";
        dir_ = mkdtemp(tmpl);
        const char *src = std::getenv("AP_SOURCE_DIR");
        ASSERT_EQ(product::load(std::string(src ? src : ".") + "/host/pal/product.default.conf"), "");
        ASSERT_EQ(fwimage::writeFlashImage((dir_ / "flash.img").string()), "");
        nm_productInfoResetForTest();
        nvram_test::useMemoryStore();
        wlsim_test::useMemoryState();
        nvram_set("wl0_ifname", "eth1");
        nvram_set("wl1_ifname", "eth2");
        // Records each command line and returns 0 without running it. The handler captures the
        // fixture, so TearDown has to remove it before the fixture is destroyed.
        runner_test::setHandler([this](const std::string &line, std::string &) {
            commands_.push_back(line);
            return 0;
        });
        // A known starting address, which the version-1 read test expects back.
        const uint8_t mac[6] = {0x00, 0x0a, 0xeb, 0x13, 0x7b, 0x00};
        swSys_test::setDefaultMac(mac);
        g_now = 1000;
        rvmp_test::setUptime(fakeUptime);
        rvmp_test::restart();
        // Every test starts in test mode with version-1 writes closed; a test that needs them
        // opens them itself.
        rvmpSetTestMode(1);
        rvmpSetV1WritesOpen(false);
        // Needs the product file loaded above, since both credential words come from it.
        rvmpc::keyOf(product::value("rvmp_word1") + product::value("rvmp_word2"), key_);
    }
    void TearDown() override {
        runner_test::setHandler(nullptr);
        rvmp_test::setUptime(nullptr);
        unsetenv("AP_FLASH_IMAGE");
        nm_api_resetForTest();
        fs::remove_all(dir_);
    }
    // Delivers one datagram as if it came from the given address, which is what the session is
    // bound to. The buffer is zeroed first so nothing of an earlier reply shows through, and no
    // reply comes back as an empty vector.
    Bytes send(const Bytes &p, const char *from = "192.168.0.10") {
        reply_.assign(kRvmpBufSize, 0);
        int n = RvmpPktInterfaceFunction(p.data(), p.size(), reply_.data(), from);
        return n > 0 ? Bytes(reply_.begin(), reply_.begin() + n) : Bytes{};
    }
    // Sends a type 3 request and decodes the answer. A dropped request leaves the header empty, so
    // info() gives 0xFF, which none of the checks expects; a missing reply therefore fails them
    // too.
    rvmpc::Reply v2(uint8_t sub, const Bytes &data = {}, const char *from = "192.168.0.10") {
        return rvmpc::open(key_, send(rvmpc::v2(key_, 3, sub, data), from));
    }
    // Reads the whole image from disk, so a before and after comparison notices a write at any
    // offset.
    std::string flash() const {
        std::ifstream in(dir_ / "flash.img", std::ios::binary);
        std::stringstream ss;
        ss << in.rdbuf();
        return ss.str();
    }
    fs::path dir_;
    uint8_t key_[8];
    Bytes reply_;
    std::vector<std::string> commands_;
};

TEST_F(Rvmp, MalformedDatagramsAreAnsweredOrDroppedAndChangeNothing) {
    Bytes badDigest = rvmpc::v2(key_, 3, 6, {0x02, 0, 0, 0, 0, 1});
    // Byte 12 is the first digest byte, so one flipped bit spoils the digest and leaves header and
    // data intact.
    badDigest[12] ^= 1;
    Bytes longer = rvmpc::v2(key_, 3, 6, {0x02, 0, 0, 0, 0, 1});
    rvmpc::putLength(longer.data(), 64);  // more data than the datagram holds
    // Six data bytes are padded to 8. Dropping one and writing 7 into the length field keeps field
    // and datagram in agreement at 28 + 7 = 35 bytes, but 7 is no multiple of 8.
    Bytes unaligned = rvmpc::v2(key_, 3, 6, {0x02, 0, 0, 0, 0, 1});
    unaligned.pop_back();
    rvmpc::putLength(unaligned.data(), 7);
    // A bare 12-byte header that claims 60000 bytes. The expected reply is again 12 bytes, so the
    // claimed length is not echoed back.
    Bytes huge = rvmpc::v1(1, 99, {}, 60000);
    const struct {
        const char *what;
        Bytes packet;
        size_t replyLength;  // 0: no reply
        int info;            // reply info, -1 unchecked
    } cases[] = {
        {"empty", {}, 0, -1},
        {"version 1 shorter than its header", Bytes{1, 2, 0, 0, 0}, 0, -1},
        {"version 2 shorter than its header", Bytes(20, 2), 0, -1},
        {"version 3", Bytes{3, 1, 0, 0, 0, 0, 0, 0}, 12, 7},
        {"wrong digest", badDigest, 28, 9},
        {"length beyond the datagram", longer, 28, 9},
        {"length not whole blocks", unaligned, 28, 9},
        {"unknown version-1 type", rvmpc::v1(200, 0), 0, -1},
        {"version-1 echo claims 60000 bytes, holds none", huge, 12, 0},
        {"version-1 set MAC of a short packet", rvmpc::v1(6, 0, {}, 6), 12, 2},
    };
    const std::string before = flash();
    for (const auto &c : cases) {
        const Bytes r = send(c.packet);
        EXPECT_EQ(r.size(), c.replyLength) << c.what;
        if (c.info >= 0 && r.size() > 3) {
            EXPECT_EQ(r[3], c.info) << c.what;
        }
        if (c.packet.size() && c.packet[0] == 3) {
            EXPECT_EQ(r, Bytes({0, 0, 0, 7, 0, 0, 0, 0, 0, 0, 0, 0})) << c.what;
        }
        if (r.size() == 28) {
            EXPECT_TRUE(rvmpc::open(key_, r).ok) << c.what << ": the reply is itself encoded";
        }
    }
    // Compared inside EXPECT_TRUE because EXPECT_EQ would print both images on a failure.
    EXPECT_TRUE(flash() == before);
    EXPECT_EQ(rvmpCheckClient("192.168.0.99"), 0) << "no undecodable packet took the session";
}

TEST_F(Rvmp, OneToolHoldsTheSessionUntilSilentForAMinuteOrCancelled) {
    Bytes garbage = rvmpc::v2(key_, 3, 10);
    // Byte 20 lies within the digest at bytes 12 to 27, so this packet cannot be decoded and must
    // not claim the session for its sender.
    garbage[20] ^= 0xFF;
    EXPECT_EQ(rvmpc::open(key_, send(garbage, "192.168.0.66")).info(), 9);
    EXPECT_EQ(v2(10, {}, "192.168.0.10").info(), 0) << "the slot was still free";
    // Info 8 tells a second tool that another address holds the session.
    EXPECT_EQ(v2(10, {}, "192.168.0.11").info(), 8);
    // Still inside the 60-second limit, so the first tool is in time to renew its hold with a type
    // 4 heartbeat.
    g_now += 59;
    EXPECT_EQ(send(rvmpc::v2(key_, 4, 0), "192.168.0.10").size(), 0u) << "a heartbeat gets no reply";
    EXPECT_EQ(v2(10, {}, "192.168.0.11").info(), 8) << "the heartbeat kept it";
    g_now += 60;
    rvmp_test::restart();  // what the thread's next turn does after 60 s
    EXPECT_EQ(v2(10, {}, "192.168.0.11").info(), 0);
    // Command 7 gives the session up at once: the other address gets in on the next line with no
    // time passing.
    EXPECT_EQ(v2(7, {}, "192.168.0.11").info(), 0) << "cancel";
    EXPECT_EQ(v2(10, {}, "192.168.0.10").info(), 0);
    // The same command is answered 0 right after a restart, as the next test shows; here the
    // earlier cancel makes it 2.
    EXPECT_EQ(v2(12).info(), 2) << "no client request after a cancel";
}

TEST_F(Rvmp, Version2CommandsReadAndSetProductData) {
    rvmpc::Reply r = v2(12);
    EXPECT_EQ(r.info(), 0);
    EXPECT_EQ(r.header[10], 12);
    r = v2(10);
    ASSERT_EQ(r.data.size(), 8u) << "4 bytes padded to a block";
    EXPECT_EQ(rvmpc::length(r.header), 8u);
    EXPECT_EQ(Bytes(r.data.begin(), r.data.begin() + 4), Bytes({0x20, 0, 0, 1}));

    EXPECT_EQ(v2(6, {0x02, 0x11, 0x22, 0x33, 0x44, 0x55}).info(), 0);
    r = v2(64);
    EXPECT_EQ(Bytes(r.data.begin(), r.data.begin() + 8), Bytes({0x02, 0x11, 0x22, 0x33, 0x44, 0x55, 0, 0}));
    uint8_t stored[6];
    // Reads the partition directly, so the check does not depend on the protocol's own read
    // command.
    ASSERT_EQ(nm_api_readPtnFromNvram("default-mac", stored, 6), 6);
    EXPECT_EQ(Bytes(stored, stored + 6), Bytes({0x02, 0x11, 0x22, 0x33, 0x44, 0x55}));
    // All zeros, all ones, and an address whose first byte has the group bit set.
    for (const Bytes &bad : {Bytes(6, 0), Bytes(6, 0xFF), Bytes{0x01, 0, 0, 0, 0, 1}}) {
        EXPECT_EQ(v2(6, bad).info(), 2) << "invalid MAC refused";
        ASSERT_EQ(nm_api_readPtnFromNvram("default-mac", stored, 6), 6);
        // One byte is enough to check: the refused addresses hold 0, 0xFF and 0 in this place.
        EXPECT_EQ(stored[1], 0x11) << "nothing stored";
    }

    const std::string id = "0123456789abcdef0123456789abcdef01234567";
    EXPECT_EQ(v2(54, rvmpc::text(id)).info(), 0);
    r = v2(53);
    // 40 characters and a terminator make 41 bytes, padded to the next multiple of 8.
    EXPECT_EQ(rvmpc::length(r.header), 48u);
    EXPECT_EQ(std::string(r.data.begin(), r.data.begin() + 41), id + std::string(1, '\0'));
    // A character that is not hex does not make the command fail. It is answered 0, and the read
    // that follows returns forty '0' characters.
    EXPECT_EQ(v2(100, rvmpc::text("g" + id.substr(1))).info(), 0);
    r = v2(101);
    EXPECT_EQ(std::string(r.data.begin(), r.data.begin() + 40), std::string(40, '0')) << "not hex: zeros";

    EXPECT_EQ(v2(31, Bytes{'E', 'U', '9', '7', '8', 0, 0, 0}).info(), 0);
    r = v2(32);
    EXPECT_EQ(rvmpc::length(r.header), 8u) << "5 padded to 8";
    EXPECT_EQ(std::string(r.data.begin(), r.data.begin() + 5), "EU978");

    EXPECT_EQ(v2(3, rvmpc::text("reboot")).info(), 0) << "prints only";
    EXPECT_EQ(v2(3, rvmpc::text("format")).info(), 2);
    EXPECT_EQ(v2(13).info(), 2);
    EXPECT_EQ(v2(200).info(), 3);

    // Drops the lines gathered by the earlier commands, so the list holds only what the erase
    // requests run.
    commands_.clear();
    EXPECT_EQ(v2(99, rvmpc::text("erase")).info(), 2);
    EXPECT_TRUE(commands_.empty());
    // Accepted with a '!' after the words, so only the leading part of the text has to match. The
    // word "erase" alone, sent under command 99, is refused.
    EXPECT_EQ(v2(17, rvmpc::text("eraseWlanCalData!")).info(), 0);
    EXPECT_EQ(commands_, (std::vector<std::string>{"nvram set rftestflag=0", "nvram commit"}));
}

TEST_F(Rvmp, Version1ReadsAlwaysAndWritesOnlyInCalibrationMode) {
    // Version 1 has two ways to name a command: type 2 for a read or type 1 for a write with the
    // number in the sub field, or the number as the type itself. Below, 55 is sent both ways.
    Bytes r = send(rvmpc::v1(2, 55));
    // 12 header bytes and 8 of data, of which the first 6 are the address.
    ASSERT_EQ(r.size(), 20u);
    EXPECT_EQ(Bytes(r.begin() + 12, r.begin() + 18), Bytes({0x00, 0x0a, 0xeb, 0x13, 0x7b, 0x00}));
    r = send(rvmpc::v1(12, 0));
    EXPECT_EQ(r[1], 4);
    EXPECT_EQ(r[2], 1);

    const std::string before = flash();
    const Bytes mac = {0x02, 0xaa, 0xbb, 0xcc, 0xdd, 0xee, 0, 0};
    // Three different writes are tried while writes are closed. Each must answer 2, and the flash
    // image and the command list must both stay as they were.
    r = send(rvmpc::v1(6, 0, mac));
    EXPECT_EQ(r[3], 2) << "normal mode: read only";
    EXPECT_EQ(send(rvmpc::v1(31, 0, {'J', 'P', '3', '9', '2', 0, 0, 0}))[3], 2);
    EXPECT_EQ(send(rvmpc::v1(17, 0, rvmpc::text("eraseWlanCalData")))[3], 2);
    EXPECT_TRUE(flash() == before);
    EXPECT_TRUE(commands_.empty());

    rvmpSetV1WritesOpen(true);
    EXPECT_EQ(send(rvmpc::v1(1, 6, mac))[3], 0);
    r = send(rvmpc::v1(55, 0));
    EXPECT_EQ(Bytes(r.begin() + 12, r.begin() + 18), Bytes(mac.begin(), mac.begin() + 6));
    EXPECT_EQ(send(rvmpc::v1(31, 0, {'J', 'P', '3', '9', '2', 0, 0, 0}))[3], 0);
    r = send(rvmpc::v1(32, 0));
    // Version-1 data is not padded: five characters give 17 bytes, where the version-2 reply to
    // command 32 carries 8 data bytes.
    EXPECT_EQ(r.size(), 12u + 5);
    EXPECT_EQ(std::string(r.begin() + 12, r.end()), "JP392");
}

}  // namespace
