// The device pages of the web and the controller on the virtual access
// point: the CPU keys per core, the LAN page, the radio settings texts as the
// radios change, the device facts, the working mode, the SSIDs of a band,
// the signal and channel pages and their refusals, the device's client page,
// and the portal users with their two times (since the login, since the
// association). Needs root or user namespaces.
#include <gtest/gtest.h>

#include <cjson/cJSON.h>

#include <cstdlib>
#include <memory>
#include <regex>
#include <string>

#include "device/tests/system/daemonFixture.h"

namespace {

// Frees the whole tree when a Json goes out of scope. The pointers that item, data and
// cJSON_GetArrayItem hand out lie inside that tree, so they hold only as long as the Json they
// came from is neither destroyed nor reassigned.
struct JsonDel {
    void operator()(cJSON *j) const { cJSON_Delete(j); }
};
using Json = std::unique_ptr<cJSON, JsonDel>;

// The form the pages take and give, lower-case hex with dashes; it is also the tail of the device
// name the pages report, AP-2000-00-0a-eb-13-7b-00.
const std::string kApMac = "00-0a-eb-13-7b-00";

// Fetches pages through both front ends and turns them into cJSON trees. A reply that is not JSON
// becomes an empty Json, and the lookup helpers accept null objects, so a missing page fails an
// expectation instead of crashing the test.
class MonitorPages : public sandbox_test::DaemonTest {
protected:
    void SetUp() override {
        DaemonTest::SetUp();
        // A skip or fatal failure in the base SetUp returns only from that function, so it has to
        // be tested here before the daemon is started.
        if (IsSkipped() || HasFatalFailure()) return;
        start();
    }
    Json webPage(const std::string &name, const std::string &query = "") {
        // An empty query goes through get, anything else through web with the query appended by
        // the fixture.
        return Json(cJSON_Parse((query.empty() ? get(name) : web(name, query)).c_str()));
    }
    Json ctlPage(const std::string &name, const std::string &params = "{}") {
        // params is pasted into the request as it stands, so it must already be the text of a JSON
        // object.
        return Json(cJSON_Parse(controller("{\"func\":\"" + name + "\",\"params\":" + params + "}").c_str()));
    }
    // cJSON returns null for a null object, so lookups can be chained without a check; it also
    // ignores the case of the key.
    static const cJSON *item(const cJSON *o, const char *key) { return cJSON_GetObjectItem(o, key); }
    static std::string str(const cJSON *o, const char *key) {
        const cJSON *v = item(o, key);
        // A missing key or a value that is not a string reads as "(none)", which tells it apart
        // from an empty text in a failure message.
        return cJSON_IsString(v) ? v->valuestring : "(none)";
    }
    // The web pages' frame: success, then the object or list in "data".
    static const cJSON *data(const Json &page) {
        // A page without success true counts as no page, even if it has data.
        return page && cJSON_IsTrue(item(page.get(), "success")) ? item(page.get(), "data") : nullptr;
    }
    // Keys prefix0, prefix1, ... in order, as numbers 0-100; how many.
    static int coreKeys(const cJSON *o, const std::string &prefix) {
        // Counting stops at the first gap: with sys_cpu, sys_cpu0 and sys_cpu1 present the result
        // is 2, as the key without a number is never asked for. A value out of range is reported
        // but still counted.
        int n = 0;
        for (;; ++n) {
            const cJSON *v = item(o, (prefix + std::to_string(n)).c_str());
            if (!v) return n;
            EXPECT_TRUE(cJSON_IsNumber(v) && v->valueint >= 0 && v->valueint <= 100) << prefix << n;
        }
    }
    // more has to bring its own separator: "&" in this query form, a leading comma in the JSON
    // form below.
    std::string apMacQuery(const std::string &more = "") { return "apMac=" + kApMac + more; }
    std::string apMacJson(const std::string &more = "") { return "{\"apMac\":\"" + kApMac + "\"" + more + "}"; }
};

// Walks the device pages in one daemon run, comparing the web's answer with the controller's where
// both are read. The order matters for the radio texts, since the factory values must be read
// before the CLI changes the 5 GHz radio.
TEST_F(MonitorPages, DeviceLanAndRadioPagesOfBothFrontEnds) {
    // The statistics thread's first CPU sample comes a few seconds after start-up.
    Json dev;
    // The lambda assigns to dev, so the page that ended the wait is the one the checks below read.
    ASSERT_TRUE(waitFor([&] { return data(dev = webPage("zux_http_monitorApDevinfoVskHtmRead", apMacQuery())); }, 20));
    // The digit in the pattern leaves out the total line, which starts with "cpu" and a space. It
    // is counted inside the sandbox, where the daemon runs.
    const int cores = std::atoi(inside("grep -c \"^cpu[0-9]\" /proc/stat").c_str());
    // Without this, a failed grep giving 0 would agree with a page that has no core keys at all.
    ASSERT_GE(cores, 1);
    // One key per core after the all-CPU one: the web's sys_cpuN, the controller's cpuUtiN.
    EXPECT_EQ(coreKeys(data(dev), "sys_cpu"), cores);
    EXPECT_TRUE(cJSON_IsNumber(item(data(dev), "sys_cpu")));
    EXPECT_EQ(str(data(dev), "dev_name"), "AP-2000-" + kApMac);
    // This controller page has no success and data frame, so its keys are read from the root
    // object.
    Json ctlDev = ctlPage("zux_velacs_monitorApDevinfoVskHtmRead", apMacJson());
    ASSERT_TRUE(ctlDev);
    EXPECT_EQ(coreKeys(ctlDev.get(), "cpuUti"), cores);
    EXPECT_EQ(str(ctlDev.get(), "name"), "AP-2000-" + kApMac);

    // The LAN: br1's address and mask, the device MAC, the one port's link.
    Json lan = webPage("zux_http_monitorApLaninfoVskHtmRead", apMacQuery());
    ASSERT_TRUE(data(lan));
    EXPECT_EQ(str(data(lan), "mac_addr"), kApMac);
    EXPECT_EQ(str(data(lan), "ip_addr"), "192.168.0.254");
    EXPECT_EQ(str(data(lan), "subnet_mask"), "255.255.255.0");
    EXPECT_EQ(str(data(lan), "lan_port"), "1000Mbps-FULL");
    Json ctlLan = ctlPage("zux_velacs_monitorApLaninfoVskHtmRead", apMacJson());
    ASSERT_TRUE(ctlLan);
    // The controller nests the LAN values one level down; if lanInfo is missing, li is null and
    // each text below reads "(none)".
    const cJSON *li = item(ctlLan.get(), "lanInfo");
    EXPECT_EQ(str(li, "ip"), "192.168.0.254");
    EXPECT_EQ(str(li, "mask"), "255.255.255.0");
    EXPECT_EQ(str(li, "mode"), "1000Mbps-FULL");

    // The radio settings texts, before and after the 5 GHz radio changes.
    struct Radio {
        // The id is text because it goes into the web query and, quoted, into the controller's
        // parameters; the rest are the texts expected from both.
        const char *id, *channel, *width, *mode, *rate, *power;
    };
    // An ASSERT in here leaves only the lambda, so the test itself goes on after a missing page.
    // The trace adds the stage and the radio to each failure.
    auto checkRadios = [&](const Radio (&want)[2], const char *when) {
        for (const Radio &r : want) {
            SCOPED_TRACE(std::string(when) + ", radio " + r.id);
            Json w = webPage("zux_http_monitorApWsettingVskHtmRead", apMacQuery(std::string("&radioId=") + r.id));
            Json c = ctlPage("zux_velacs_monitorApWsettingVskHtmRead", apMacJson(std::string(",\"radioId\":\"") + r.id + "\""));
            ASSERT_TRUE(data(w) && c) << (w ? cJSON_PrintUnformatted(w.get()) : "web: no page") << " / "
                                      << (c ? cJSON_PrintUnformatted(c.get()) : "controller: no page");
            // The cast gives both list elements the same type, without which the loop's list
            // cannot be deduced.
            for (const cJSON *o : {data(w), static_cast<const cJSON *>(c.get())}) {
                EXPECT_EQ(str(o, "channel"), r.channel);
                EXPECT_EQ(str(o, "bandWidth"), r.width);
                EXPECT_EQ(str(o, "rdMode"), r.mode);
                EXPECT_EQ(str(o, "txRate"), r.rate);
                EXPECT_EQ(str(o, "txPower"), r.power);
                // The region is a number, unlike the texts above; -1 stands for a missing key.
                EXPECT_EQ(item(o, "region") ? item(o, "region")->valueint : -1, 841);
            }
        }
    };
    // The frequency follows from the channel: 2407 + 5 * 6 = 2437 MHz in the lower band, 5000 + 5
    // * 36 = 5180 MHz in the upper.
    checkRadios({{"0", "6/2437MHz", "20/40MHz", "b/g/n Mixed", "144.0Mbps", "20dBm"},
                 {"1", "36/5180MHz", "20/40/80MHz", "a/n/ac Mixed", "866.5Mbps", "20dBm"}},
                "factory");
    // Interface 1/1/1 is the radio the pages call 1. The commands run in the order given, as
    // channel and power apply to the interface entered before them.
    ASSERT_EQ(cliRun("-c 'configure terminal' -c 'interface dot11radio 1/1/1' -c 'channel 44' -c 'power 17' -c end").status, 0);
    // Radio 0 is checked again to show that the change stayed on the other radio; on radio 1 only
    // channel and power differ from before.
    checkRadios({{"0", "6/2437MHz", "20/40MHz", "b/g/n Mixed", "144.0Mbps", "20dBm"},
                 {"1", "44/5220MHz", "20/40/80MHz", "a/n/ac Mixed", "866.5Mbps", "17dBm"}},
                "5 GHz on channel 44 at 17 dBm");

    // Device facts: bands and features of the product, its region.
    Json misc = ctlPage("zux_velacs_monitorApDevmiscVskHtmRead", apMacJson());
    ASSERT_TRUE(misc);
    EXPECT_TRUE(cJSON_IsTrue(item(misc.get(), "support_5g")));
    EXPECT_TRUE(cJSON_IsTrue(item(misc.get(), "support_11ac")));
    EXPECT_TRUE(cJSON_IsFalse(item(misc.get(), "support_lag"))) << "one LAN port";
    EXPECT_EQ(item(misc.get(), "customizeRegion") ? item(misc.get(), "customizeRegion")->valueint : -1, 841);

    // The working mode, and the controller's SSID list of one band.
    Json sys = webPage("zux_http_monitorSysmodVskHtmLoad");
    ASSERT_TRUE(data(sys));
    Json ctlSys = ctlPage("zux_velacs_monitorSysmodVskHtmLoad");
    ASSERT_TRUE(ctlSys);
    // Both front ends use the same key names here, so one loop covers them.
    for (const cJSON *o : {data(sys), static_cast<const cJSON *>(ctlSys.get())}) {
        EXPECT_EQ(str(o, "workmode"), "standalone");
        EXPECT_EQ(str(o, "dutMode"), "AP-2000");
    }
    // The first element spells out the pair type and the second takes it over. Here radioId is
    // sent as a number, not as quoted text.
    for (const auto &[band, name] : {std::pair<int, const char *>{0, "QUOLNET_2.4G_000100"}, {1, "QUOLNET_5G_000200"}}) {
        Json ssids = ctlPage("zux_velacs_monitorSsidVskHtmLoad", "{\"radioId\":" + std::to_string(band) + "}");
        // Exactly one entry shows that the list is filtered by band, since each band has an SSID
        // of its own.
        ASSERT_TRUE(ssids && cJSON_GetArraySize(ssids.get()) == 1) << band;
        EXPECT_EQ(str(cJSON_GetArrayItem(ssids.get(), 0), "ssidName"), name);
    }
    EXPECT_FALSE(ctlPage("zux_velacs_monitorSsidVskHtmLoad")) << "no radioId";

    // Signal and channel pages: fixed answers, refused without their parameters.
    Json sig = ctlPage("zux_velacs_monitorApWsignalVskHtmRead", apMacJson(",\"radioId\":\"0\""));
    ASSERT_TRUE(sig);
    for (const char *k : {"signal", "noise", "snr", "ccq"}) EXPECT_EQ(str(sig.get(), k), "N/A") << k;
    Json chan = ctlPage("zux_velacs_monitorChannelVskHtmRead", "{\"radioId\":\"1\",\"channelWidth\":\"2\"}");
    // Unlike the controller's device and LAN pages, this one comes in the success and data frame.
    ASSERT_TRUE(data(chan));
    ASSERT_EQ(cJSON_GetArraySize(data(chan)), 2);
    EXPECT_EQ(str(cJSON_GetArrayItem(data(chan), 0), "name"), "Auto");
    // Each entry drops a parameter its page needs, or, for the LAN page, names a MAC ending in 01
    // that is not this device's. All five functions answered above with full parameters, so a
    // refusal here comes from the parameters.
    struct Refused {
        const char *func, *params;
    } refused[] = {
        {"zux_velacs_monitorApWsignalVskHtmRead", "{\"apMac\":\"00-0a-eb-13-7b-00\"}"},
        {"zux_velacs_monitorApWsettingVskHtmRead", "{\"apMac\":\"00-0a-eb-13-7b-00\"}"},
        {"zux_velacs_monitorChannelVskHtmRead", "{\"radioId\":\"1\"}"},
        {"zux_velacs_monitorApLaninfoVskHtmRead", "{\"apMac\":\"00-0a-eb-13-7b-01\"}"},
        {"zux_velacs_monitorApDevmiscVskHtmRead", "{}"},
    };
    for (const Refused &r : refused) EXPECT_FALSE(ctlPage(r.func, r.params)) << r.func << " " << r.params;
    // The web's refusal is looked for in the raw reply, hence web and not webPage.
    EXPECT_NE(web("zux_http_monitorApWsignalVskHtmRead", apMacQuery()).find("\"result\":-1"), std::string::npos)
        << "no radioId: refused";
}

// Follows one station from association to portal login and checks that it moves from the client
// list to the portal user list. Its association time is set to over an hour beforehand, so the two
// times cannot be mistaken for each other.
TEST_F(MonitorPages, PortalUsersCarryTheTimeSinceTheirLoginAndTheirAssociation) {
    const std::string mac = "02:00:00:00:00:a1";
    // The exit leaves the SSID's own settings, so that the portal password is then set at the
    // configuration level.
    ASSERT_EQ(cliRun("-c 'configure terminal' -c 'ssid Guest dot11radio 1/1/1' -c 'portal enable' -c 'status enable' "
                     "-c exit -c 'portal auth-type local-account Secret1' -c end")
                  .status,
              0);
    // Makes the station report 3700 seconds of association, which is 3600 + 60 + 40.
    ASSERT_EQ(sta("join " + mac + " Guest secs 3700").status, 0);
    // This fixture starts no DHCP server, so the station gets a fixed address in the LAN's subnet
    // to reach the device at 192.168.0.254.
    ASSERT_EQ(sta("exec " + mac + " -- ip addr add 192.168.0.51/24 dev wlan0").status, 0);
    // True only when the list holds this one station and nothing else; the pages write the MAC
    // with dashes where the join used colons.
    auto listed = [&](const char *func) {
        Json page = ctlPage(func);
        return page && cJSON_GetArraySize(page.get()) == 1 && str(cJSON_GetArrayItem(page.get(), 0), "mac") == "02-00-00-00-00-a1";
    };
    // Waiting for the client list first gives the next check its meaning: the station is known by
    // then, yet is no portal user.
    ASSERT_TRUE(waitFor([&] { return listed("zux_velacs_monitorClientClientVskHtmLoad"); }, 10)) << "held, not yet a portal user";
    EXPECT_FALSE(listed("zux_velacs_monitorClientPortaluserVskHtmLoad"));
    // The device's own client page lists it too, the controller's with the radio as a number.
    Json apWeb = webPage("zux_http_monitorApClientVskHtmRead", apMacQuery());
    ASSERT_TRUE(data(apWeb) && cJSON_GetArraySize(data(apWeb)) == 1);
    EXPECT_EQ(str(cJSON_GetArrayItem(data(apWeb), 0), "Radio"), "5GHz");
    Json apCtl = ctlPage("zux_velacs_monitorApClientVskHtmRead", apMacJson());
    ASSERT_TRUE(data(apCtl) && cJSON_GetArraySize(data(apCtl)) == 1);
    EXPECT_EQ(str(cJSON_GetArrayItem(data(apCtl), 0), "MAC"), "02-00-00-00-00-a1");
    EXPECT_TRUE(cJSON_IsNumber(item(cJSON_GetArrayItem(data(apCtl), 0), "Radio")));

    // The request is sent from the station itself. The inner quotes keep the shell from splitting
    // the URL at its ampersands.
    const sandbox_test::Result login = sta("exec " + mac +
                                           " -- curl -s \"http://192.168.0.254/zux/zux_http_PortalEntryVskHtmLogin?"
                                           "username=&password=Secret1&clientMAC=" + mac + "\"");
    // This asks only for a reply that carries the key; that the login took effect is shown by the
    // wait below.
    ASSERT_NE(login.out.find("\"success\""), std::string::npos) << login.out;
    ASSERT_TRUE(waitFor([&] { return listed("zux_velacs_monitorClientPortaluserVskHtmLoad"); }, 10)) << login.out;
    EXPECT_FALSE(listed("zux_velacs_monitorClientClientVskHtmLoad")) << "a portal user leaves the client list";

    // activeTime counts from the login, duration from the association (3700 s).
    Json users = ctlPage("zux_velacs_monitorClientPortaluserVskHtmLoad");
    const cJSON *u = cJSON_GetArrayItem(users.get(), 0);
    // The exact text requires the reported association time to stay at the 3700 seconds given at
    // the join, however long the login took.
    EXPECT_EQ(str(u, "duration"), "0 days 01:01:40");
    // Accepts any value under a minute, which leaves room for a slow run but would reject the
    // association's 01:01:40.
    EXPECT_TRUE(std::regex_match(str(u, "activeTime"), std::regex("0 days 00:00:[0-5][0-9]"))) << str(u, "activeTime");
    EXPECT_EQ(str(u, "ssid"), "Guest");
    // This local hides the fixture's web method for the rest of the test.
    Json web = webPage("zux_http_monitorClientPortaluserVskHtmLoad");
    ASSERT_TRUE(data(web));
    ASSERT_EQ(cJSON_GetArraySize(data(web)), 1);
    const cJSON *w = cJSON_GetArrayItem(data(web), 0);
    EXPECT_EQ(str(w, "MAC"), "02-00-00-00-00-a1");
    EXPECT_TRUE(std::regex_match(str(w, "ActiveTime"), std::regex("0 days 00:00:[0-5][0-9]"))) << str(w, "ActiveTime");
}

}  // namespace
