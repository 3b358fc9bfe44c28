// Client tracking: DHCP packet copies parsed into the host table, merged into
// the station rows of the SSID module, and the lookup of a client's SSID.
#include <gtest/gtest.h>

#include "device/journal.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "monitor/swMonitoringClient.h"
#include "wlan/tests/mssidTestUtil.h"
#include "wlan/tests/wlanFrontUtil.h"

namespace {

using Bytes = std::vector<uint8_t>;
using wlanfront::k2g;
using wlanfront::k5g;

// A netlink copy (type 1) of an IPv4/UDP/BOOTP packet as a client sends it:
// IPv4 header of 20 bytes, the fixed BOOTP part, the cookie, the options.
struct Pkt {
    uint8_t type = 3;
    uint32_t requested = 0, ciaddr = 0, src = 0;
    std::string host;
    uint8_t mac[6] = {0, 0x11, 0x22, 0x33, 0x44, 0x55};
    uint16_t sport = 68, dport = 67;
    Bytes extra;  // options after the others, before the end
    bool end = true;

    Bytes build() const {
        Bytes opt = {53, 1, type};
        if (requested) opt.insert(opt.end(), {50, 4, uint8_t(requested >> 24), uint8_t(requested >> 16), uint8_t(requested >> 8), uint8_t(requested)});
        if (!host.empty()) {
            opt.push_back(12);
            opt.push_back(uint8_t(host.size()));
            opt.insert(opt.end(), host.begin(), host.end());
        }
        opt.insert(opt.end(), extra.begin(), extra.end());
        if (end) opt.push_back(255);
        while (opt.size() < 64) opt.push_back(0);  // as clients pad to 300 bytes of BOOTP
        Bytes ip(20 + 8 + 236 + 4, 0);
        ip.insert(ip.end(), opt.begin(), opt.end());
        const size_t t = ip.size();
        ip[0] = 0x45;
        ip[2] = uint8_t(t >> 8), ip[3] = uint8_t(t);
        ip[9] = 17;
        for (int i = 0; i < 4; ++i) ip[12 + i] = uint8_t(src >> (24 - 8 * i));
        ip[20] = uint8_t(sport >> 8), ip[21] = uint8_t(sport);
        ip[22] = uint8_t(dport >> 8), ip[23] = uint8_t(dport);
        const size_t udp = t - 20;
        ip[24] = uint8_t(udp >> 8), ip[25] = uint8_t(udp);
        uint8_t *b = &ip[28];
        b[0] = 1;
        for (int i = 0; i < 4; ++i) b[12 + i] = uint8_t(ciaddr >> (24 - 8 * i));
        std::memcpy(b + 28, mac, 6);
        b[236] = 0x63, b[237] = 0x82, b[238] = 0x53, b[239] = 0x63;
        Bytes msg(16 + ip.size(), 0);
        const uint32_t len = uint32_t(msg.size());
        std::memcpy(msg.data(), &len, 4);
        msg[4] = 1;
        std::copy(ip.begin(), ip.end(), msg.begin() + 16);
        return msg;
    }
};

std::string hostsText() {
    std::string out;
    for (const auto &h : swMonitoringClient_test::hosts())
        out += std::string(h.mac) + " " + std::to_string(h.ip >> 24) + "." + std::to_string(h.ip >> 16 & 255) + "." +
               std::to_string(h.ip >> 8 & 255) + "." + std::to_string(h.ip & 255) + " " + h.hostName + "\n";
    return out;
}

void feed(const Bytes &m) { l_swMonitoringDHCPAnalysic(m.data(), m.size()); }

class MonClient : public mssidtest::MssidTest {
protected:
    void SetUp() override {
        MssidTest::SetUp();
        ASSERT_TRUE(swMonitoringClient_test::initTables());
        swMonitoringClient_test::reset();
        nvram_set("wl0_ifname", "eth1");
        nvram_set("wl1_ifname", "eth2");
    }
    void TearDown() override {
        swMonitoringClient_test::reset();
        MssidTest::TearDown();
    }
    static void station(const char *bss, uint8_t last, uint32_t secs) {
        wlsim::Station s{};
        s.mac = {0, 0x11, 0x22, 0x33, 0x44, last};
        s.assocSecs = secs;
        wlsim_test::addStation(bss, s);
    }
};

TEST_F(MonClient, DhcpCopiesBuildTheHostTable) {
    const std::string out = [] {
        testing::internal::CaptureStdout();
        Pkt p;
        p.requested = 0xC0A8000A, p.host = "phone";
        feed(p.build());  // option 50
        Pkt renew;
        renew.ciaddr = 0xC0A8000B, renew.mac[5] = 0x66, renew.host = std::string(40, 'h');
        feed(renew.build());  // ciaddr, a 40-byte name kept as 32
        Pkt src;
        src.src = 0xC0A8000C, src.mac[5] = 0x77;
        feed(src.build());  // the IPv4 source
        Pkt none;
        none.mac[5] = 0x88;
        feed(none.build());  // nothing to store
        Pkt again;
        again.requested = 0xC0A80014;
        feed(again.build());  // a new address, the name kept
        Pkt offer;
        offer.type = 2, offer.sport = 67, offer.dport = 68, offer.requested = 0x01010101, offer.mac[5] = 0x99;
        feed(offer.build());
        Pkt ack = offer;
        ack.type = 5;
        feed(ack.build());
        return testing::internal::GetCapturedStdout();
    }();
    EXPECT_NE(out.find("[l_swMonitoringDHCPAnalysic] DHCP_REQUEST ip is empty\n"), std::string::npos) << out;
    EXPECT_EQ(hostsText(), "00-11-22-33-44-55 192.168.0.20 phone\n"
                           "00-11-22-33-44-66 192.168.0.11 " + std::string(32, 'h') + "\n"
                           "00-11-22-33-44-77 192.168.0.12 \n");
    // A release takes the entry out; the last one fills its slot.
    Pkt rel;
    rel.type = 7;
    feed(rel.build());
    EXPECT_EQ(hostsText(), "00-11-22-33-44-77 192.168.0.12 \n"
                           "00-11-22-33-44-66 192.168.0.11 " + std::string(32, 'h') + "\n");
}

TEST_F(MonClient, MalformedCopiesAreDropped) {
    struct Case {
        const char *what;
        Bytes msg;
        const char *printed;  // null: silently
    };
    Pkt ok;
    ok.requested = 0x0A000001;
    std::vector<Case> cases;
    Bytes m = ok.build();
    m[4] = 2;
    cases.push_back({"netlink type 2", m, nullptr});
    m = ok.build();
    cases.push_back({"short", Bytes(m.begin(), m.begin() + 16 + 20 + 8 + 100), nullptr});
    m = ok.build();
    m[16 + 3] += 1;  // IPv4 length one more than the copy
    cases.push_back({"length above the copy", m, "packet length error"});
    m = ok.build();
    { uint32_t big = 5000; std::memcpy(m.data(), &big, 4); }  // header says more than received: capped
    cases.push_back({"header length above received", m, nullptr});
    Pkt ports = ok;
    ports.sport = 68;
    ports.dport = 68;
    cases.push_back({"ports 68 and 68", ports.build(), nullptr});
    m = ok.build();
    m[16 + 24] = 0, m[16 + 25] = 246;  // UDP length 246: O = 2
    cases.push_back({"udp 246", m, "No found dhcp opt Or check opt magic cookie failed."});
    m = ok.build();
    m[16 + 28 + 236] = 0x64;
    cases.push_back({"bad cookie", m, "No found dhcp opt Or check opt magic cookie failed."});
    m = ok.build();
    m[16 + 9] = 6;
    cases.push_back({"not UDP", m, nullptr});
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        testing::internal::CaptureStdout();
        feed(c.msg);
        const std::string out = testing::internal::GetCapturedStdout();
        if (c.printed) EXPECT_NE(out.find(c.printed), std::string::npos) << out;
        else EXPECT_EQ(out, "");
        if (std::string(c.what) == "header length above received") EXPECT_EQ(hostsText(), "00-11-22-33-44-55 10.0.0.1 \n");
        else EXPECT_EQ(hostsText(), "") << "nothing stored";
        swMonitoringClient_test::reset();
    }

