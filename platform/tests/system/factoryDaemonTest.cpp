// The factory protocol and the factory reset on the running virtual access
// point: a tool in the LAN namespace speaking both protocol versions, and a
// reset from the CLI and from the web that restarts the device with its
// default configuration. Needs root (the tool's socket joins the LAN's
// network namespace).
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <fcntl.h>
#include <sched.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

#include "device/tests/system/daemonFixture.h"
#include "platform/tests/rvmpClient.h"

namespace {

namespace fs = std::filesystem;
using rvmpc::Bytes;
using sandbox_test::readFile;
using sandbox_test::runOutput;

// Drives a sandboxed device over UDP, its console and HTTP, and judges it by its replies, its
// journal and the files in its folder. SetUp derives the key from the product file; lanSocket and
// exchange then carry requests from a LAN address to the device, with v2 wrapping and opening the
// keyed kind. start has to come before lanSocket, because it gives the LAN end the addresses the
// sockets bind to. Where an action restarts the device, the journal's length is taken first, and
// the wait and the checks begin from there.
class FactoryDaemon : public sandbox_test::DaemonTest {
protected:
    void SetUp() override {
        DaemonTest::SetUp();
        // A skip or fatal failure in the base SetUp returns only from that function, so it has to
        // be asked for here before going on.
        if (IsSkipped() || HasFatalFailure()) return;
        if (geteuid() != 0) GTEST_SKIP() << "the tool's socket needs root to join the LAN namespace";
        std::string conf = readFile(src_ + "/host/pal/product.default.conf"), w1, w2;
        for (const char *k : {"rvmp_word1=", "rvmp_word2="}) {
            const size_t at = conf.find(k);
            // Both keys are 11 characters long with the digit at index 9, which picks w1 or w2.
            // The value runs from at + 11 up to the end of the line.
            ASSERT_NE(at, std::string::npos);
            (k[9] == '1' ? w1 : w2) = conf.substr(at + 11, conf.find('\n', at) - at - 11);
        }
        rvmpc::keyOf(w1 + w2, key_);
    }
    void TearDown() override {
        // Sockets from before a restart are still in the list and are closed here too. An open
        // socket keeps its network namespace alive, so they go before the base class cleans up.
        for (int fd : socks_) close(fd);
        DaemonTest::TearDown();
    }
    void start() {
        DaemonTest::start();
        // The two adds are joined by a semicolon, so the second runs even if the first fails. The
        // result is not checked; a missing address shows up later as a failed bind in lanSocket.
        runOutput(sandbox_ + " --lan -- sh -c 'ip addr add 192.168.0.10/24 dev lan0; ip addr add 192.168.0.11/24 dev lan0'");
    }
    void waitRestart(size_t journalFrom) {
        DaemonTest::waitRestart(journalFrom);
        if (HasFatalFailure()) return;
        runOutput(sandbox_ + " --lan -- sh -c 'ip addr add 192.168.0.10/24 dev lan0; ip addr add 192.168.0.11/24 dev lan0'");
    }
    // A UDP socket made inside the LAN namespace, bound to one of its addresses.
    int lanSocket(const char *address) {
        // Read anew on each call, so a socket made after a restart joins the namespace of the
        // process now named there.
        const std::string pid = readFile(dev("run/lan.pid"));
        int fd = -1;
        // setns moves only the calling thread, so a short-lived thread enters the LAN and the
        // test's own thread stays where it was. The socket belongs to the namespace it was made in
        // and keeps working from any thread. The join comes before fd is read, and any failed step
        // leaves it at -1.
        std::thread([&] {
            int ns = open(("/proc/" + std::to_string(std::atoi(pid.c_str())) + "/ns/net").c_str(), O_RDONLY | O_CLOEXEC);
            if (ns >= 0 && setns(ns, CLONE_NEWNET) == 0) {
                fd = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
                sockaddr_in a{};
                a.sin_family = AF_INET;
                inet_pton(AF_INET, address, &a.sin_addr);
                // The port is left at 0, so the kernel picks a free one.
                if (fd >= 0 && bind(fd, reinterpret_cast<sockaddr *>(&a), sizeof a) != 0) {
                    close(fd);
                    fd = -1;
                }
                // A receive gives up after 1.5 s; without this a dropped request would block
                // exchange forever.
                struct timeval tv {1, 500000};
                if (fd >= 0) setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
            }
            if (ns >= 0) close(ns);
        }).join();
        if (fd >= 0) socks_.push_back(fd);
        return fd;
    }
    // Sends the datagram and returns the reply, or empty bytes if none came. A request of 12 bytes
    // or more is sent up to three times, so silence costs about 4.5 s; a shorter one costs 1.5 s.
    Bytes exchange(int fd, const Bytes &p) {
        sockaddr_in to{};
        to.sin_family = AF_INET;
        to.sin_port = htons(1040);
        inet_pton(AF_INET, "192.168.0.254", &to.sin_addr);
        // Larger than any UDP datagram over IPv4 can be, so a reply is not cut short and its size
        // can be checked exactly.
        Bytes r(70000);
        for (int attempt = 0; attempt < 3; ++attempt) {
            sendto(fd, p.data(), p.size(), 0, reinterpret_cast<sockaddr *>(&to), sizeof to);
            ssize_t n = recv(fd, r.data(), r.size(), 0);
            if (n >= 0) return Bytes(r.begin(), r.begin() + n);
            if (attempt == 0 && p.size() < 12) break;  // no reply expected: one try
        }
        return {};
    }
    rvmpc::Reply v2(int fd, uint8_t sub, const Bytes &data = {}) { return rvmpc::open(key_, exchange(fd, rvmpc::v2(key_, 3, sub, data))); }
    std::string cli(const std::string &lines, int *status = nullptr) {
        const sandbox_test::Result r = cliRun(lines);
        if (status) *status = r.status;
        return r.out;
    }

