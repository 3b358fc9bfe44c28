// Firmware checks and the upgrade, on a device flash image in a temporary
// folder with upgrade files signed by a test key.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <chrono>
#include <sstream>
#include <thread>

#include "device/flashdev.h"
#include "device/journal.h"
#include "device/runner.h"
#include "engine/engine_host.h"
#include "pal/clock.h"
#include "pal/qnmsg.h"
#include "pal/syslog.h"
#include "platform/nmFirmCheck.h"
#include "platform/nmFirmware.h"
#include "platform/nmProductInfo.h"
#include "platform/tools/fwImage.h"

namespace {

namespace fs = std::filesystem;

// Made on first use and then shared by the whole run, because the two halves must match: blob goes
// into the product configuration as upgrade_key, and pem signs the images.
const fwimage::Key &testKey() {
    static fwimage::Key k = [] {
        fwimage::Key key;
        EXPECT_TRUE(fwimage::makeKey(&key));
        return key;
    }();
    return k;
}

// Reads in binary so that image bytes arrive unchanged. A file that can't be opened gives an empty
// string, not an error.
std::string readAll(const fs::path &p) {
    std::ifstream in(p, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

// Gives each test its own folder with a product configuration, a flash image and an upload path.
// The modules under test keep global state, so whatever SetUp or a test installs has to be taken
// out again in TearDown.
class Firmware : public ::testing::Test {
protected:
    void SetUp() override {
        char tmpl[] = "/tmp/fwtest.XXXXXX";
        dir_ = mkdtemp(tmpl);
        const std::string src = std::getenv("AP_SOURCE_DIR") ? std::getenv("AP_SOURCE_DIR") : ".";
        // The stream is a temporary that closes at the end of this statement, so the load below
        // finds the complete file. The key line is appended to the default configuration; without
        // it the images signed by testKey() would not pass the check.
        std::ofstream(dir_ / "product.conf") << readAll(src + "/host/pal/product.default.conf")
                                             << "upgrade_key=" << testKey().blob << "\n";
        ASSERT_EQ(product::load((dir_ / "product.conf").string()), "");
        ASSERT_EQ(fwimage::writeFlashImage((dir_ / "flash.img").string()), "");
        nm_productInfoResetForTest();
        nmFirmCheck_test::setUploadPath(upload().c_str());
        clock_test::setSleepScale(0);
        // An empty handler takes the reboot, so a test sees it only as a message in
        // qnmsg_test::sent().
        qnmsg_test::onReboot([] {});
        qnmsg_test::clear();
        syslog_test::clear();
    }
    // Handlers go first: the one in the TFTP name test holds a reference to a local vector that no
    // longer exists once the test body has ended.
    void TearDown() override {
        qnmsg_test::onReboot(nullptr);
        runner_test::setHandler(nullptr);
        unsetenv("AP_FLASH_IMAGE");
        nm_api_resetForTest();
        nm_productInfoResetForTest();
        fs::remove_all(dir_);
    }
    std::string upload() const { return (dir_ / "upload.bin").string(); }
    // The defaults build an image that passes: correctly signed, and version 1.0.1 where the flash
    // holds 1.0.0. A refusal test changes the variant or the version, not both, so the code it
    // gets has one cause.
    std::vector<uint8_t> image(fwimage::Variant v = fwimage::Variant::Good, const char *version = "1.0.1 1 1") {
        fwimage::Recipe s;
        s.keyPem = testKey().pem;
        s.variant = v;
        s.version = version;
        return fwimage::build(s);
    }
    void put(const std::vector<uint8_t> &bytes) {
        // Truncates, so a short upload can't keep the tail of a longer one before it.
        std::ofstream(upload(), std::ios::binary | std::ios::trunc)
            .write(reinterpret_cast<const char *>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    }
    // The whole image, so that a comparison also notices a write outside the expected partition.
    std::string flash() const { return readAll(dir_ / "flash.img"); }
    // Returns the code in the first 0x20300002 record, not the newest, so the log has to be
    // cleared before the check in question. 0 means that no refusal was logged.
    int32_t lastFailureCode() const {
        for (auto &r : syslog_test::records())
            if (r.code == 0x20300002) return static_cast<int32_t>(r.words[0]);
        return 0;
    }
    fs::path dir_;
};

TEST_F(Firmware, EachRefusalHasItsCodeAndLeavesTheFlashAsItWas) {
    using V = fwimage::Variant;
    // Signature and length faults share 50001, another product is 50003, and the installed version
    // is 50002 although its signature is good.
    const struct {
        const char *what;
        V variant;
        const char *version;
        int32_t code;
    } cases[] = {
        {"no signature", V::Unsigned, "1.0.1 1 1", 50001},
        {"wrong signature", V::BadSignature, "1.0.1 1 1", 50001},
        {"digest without the image-check value", V::BadDigest, "1.0.1 1 1", 50001},
        {"other product", V::OtherProduct, "1.0.1 1 1", 50003},
        {"the installed version", V::Good, "1.0.0 1 1", 50002},
        {"signed length 6163", V::TooSmall, "1.0.1 1 1", 50001},
        {"signed length 16783381", V::TooLarge, "1.0.1 1 1", 50001},
        {"claims 16 MB, holds 7 KiB", V::Short, "1.0.1 1 1", 50001},
    };
    const std::string before = flash();
    for (const auto &c : cases) {
        syslog_test::clear();
        put(image(c.variant, c.version));
        FirmCheckResult r;
        swCheckFirm(&r);
        EXPECT_EQ(r.errCode, c.code) << c.what;
        EXPECT_EQ(lastFailureCode(), c.code) << c.what << ": log 0x20300002 carries the code";
        EXPECT_FALSE(fs::exists(upload())) << c.what << ": the upload is removed";
        // The check's result is handed on as it is: given an error code, the upgrade returns that
        // code and doesn't touch the flash.
        EXPECT_EQ(swUpgradeThread(r.errCode), c.code) << c.what << ": the thread writes nothing";
        EXPECT_TRUE(flash() == before) << c.what << ": flash changed";
    }
    // The last refusal removed the upload, so this check finds no file and answers -1 instead of
    // one of the 5000x codes.
    FirmCheckResult r;
    swCheckFirm(&r);
    EXPECT_EQ(r.errCode, -1) << "no upload";
    EXPECT_TRUE(qnmsg_test::sent().empty()) << "no LED signal, no reboot";
}

TEST_F(Firmware, AGoodImageIsWrittenBecomesCurrentAndReboots) {
    // Kept in a variable because the same bytes are uploaded again at the end, when their version
    // has become the installed one.
    const std::vector<uint8_t> file = image();
    put(file);
    FirmCheckResult r;
    swCheckFirm(&r);
    ASSERT_EQ(r.errCode, 0);
    EXPECT_STREQ(r.softVer, "1.0.1 Build 00000001 Rel. 1");
    EXPECT_FALSE(fs::exists(upload())) << "checked and written from the daemon's own copy";

    // Another upload while this one is held is refused and changes nothing.
    put(image(fwimage::Variant::Good, "1.0.2 1 1"));
    FirmCheckResult second;
    swCheckFirm(&second);
    EXPECT_EQ(second.errCode, FIRM_CHECK_BUSY);
    // Passing on the busy code must not release or replace the held image. The upgrade below then
    // writes 1.0.1, not the 1.0.2 that was uploaded meanwhile.
    EXPECT_EQ(swUpgradeThread(second.errCode), FIRM_CHECK_BUSY);

    ASSERT_EQ(swUpgradeThread(r.errCode), 0);
    const std::string f = flash();
    // Looked up after the upgrade, so the address comes from the layout now in force and not from
    // the one before the write.
    const upgradeInfo *os = nm_lib_ptnNameToEntry(g_nvrammngr.current, "os-image");
    ASSERT_NE(os, nullptr);
    const std::string payloadStart = f.substr(os->base, 16);
    std::vector<uint8_t> expect(16);
    // The payload pattern of os-image, whose seed is 2: the bytes run 2, 9, 16 and so on up to
    // 107. The i >> 9 term stays 0 here, since it first counts at byte 512.
    for (uint32_t i = 0; i < 16; ++i) expect[i] = static_cast<uint8_t>(2 + i * 7 + (i >> 9));
    EXPECT_EQ(payloadStart, std::string(expect.begin(), expect.end()));
    // The length 4 is needed because the literal starts with a NUL, which would otherwise end the
    // string at once.
    EXPECT_EQ(f.substr(kInstalledVersionOffset, 4), std::string("\0\1\0\1", 4)) << "new soft-version content";

    // LEDs around the write, then the reboot request.
    std::vector<std::string> msgs;
    for (auto &m : qnmsg_test::sent()) {
        uint32_t w[4];
        // Copies 16 bytes from every message, the reboot included, so each payload must be at
        // least that long. The LED name is read as text from the third word: three letters and a
        // NUL fill its four bytes.
        std::memcpy(w, m.payload.data(), sizeof w);
        msgs.push_back(w[0] == 1 ? "reboot" : std::string(reinterpret_cast<const char *>(&w[2])) + " " +
                                                  std::to_string(w[1]) + " " + std::to_string(w[3]));
    }
    EXPECT_EQ(msgs, (std::vector<std::string>{"gre 0 2", "yel 2 3", "yel 0 2", "gre 1 2", "reboot"}));
    bool logged = false;
    for (auto &rec : syslog_test::records()) logged |= rec.code == 0x70300005 && rec.words[0] == 0;
    EXPECT_TRUE(logged);

    UpgradeProgress p = nm_upgradeProgress();
    EXPECT_EQ(p.cur_state, 6);
    EXPECT_EQ(p.percent, 100);
    // Reading the finished state also clears it. The second call gives 5, the state that a failed
    // write leaves as well.
    p = nm_upgradeProgress();
    EXPECT_EQ(p.cur_state, 5) << "the finished upgrade is reported once";

    put(file);
    // Same file, same good signature: it is refused only because the version in flash is now equal
    // to its own.
    swCheckFirm(&r);
    EXPECT_EQ(r.errCode, 50002) << "the installed version is the new one";
}

TEST_F(Firmware, AWriteFailureKeepsTheLayoutAndDoesNotReboot) {
    put(image());
    FirmCheckResult r;
    swCheckFirm(&r);
    ASSERT_EQ(r.errCode, 0);
    // Set after the check has passed, so that the failure hits a flash request of the upgrade
    // itself.
    flashdev_test::failNextRequest();
    EXPECT_EQ(swUpgradeThread(r.errCode), -1);
    // Looks at the first byte only, which is the low byte of the message's first word on a
    // little-endian machine; 1 there marks a reboot.
    for (auto &m : qnmsg_test::sent()) EXPECT_NE(m.payload[0], 1) << "no reboot";
    EXPECT_EQ(nm_upgradeProgress().cur_state, 5);
    put(image());
    swCheckFirm(&r);
    EXPECT_EQ(r.errCode, 0) << "the module is free again";
    // A passed check holds its copy until an upgrade uses it. None follows here, so it is dropped
    // by hand; otherwise the next swCheckFirm in this process would answer FIRM_CHECK_BUSY.
    swCheckFirmCleanup();
}

TEST_F(Firmware, TftpFetchTakesOnlyPlainNamesAndNoShell) {
    std::vector<std::string> lines;
    // Records the command line and reports success without running anything, so an empty list
    // proves that the name was refused before a command was started.
    runner_test::setHandler([&](const std::string &line, std::string &) {
        lines.push_back(line);
        return 0;
    });
    nm_tftpGetFile("192.168.0.10", "images/fw-1.0_1.bin");
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0], "tftp -g -l " + upload() + " -r images/fw-1.0_1.bin 192.168.0.10");
    const std::string tooLong(64, 'a');
    // The name becomes part of a command line, so blanks, quotes, semicolons and $( ) are refused,
    // as are an empty name and one of 64 characters. Slash, dot, dash and underscore passed above.
    for (const std::string bad : {"a b.bin", "a;reboot", "a\"b", "", "x$(id)", tooLong.c_str()}) {
        lines.clear();
        nm_tftpGetFile("192.168.0.10", bad.c_str());
        EXPECT_TRUE(lines.empty()) << bad;
    }
    // The address needs all four parts and nothing behind them. The last round of the loop cleared
    // the list, so the check below covers both calls.
    nm_tftpGetFile("192.168.0", "fw.bin");
    nm_tftpGetFile("192.168.0.10;x", "fw.bin");
    EXPECT_TRUE(lines.empty());
}

// A TFTP fetch of the image: the runner hands the tftp line over and the
// image lands where the fetch puts it.
void serveByTftp(const std::string &upload, const std::vector<uint8_t> &file) {
    // Captures copies, because the handler stays installed and is called long after this function
    // has returned.
    runner_test::setHandler([upload, file](const std::string &line, std::string &) {
        // rfind with position 0 is a prefix test. The blank after the path makes the whole path
        // match, and any other command succeeds without leaving a file.
        if (line.rfind("tftp -g -l " + upload + " ", 0) != 0) return 0;
        std::ofstream(upload, std::ios::binary | std::ios::trunc)
            .write(reinterpret_cast<const char *>(file.data()), static_cast<std::streamsize>(file.size()));
        return 0;
    });
}

// firmware os-image|rootfs|app: the one partition of a checked image is
// written, the others and the installed version stay, then the reboot.
TEST_F(Firmware, EachSinglePartitionUpgradeWritesOnlyItsPartition) {
    serveByTftp(upload(), image());
    // The number is the first payload byte of the partition, from which its pattern is computed:
    // rootfs starts 3, 10, 17.
    const std::pair<const char *, uint8_t> parts[] = {{"os-image", 2}, {"rootfs", 3}, {"app", 4}};
    for (const auto &[name, seed] : parts) {
        SCOPED_TRACE(name);
        qnmsg_test::clear();
        // Taken anew in each round, so a partition written in an earlier round must also survive
        // the later ones.
        const std::string before = flash();
        ZuxParamsHolder args;
        zux_param_set_str(args, "ip", "192.168.0.10");
        zux_param_set_str(args, "filename", "fw.bin");
        ASSERT_EQ(block_Upgrade(name, args), 0);
        const std::string after = flash();
        for (const auto &[other, otherSeed] : parts) {
            const upgradeInfo *e = nm_lib_ptnNameToEntry(g_nvrammngr.current, other);
            ASSERT_NE(e, nullptr) << other;
            std::string want;
            for (uint32_t i = 0; i < 16; ++i) want += static_cast<char>(uint8_t(otherSeed + i * 7 + (i >> 9)));
            if (std::string(other) == name) {
                // Without this the next check would prove nothing if the partition had held the
                // pattern from the start.
                EXPECT_NE(before.substr(e->base, 16), want) << other << " held something else";
                EXPECT_EQ(after.substr(e->base, 16), want) << other << " written";
            } else
                EXPECT_EQ(after.substr(e->base, e->size), before.substr(e->base, e->size)) << other << " kept";
        }
        // The installed version stays 1.0.0, so the same 1.0.1 file doesn't count as already
        // installed in the next round.
        EXPECT_EQ(after.substr(kInstalledVersionOffset, 12), before.substr(kInstalledVersionOffset, 12));
        ASSERT_FALSE(qnmsg_test::sent().empty());
        EXPECT_EQ(qnmsg_test::sent().back().payload[0], 1) << "the reboot request";
    }
    // A file that fails its check writes nothing and does not reboot.
    serveByTftp(upload(), image(fwimage::Variant::BadSignature));
    // The rounds above left their reboot requests here, which would fail the last loop.
    qnmsg_test::clear();
    const std::string before = flash();
    ZuxParamsHolder args;
    zux_param_set_str(args, "ip", "192.168.0.10");
    zux_param_set_str(args, "filename", "fw.bin");
    EXPECT_NE(block_Upgrade("rootfs", args), 0);
    EXPECT_EQ(flash(), before);
    for (auto &m : qnmsg_test::sent()) EXPECT_NE(m.payload[0], 1) << "no reboot";
}

// The controller's upgrade: fetched by TFTP when it names a server and a
// file, checked, written in the background, then the reboot; a refused file
// answers its code and changes nothing.
TEST_F(Firmware, ControllerUpgradeFetchesChecksAndWrites) {
    zux_test_reset();
    // Must follow the reset and come before the calls, which find the command by its name.
    ASSERT_EQ(firmwareCtlRegister(), 0);
    serveByTftp(upload(), image(fwimage::Variant::BadSignature));
    ZuxParamsHolder args;
    zux_param_set_str(args, "ip", "192.168.0.10");
    zux_param_set_str(args, "filename", "fw.bin");
    const std::string before = flash();
    // The check runs before the call returns, so a refused file shows in rc at once and there is
    // nothing to wait for.
    EXPECT_NE(zux_test_call(2, "zux_velacs_UpgradeFirmware", args).rc, 0);
    EXPECT_EQ(flash(), before);

    serveByTftp(upload(), image());
    // 0 means only that the file was accepted; the write goes on in the background.
    EXPECT_EQ(zux_test_call(2, "zux_velacs_UpgradeFirmware", args).rc, 0);
    auto rebooted = [] {
        for (auto &m : qnmsg_test::sent())
            if (m.payload[0] == 1) return true;
        return false;
    };
    // Polls for at most 500 * 20 ms = 10 s. The reboot request is the last step of an upgrade, so
    // once it is seen the flash can be read without racing the write.
    for (int i = 0; i < 500 && !rebooted(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_TRUE(rebooted());
    EXPECT_EQ(flash().substr(kInstalledVersionOffset, 4), std::string("\0\1\0\1", 4)) << "1.0.1 installed";
}

TEST(QnSystemEx, RawWaitStatus) {
    EXPECT_EQ(qnSystemEx("exit 0", 0, 1), 0);
    // The result is the status as wait gives it, with the exit code in the second byte: 1 becomes
    // 1 << 8 = 256. Callers can test for 0 but must shift to get the code.
    EXPECT_EQ(qnSystemEx("exit 1", 0, 1), 256);
    EXPECT_EQ(qnSystemEx(nullptr, 0, 1), -1);
}

}  // namespace