    // An option running to the end of the packet: the message, a dump, the
    // type seen before it still counts.
    Pkt wild = ok;
    wild.end = false;
    Bytes w = wild.build();
    const size_t lastOpt = 16 + 20 + 8 + 240 + 3 + 6;  // after types 53 and 50
    w[lastOpt] = 12;
    w[lastOpt + 1] = 200;
    testing::internal::CaptureStdout();
    feed(w);
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_NE(out.find("[l_swMonitoringDHCPAnalysic]: Find wild pointer !!!!!!!!\n0x45 0x0 "), std::string::npos) << out;
    EXPECT_EQ(hostsText(), "00-11-22-33-44-55 10.0.0.1 \n");
    swMonitoringClient_test::reset();

    // Option 50 with a length other than 4 is not an address; a name with
    // bytes that are not UTF-8 is kept readable.
    Pkt odd;
    odd.extra = {50, 2, 1, 2};
    odd.ciaddr = 0x0A000009;
    odd.host = "caf\xc3\xa9\xff";
    feed(odd.build());
    EXPECT_EQ(hostsText(), "00-11-22-33-44-55 10.0.0.9 caf\xc3\xa9?\n");
}

TEST_F(MonClient, RefreshMergesAndForgetsClientsThatLeft) {
    add(k2g, "Office");
    add(k5g, "Guest");
    station("eth1", 0x55, 100);
    station("eth2", 0x66, 10);
    Pkt a;
    a.requested = 0xC0A8000A, a.host = "phone";
    feed(a.build());
    Pkt b;
    b.requested = 0xC0A8000B, b.mac[5] = 0x66, b.host = "laptop";
    feed(b.build());
    Pkt gone;
    gone.requested = 0xC0A8000C, gone.mac[5] = 0x77;
    feed(gone.build());
    swMonitoringClientRefresh();
    std::vector<WlanStaInfo> rows;
    ASSERT_EQ(swMonitoringClientStations(rows), 0);
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0].ipAddr, 0xC0A8000Au);
    EXPECT_STREQ(rows[0].hostName, "phone");
    EXPECT_STREQ(rows[0].essid, "Office");
    EXPECT_EQ(rows[1].ipAddr, 0xC0A8000Bu);
    EXPECT_STREQ(rows[1].hostName, "laptop");
    EXPECT_EQ(hostsText(), "00-11-22-33-44-55 192.168.0.10 phone\n00-11-22-33-44-66 192.168.0.11 laptop\n");

    // sw_get_SSID leaves the merged rows for the lists.
    char ssid[33], ifName[16];
    ASSERT_EQ(sw_get_SSID(rows[1].mac, ssid, ifName), 0);
    EXPECT_STREQ(ssid, "Guest");
    ASSERT_EQ(swMonitoringClientStations(rows), 0);
    EXPECT_STREQ(rows[0].hostName, "phone");

    // A client that left every SSID loses its entry at the next refresh.
    wlsim::withState([](wlsim::State &s) {
        s.bss("eth1")->stations.clear();
        return 0;
    });
    swMonitoringClientRefresh();
    EXPECT_EQ(hostsText(), "00-11-22-33-44-66 192.168.0.11 laptop\n");
    const uint8_t unknown[6] = {9, 9, 9, 9, 9, 9};
    EXPECT_EQ(sw_get_SSID(unknown, ssid, ifName), -1);
    EXPECT_EQ(sw_get_SSID(nullptr, ssid, ifName), -1);
}

