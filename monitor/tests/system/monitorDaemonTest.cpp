// Monitoring on the virtual access point with real stations: two stations
// join the default SSIDs, get leases from dnsmasq in the LAN through the
// bridge and ping the LAN; the web and controller pages show them with their
// addresses and host names, the SSIDs' client counts and the interfaces'
// counters in step with the kernel's; a station that leaves is gone at the
// next refresh. Needs root or user namespaces, dnsmasq and busybox.
#include <gtest/gtest.h>

#include <cjson/cJSON.h>
#include <signal.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>

#include "device/tests/system/daemonFixture.h"

namespace {

namespace fs = std::filesystem;
using sandbox_test::Result;
using sandbox_test::run;

struct JsonDel {
    void operator()(cJSON *j) const { cJSON_Delete(j); }
};
using Json = std::unique_ptr<cJSON, JsonDel>;

const char *kApMac = "00-0a-eb-13-7b-00";

class MonitorDaemon : public sandbox_test::DaemonTest {
protected:
    void SetUp() override {
        DaemonTest::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        if (run("command -v dnsmasq && command -v busybox").status != 0) GTEST_SKIP() << "needs dnsmasq and busybox";
        start();
        waitFor([&] { return sandbox_test::readFile(dev("journal.log")).find("et robowr 16 0 ") != std::string::npos; }, 30);
        ASSERT_EQ(run(sandbox_ + " --lan -- ip addr add 192.168.0.1/24 dev lan0").status, 0);
        ASSERT_EQ(run(sandbox_ + " --lan -- dnsmasq --no-ping --port=0 --interface=lan0 --bind-interfaces "
                                 "--dhcp-range=192.168.0.100,192.168.0.150,255.255.255.0,2m --dhcp-leasefile=" +
                      (dir_ / "leases").string() + " --pid-file=" + (dir_ / "dnsmasq.pid").string() + " </dev/null >/dev/null")
                      .status,
                  0);
    }
    void TearDown() override {
        if (!dir_.empty()) {
            const int pid = std::atoi(sandbox_test::readFile(dir_ / "dnsmasq.pid").c_str());
            if (pid > 0) kill(pid, SIGTERM);
        }
        DaemonTest::TearDown();
    }
    // The administrator's browser: logged in with the factory account's digest, then the call.
    Json web(const std::string &name, const std::string &query = "") {
        login();
        const Result r = run(sandbox_ + " --exec -- curl -s -b /tmp/admin.jar 'http://127.0.0.1/zux/" + name + "?" + query + "'");
        return Json(cJSON_Parse(r.out.c_str()));
    }
    Json ctl(const std::string &name, const std::string &params = "{}") {
        const Result r = run(sandbox_ + " --exec -- curl -s -u admin:21232F297A57A5A743894A0E4A801FC3 -X POST -d '{\"func\":\"" + name + "\",\"params\":" + params +
                             "}' http://127.0.0.1/controller");
        return Json(cJSON_Parse(r.out.c_str()));
    }
    uint64_t kernel(const std::string &ifName, const char *counter) {
        return std::strtoull(run(sandbox_ + " --exec -- cat /sys/class/net/" + ifName + "/statistics/" + counter).out.c_str(),
                             nullptr, 10);
    }
    static std::string str(const cJSON *o, const char *key) {
        const cJSON *v = cJSON_GetObjectItem(o, key);
        return cJSON_IsString(v) ? v->valuestring : "";
    }
    static double num(const cJSON *o, const char *key) {
        const cJSON *v = cJSON_GetObjectItem(o, key);
        return cJSON_IsNumber(v) ? v->valuedouble : -1;
    }
    // The client page's rows once it lists n clients.
    Json clients(int n) {
        Json page;
        for (int i = 0; i < 50; ++i) {
            page = web("zux_http_monitorClientClientVskHtmLoad");
            const cJSON *data = page ? cJSON_GetObjectItem(page.get(), "data") : nullptr;
            if (data && cJSON_GetArraySize(data) == n) return page;
            std::this_thread::sleep_for(std::chrono::milliseconds(200));
        }
        return page;
    }
};

TEST_F(MonitorDaemon, StationsWithLeasesShowOnThePages) {
    ASSERT_EQ(sta("join 02:00:00:00:00:a1 QUOLNET_2.4G_000100 rssi -45 rate 144400").status, 0);
    ASSERT_EQ(sta("join 02:00:00:00:00:b2 QUOLNET_5G_000200").status, 0);
    ASSERT_EQ(sta("dhcp 02:00:00:00:00:a1 phone").status, 0);
    ASSERT_EQ(sta("dhcp 02:00:00:00:00:b2 laptop").status, 0);
    const std::string ipA = sta("exec 02:00:00:00:00:a1 -- sh -c \"ip -4 -o addr show wlan0 | awk '{print \\$4}' | cut -d/ -f1\"").out;
    ASSERT_NE(ipA.find("192.168.0."), std::string::npos) << ipA;
    EXPECT_EQ(sta("exec 02:00:00:00:00:a1 -- ping -c 20 -i 0.05 -s 1000 -q 192.168.0.1").status, 0);
    EXPECT_EQ(sta("exec 02:00:00:00:00:b2 -- ping -c 5 -i 0.05 -q 192.168.0.1").status, 0);

    Json page = clients(2);
    ASSERT_TRUE(page);
    EXPECT_TRUE(cJSON_IsTrue(cJSON_GetObjectItem(page.get(), "success")));
    const cJSON *rows = cJSON_GetObjectItem(page.get(), "data");
    ASSERT_EQ(cJSON_GetArraySize(rows), 2);
    const cJSON *a = cJSON_GetArrayItem(rows, 0), *b = cJSON_GetArrayItem(rows, 1);
    EXPECT_EQ(str(a, "MAC"), "02-00-00-00-00-a1");
    EXPECT_EQ(str(a, "IP") + "\n", ipA);
    EXPECT_EQ(str(a, "DeviceName"), "phone");
    EXPECT_EQ(str(a, "SSID"), "QUOLNET_2.4G_000100");
    EXPECT_EQ(str(a, "Radio"), "2.4GHz");
    EXPECT_EQ(num(a, "Rate"), 144);
    EXPECT_EQ(num(a, "SNR"), 47) << "-45 dBm over a -92 dBm floor";
    EXPECT_EQ(str(a, "AccessPoint"), "AP-2000-00-0a-eb-13-7b-00");
    EXPECT_EQ(str(b, "MAC"), "02-00-00-00-00-b2");
    EXPECT_EQ(str(b, "DeviceName"), "laptop");
    EXPECT_EQ(str(b, "Radio"), "5GHz");

    // The controller's list: the same clients under its own keys.
    Json c = ctl("zux_velacs_monitorClientClientVskHtmLoad");
    ASSERT_TRUE(c && cJSON_IsArray(c.get()));
    ASSERT_EQ(cJSON_GetArraySize(c.get()), 2);
    EXPECT_EQ(str(cJSON_GetArrayItem(c.get(), 1), "deviceName"), "laptop");
    EXPECT_EQ(num(cJSON_GetArrayItem(c.get(), 1), "radioId"), 1);
    EXPECT_EQ(str(cJSON_GetArrayItem(c.get(), 0), "rate"), "144");

    // One client per SSID.
    Json ssids = web("zux_http_monitorSsidVskHtmLoad");
    ASSERT_TRUE(ssids);
    const cJSON *srows = cJSON_GetObjectItem(ssids.get(), "data");
    ASSERT_EQ(cJSON_GetArraySize(srows), 2);
    EXPECT_EQ(num(cJSON_GetArrayItem(srows, 0), "clientNum"), 1);
    EXPECT_EQ(num(cJSON_GetArrayItem(srows, 1), "clientNum"), 1);
    Json aplist = ctl("zux_velacs_monitorApAplistVskHtmLoad");
    ASSERT_TRUE(aplist);
    EXPECT_EQ(num(cJSON_GetArrayItem(cJSON_GetObjectItem(aplist.get(), "data"), 0), "StaNum"), 2);

    // The radio's counters follow the kernel's once a second: after the
    // traffic, the page and the kernel agree within what trickles meanwhile.
    std::this_thread::sleep_for(std::chrono::milliseconds(2500));
    const uint64_t kRx = kernel("eth1", "rx_bytes"), kTx = kernel("eth1", "tx_bytes");
    Json ifPage = web("zux_http_monitorApInterfaceVskHtmRead", std::string("apMac=") + kApMac + "&interface=WIFI0");
    ASSERT_TRUE(ifPage);
    const cJSON *d = cJSON_GetObjectItem(ifPage.get(), "data");
    EXPECT_GE(kRx, 20000u) << "20 pings of 1000 bytes came in on eth1";
    EXPECT_LE(std::abs(num(d, "rx_bytes") - double(kRx)), 2000) << kRx;
    EXPECT_LE(std::abs(num(d, "tx_bytes") - double(kTx)), 2000) << kTx;
    Json ctlIf = ctl("zux_velacs_monitorApInterfaceVskHtmRead", std::string("{\"apMac\":\"") + kApMac + "\",\"interface\":\"WIFI0\"}");
    ASSERT_TRUE(ctlIf);
    EXPECT_LE(std::abs(num(ctlIf.get(), "rxBytes") - double(kRx)), 2000);
    // A wrong apMac form gets no page (only the engine's error).
    Json wrong = web("zux_http_monitorApInterfaceVskHtmRead", "apMac=00:0A:EB:13:7B:00&interface=WIFI0");
    EXPECT_FALSE(wrong && cJSON_GetObjectItem(wrong.get(), "data"));

    // A station that leaves is gone at the next refresh.
    ASSERT_EQ(sta("leave 02:00:00:00:00:b2").status, 0);
    page = clients(1);
    ASSERT_TRUE(page);
    rows = cJSON_GetObjectItem(page.get(), "data");
    ASSERT_EQ(cJSON_GetArraySize(rows), 1);
    EXPECT_EQ(str(cJSON_GetArrayItem(rows, 0), "MAC"), "02-00-00-00-00-a1");
}

}  // namespace