    uint8_t key_[8];
    // Filled by lanSocket and closed only in TearDown, so a test can drop or overwrite its
    // descriptor without closing it.
    std::vector<int> socks_;
};

TEST_F(FactoryDaemon, ToolInTheLanSpeaksBothVersionsAndAMacSetSurvivesARestart) {
    start();
    int tool = lanSocket("192.168.0.10"), other = lanSocket("192.168.0.11");
    ASSERT_GE(tool, 0);
    ASSERT_GE(other, 0);

    Bytes r = exchange(tool, rvmpc::v1(2, 55));
    // Twenty bytes are a 12-byte header and 8 bytes of data, of which the first six are the MAC.
    ASSERT_EQ(r.size(), 20u) << "version 1: get MAC";
    EXPECT_EQ(Bytes(r.begin() + 12, r.begin() + 18), Bytes({0x00, 0x0a, 0xeb, 0x13, 0x7b, 0x00}));
    r = exchange(tool, rvmpc::v1(6, 0, {0x02, 0x66, 0, 0, 0, 1, 0, 0}));
    ASSERT_EQ(r.size(), 12u);
    EXPECT_EQ(r[3], 2) << "version 1 reads only in normal mode";

    // This request also takes the session for the first socket. It stays held through the steps
    // below, which is why the other address gets 8 until the cancel.
    rvmpc::Reply v = v2(tool, 10);
    ASSERT_TRUE(v.ok);
    EXPECT_EQ(Bytes(v.data.begin(), v.data.begin() + 4), Bytes({0x20, 0, 0, 1})) << "product id";
    const std::string id = "00112233445566778899aabbccddeeff00112233";
    EXPECT_EQ(v2(tool, 54, rvmpc::text(id)).info(), 0);
    v = v2(tool, 53);
    EXPECT_EQ(std::string(v.data.begin(), v.data.begin() + 40), id);
    v = v2(tool, 32);
    EXPECT_EQ(std::string(v.data.begin(), v.data.begin() + 5), "US841");
    EXPECT_EQ(v2(tool, 6, {0x02, 0x11, 0x22, 0x33, 0x44, 0x55}).info(), 0);
    EXPECT_EQ(v2(tool, 6, Bytes(6, 0)).info(), 2) << "an all-zero MAC is refused";
    EXPECT_EQ(v2(other, 10).info(), 8) << "a second sender while the session is held";

    // Malformed datagrams: answered as the protocol says, or dropped.
    Bytes badDigest = rvmpc::v2(key_, 3, 10);
    // One flipped bit in an otherwise valid request is enough to get code 9.
    badDigest[14] ^= 1;
    EXPECT_EQ(rvmpc::open(key_, exchange(tool, badDigest)).info(), 9);
    EXPECT_EQ(exchange(tool, Bytes{3, 0, 0, 0}), Bytes({0, 0, 0, 7, 0, 0, 0, 0, 0, 0, 0, 0}));
    EXPECT_TRUE(exchange(tool, Bytes{1, 2, 0}).empty()) << "shorter than its header: no reply";
    EXPECT_EQ(exchange(tool, rvmpc::v1(1, 99, {}, 60000)).size(), 12u) << "no more echoed than was sent";
    EXPECT_EQ(v2(tool, 7).info(), 0) << "cancel frees the session";
    EXPECT_EQ(v2(other, 10).info(), 0);

    runOutput(sandbox_ + " --stop");
    start();
    tool = lanSocket("192.168.0.10");
    // Asked as (55, 0) where the first request was (2, 55); the same 20-byte layout is expected.
    // The refused all-zero MAC must not have replaced the one set before it.
    r = exchange(tool, rvmpc::v1(55, 0));
    ASSERT_EQ(r.size(), 20u);
    EXPECT_EQ(Bytes(r.begin() + 12, r.begin() + 18), Bytes({0x02, 0x11, 0x22, 0x33, 0x44, 0x55})) << "read back after a restart";
}

// A device in calibration mode answers a tool on the LAN at its factory
// address; what the tool programs is what the next normal start runs with.
TEST_F(FactoryDaemon, ToolInTheLanProgramsACalibrationModeDeviceAndTheNextNormalStartUsesIt) {
    ASSERT_EQ(sandbox_test::run(sandbox_ + " -- true").status, 0);  // the device folder from the default image
    // The temporary stream closes at the end of the statement, so the flag is on disk before the
    // start that reads it.
    std::ofstream(dev("quolnet/nvram.committed")) << "rftestflag=0\n";
    start();
    ASSERT_NE(readFile(dev("console.log")).find("[core] Enter calibration mode!"), std::string::npos);
    int tool = lanSocket("192.168.0.10");
    ASSERT_GE(tool, 0);

    Bytes r = exchange(tool, rvmpc::v1(2, 55));
    ASSERT_EQ(r.size(), 20u) << "a calibration-mode device answers on the LAN";
    EXPECT_EQ(Bytes(r.begin() + 12, r.begin() + 18), Bytes({0x00, 0x0a, 0xeb, 0x13, 0x7b, 0x00})) << "the flash's MAC";
    const Bytes mac = {0x02, 0x5e, 0x10, 0x20, 0x30, 0x40};
    // The same kind of write that normal mode answers with 2 in the test above has to succeed
    // here, with 0 in byte 3.
    r = exchange(tool, rvmpc::v1(1, 6, {0x02, 0x5e, 0x10, 0x20, 0x30, 0x40, 0, 0}));
    ASSERT_EQ(r.size(), 12u);
    EXPECT_EQ(r[3], 0) << "set MAC\n" << readFile(dev("syslog.log"));
    r = exchange(tool, rvmpc::v1(2, 55));
    ASSERT_EQ(r.size(), 20u);
    EXPECT_EQ(Bytes(r.begin() + 12, r.begin() + 18), mac);
    const std::string id = "0123456789abcdef0123456789abcdef01234567";
    r = exchange(tool, rvmpc::v1(1, 54, rvmpc::text(id)));
    ASSERT_EQ(r.size(), 12u);
    EXPECT_EQ(r[3], 0) << "set device identifier";
    r = exchange(tool, rvmpc::v1(2, 53));
    // The data is 41 bytes: the 40 characters of the identifier and one more, which the comparison
    // leaves out.
    ASSERT_EQ(r.size(), 12u + 41);
    EXPECT_EQ(std::string(r.begin() + 12, r.begin() + 52), id);
    EXPECT_EQ(readFile(dev("syslog.log")).find("Failed to write RVMP mac"), std::string::npos);

    // The factory's last step: normal mode from the next start on.
    stop();
    std::string nvram = readFile(dev("quolnet/nvram.committed"));
    const size_t flag = nvram.find("rftestflag=0\n");
    ASSERT_NE(flag, std::string::npos) << nvram;
    // The flag line is 13 characters with its newline, and the new one is as long. Only the digit
    // changes, so whatever else the file holds by now is kept.
    nvram.replace(flag, 13, "rftestflag=1\n");
    std::ofstream(dev("quolnet/nvram.committed"), std::ios::binary) << nvram;
    start();
    tool = lanSocket("192.168.0.10");
    r = exchange(tool, rvmpc::v1(2, 55));
    ASSERT_EQ(r.size(), 20u);
    EXPECT_EQ(Bytes(r.begin() + 12, r.begin() + 18), mac);
    r = exchange(tool, rvmpc::v1(2, 53));
    ASSERT_EQ(r.size(), 12u + 41);
    EXPECT_EQ(std::string(r.begin() + 12, r.begin() + 52), id);
    EXPECT_EQ(inside("cat /sys/class/net/br1/address"), "02:5e:10:20:30:40\n") << "the bridge of VLAN 1 takes the device MAC";
    // Each radio's address follows from the device MAC, and the factory SSIDs' names from it.
    const std::string ssids = cli("-c \"show ssid\"");
    // The last three bytes of the MAC are 20:30:40; the 2.4G name ends in that value plus one,
    // 203041, and the 5G name in that value plus two, 203042.
    EXPECT_NE(ssids.find("QUOLNET_2.4G_203041"), std::string::npos) << ssids;
    EXPECT_NE(ssids.find("QUOLNET_5G_203042"), std::string::npos) << ssids;
}

TEST_F(FactoryDaemon, ResetFromTheCliAndTheWebRestartsWithTheDefaultConfiguration) {
    start();
    // The baseline that both resets are compared with, so it is read before anything is changed.
    const std::string factory = cli("-c \"show running-config\"");
    int status = -1;
    cli("-c \"configure terminal\" -c \"no led-on\" -c \"end\" -c \"write memory\"", &status);
    ASSERT_EQ(status, 0);
    ASSERT_TRUE(fs::exists(dev("rwfs/data/conf/config.qn")));
    EXPECT_NE(readFile(dev("rwfs/data/conf/config.qn")).find("no led-on"), std::string::npos);
    // Planted by hand so that its absence after the reset proves the reset removed it.
    std::ofstream(dev("rwfs/controller_ip")) << "192.168.0.1\n";

    size_t seen = readFile(dev("journal.log")).size();
    cli("-c \"system reset\"");
    waitRestart(seen);
    std::string journal = readFile(dev("journal.log")).substr(seen);
    size_t at = 0;
    for (const char *step : {"led gre off", "led red flash 2", "led red off", "led gre flash 2", "led gre off",
                             "led yel flash 2", "led yel off", "Command rm -f /mnt/rwfs/data/conf/config.qn",
                             "Command rm -rf /mnt/rwfs/controller_ip", "reboot: daemon exits"}) {
        // Each search starts at the previous match, so the steps must appear in this order, though
        // other lines may lie between them. The second "led gre off" thus has to follow "led gre
        // flash 2" and can't be met by the first.
        at = journal.find(step, at);
        ASSERT_NE(at, std::string::npos) << step << "\n" << journal;
    }
    EXPECT_FALSE(fs::exists(dev("rwfs/data/conf/config.qn")));
    EXPECT_FALSE(fs::exists(dev("rwfs/controller_ip")));
    EXPECT_EQ(cli("-c \"show running-config\""), factory);
    std::string leds;
    // The lights still change while the device starts, so they are polled, up to 100 times with
    // 100 ms between, until only green is on.
    for (int i = 0; i < 100 && leds != "gre on\nyel off\nred off\n"; ++i) {
        leds = runOutput(sandbox_ + " --exec -- leds");
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    EXPECT_EQ(leds, "gre on\nyel off\nred off\n") << "the start-up signal ends green";

    // The first reset removed the saved file, so a changed one is made again; otherwise the web
    // reset would have nothing to delete.
    cli("-c \"configure terminal\" -c \"no led-on\" -c \"end\" -c \"write memory\"", &status);
    ASSERT_TRUE(fs::exists(dev("rwfs/data/conf/config.qn")));
    seen = readFile(dev("journal.log")).size();
    // As the administrator's browser: logged in with the factory account's digest.
    runOutput(sandbox_ + " --exec -- curl -s -c /tmp/admin.jar -o /dev/null "
                         "'http://127.0.0.1:80/zux/zux_http_LoginCheck?name=admin&password=218F60A4646382DF68F2993D74C3FB8C'");
    // Uses the cookie jar the login just wrote. The reply is read in full before the restart is
    // awaited, so the device has to answer before it goes down.
    const std::string reply = runOutput(sandbox_ + " --exec -- curl -s -b /tmp/admin.jar http://127.0.0.1:80/zux/zux_http_resetSys");
    EXPECT_NE(reply.find("\"process\":\t\"reset\""), std::string::npos) << reply;
    EXPECT_NE(reply.find("\"defaultIP\":\t\"192.168.0.254\""), std::string::npos) << reply;
    waitRestart(seen);
    EXPECT_FALSE(fs::exists(dev("rwfs/data/conf/config.qn")));
    EXPECT_EQ(cli("-c \"show running-config\""), factory);
}

}  // namespace