TEST_F(MonClient, TheMostRecentAssociationWins) {
    add(k2g, "Office");
    add(k5g, "Guest");
    char ssid[33], ifName[16];
    struct Case {
        uint32_t first, second;
        const char *want;
    } cases[] = {{100, 40, "Guest"}, {40, 100, "Office"}, {0, 100, "Guest"}, {30, 30, "Guest"}};
    for (const Case &c : cases) {
        wlsim_test::reset();
        station("eth1", 0x55, c.first);
        station("eth2", 0x55, c.second);
        const uint8_t mac[6] = {0, 0x11, 0x22, 0x33, 0x44, 0x55};
        ASSERT_EQ(sw_get_SSID(mac, ssid, ifName), 0);
        EXPECT_STREQ(ssid, c.want) << c.first << " " << c.second;
    }
}

// A client of the last refresh is confirmed with one request to the driver
// instead of every SSID's station list; the answers stay those of the full
// read, also for a client that moved since or is on two BSSes.
TEST_F(MonClient, ALookUpAfterARefreshAsksTheDriverOnce) {
    add(k2g, "Office");
    add(k5g, "Guest");
    station("eth1", 0x55, 30);
    station("eth2", 0x66, 40);
    swMonitoringClientRefresh();
    char ssid[33] = {}, ifName[16] = {};
    const uint8_t known[6] = {0, 0x11, 0x22, 0x33, 0x44, 0x66};
    journal::clear();
    ASSERT_EQ(sw_get_SSID(known, ssid, ifName), 0);
    EXPECT_STREQ(ssid, "Guest");
    EXPECT_STREQ(ifName, "eth2");
    EXPECT_EQ(journal::texts(journal::Kind::Iovar), std::vector<std::string>{"eth2 get sta_info 00:11:22:33:44:66"});
    EXPECT_TRUE(journal::texts(journal::Kind::Ioctl).empty());  // no band, no station list

    // Moved to the other BSS since the refresh: the full read finds it there.
    wlsim::withState([](wlsim::State &s) {
        s.bss("eth2")->stations.clear();
        return 0;
    });
    station("eth1", 0x66, 5);
    ASSERT_EQ(sw_get_SSID(known, ssid, ifName), 0);
    EXPECT_STREQ(ssid, "Office");
    // On two BSSes in the refresh: the most recent association, as ever.
    station("eth2", 0x55, 10);
    swMonitoringClientRefresh();
    const uint8_t twice[6] = {0, 0x11, 0x22, 0x33, 0x44, 0x55};
    ASSERT_EQ(sw_get_SSID(twice, ssid, ifName), 0);
    EXPECT_STREQ(ssid, "Guest");
}

}  // namespace
