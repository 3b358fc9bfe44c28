// Every handler the modules give the web and the controller is reached
// through its own front end, whatever its name's prefix. A guest account
// sends the requests: a change handler stops at the guest's rights (403),
// so nothing is changed, and a refusal by name (404 "not a web handler",
// "not a controller function", "unknown ...") shows a route that is missing.
// Needs root or user namespaces.
#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "device/tests/system/daemonFixture.h"

namespace {

// Decides how the client asks for a route: Web goes out as a GET under /zux/ with the guest's
// cookie, Controller as a POST to /controller that names the handler in its JSON body and carries
// Basic authentication.
enum class Front { Web, Controller };

// The name is both what the client asks for and the key its answer is found by, so a name may
// stand in kRoutes only once: were it listed for both front ends, the later answer would replace
// the earlier one and a missing route could go unseen. The front is stated for each entry because
// the prefix does not settle it; the zux_xcs_ names, for one, belong to the controller.
struct Route {
    const char *name;
    Front front;
};

// The print helpers of the qos, SNMP, SSH and trunk pages and the session
// calls the engine makes itself are no front-end handlers and are not here.
const Route kRoutes[] = {
    {"zux_IsSpecialVersion", Front::Web},
    {"zux_velacsLedGreenSet", Front::Controller},
    {"zux_HttpLedGreenGet", Front::Web},
    {"zux_HttpLedGreenSet", Front::Web},
    {"zux_HttpAPInfoGet", Front::Web},
    {"zux_HttpCurModelGet", Front::Web},
    {"zux_HttpFirmwareCheck", Front::Web},
    {"zux_HttpProgressGet", Front::Web},
    {"zux_HttpSyncGet", Front::Web},
    {"zux_HttpVskUpload", Front::Web},
    {"zux_HttpMacFilterAddMacAddr", Front::Web},
    {"zux_HttpMacFilterAddMacList", Front::Web},
    {"zux_HttpMacFilterDelMacAddr", Front::Web},
    {"zux_HttpMacFilterDelMacList", Front::Web},
    {"zux_HttpMacFilterGetAssoc", Front::Web},
    {"zux_HttpMacFilterGetEnable", Front::Web},
    {"zux_HttpMacFilterGetMacAddr", Front::Web},
    {"zux_HttpMacFilterGetMacList", Front::Web},
    {"zux_HttpMacFilterModifyMacAddr", Front::Web},
    {"zux_HttpMacFilterModifyMacList", Front::Web},
    {"zux_HttpMacFilterSetAssoc", Front::Web},
    {"zux_HttpMacFilterSetEnable", Front::Web},
    {"zux_HttpManagerAccessMacGet", Front::Web},
    {"zux_HttpManagerAccessMacSet", Front::Web},
    {"zux_HttpWebServerCtlGet", Front::Web},
    {"zux_HttpWebServerCtlSet", Front::Web},
    {"zux_Http_RAD_addTAEntry", Front::Web},
    {"zux_Http_RAD_delTAEntry", Front::Web},
    {"zux_Http_RAD_export", Front::Web},
    {"zux_Http_RAD_fileOp", Front::Web},
    {"zux_Http_RAD_getRATable", Front::Web},
    {"zux_Http_RAD_getStatus", Front::Web},
    {"zux_Http_RAD_getTATable", Front::Web},
    {"zux_Http_RAD_import", Front::Web},
    {"zux_Http_RAD_importState", Front::Web},
    {"zux_Http_RAD_scan", Front::Web},
    {"zux_Http_RAD_scanState", Front::Web},
    {"zux_Http_RAD_setStatus", Front::Web},
    {"zux_Http_get_lan_date", Front::Web},
    {"zux_Http_set_lan_date", Front::Web},
    {"zux_http_ConfCheck", Front::Web},
    {"zux_http_ConfRestore", Front::Web},
    {"zux_http_ConfigVskBin", Front::Web},
    {"zux_http_DateTimeCfgVskHtmSet", Front::Web},
    {"zux_http_DstCfgVskHtmSet", Front::Web},
    {"zux_http_LoginCheck", Front::Web},
    {"zux_http_LoginDutInfo", Front::Web},
    {"zux_http_setLoginError", Front::Web},
    {"zux_http_PortalAuthVskHtmLogin", Front::Web},
    {"zux_http_PortalCfgVskHtmGet", Front::Web},
    {"zux_http_PortalCfgVskHtmSet", Front::Web},
    {"zux_http_PortalEntryVskHtm", Front::Web},
    {"zux_http_PortalEntryVskHtmGet", Front::Web},
    {"zux_http_PortalEntryVskHtmLogin", Front::Web},
    {"zux_http_PortalFreeRuleVskHtmInsert", Front::Web},
    {"zux_http_PortalFreeRuleVskHtmLoad", Front::Web},
    {"zux_http_PortalFreeRuleVskHtmRemove", Front::Web},
    {"zux_http_PortalFreeRuleVskHtmUpdate", Front::Web},
    {"zux_http_portalUserUnauthVskHtm", Front::Web},
    {"zux_http_UserInfoVskHtm", Front::Web},
    {"zux_http_UserManageVskHtm", Front::Web},
    {"zux_http_changeUserAccount", Front::Web},
    {"zux_http_forceChpwd", Front::Web},
    {"zux_http_getUserAccount", Front::Web},
    {"zux_http_monitorApAplistVskHtmLoad", Front::Web},
    {"zux_http_monitorApClientVskHtmRead", Front::Web},
    {"zux_http_monitorApDevinfoVskHtmRead", Front::Web},
    {"zux_http_monitorApInterfaceVskHtmRead", Front::Web},
    {"zux_http_monitorApLaninfoVskHtmRead", Front::Web},
    {"zux_http_monitorApWsettingVskHtmRead", Front::Web},
    {"zux_http_monitorApWsignalVskHtmRead", Front::Web},
    {"zux_http_monitorClientClientVskHtmLoad", Front::Web},
    {"zux_http_monitorClientPortaluserVskHtmLoad", Front::Web},
    {"zux_http_monitorSsidVskHtmLoad", Front::Web},
    {"zux_http_monitorSysmodVskHtmLoad", Front::Web},
    {"zux_http_mssid_add_config", Front::Web},
    {"zux_http_mssid_del_config", Front::Web},
    {"zux_http_mssid_get_config", Front::Web},
    {"zux_http_mssid_set_config", Front::Web},
    {"zux_http_portNumGet", Front::Web},
    {"zux_http_qosGet", Front::Web},
    {"zux_http_qosSet", Front::Web},
    {"zux_http_radio_get_advance", Front::Web},
    {"zux_http_radio_get_basic", Front::Web},
    {"zux_http_radio_get_lb", Front::Web},
    {"zux_http_radio_set_advance", Front::Web},
    {"zux_http_radio_set_basic", Front::Web},
    {"zux_http_radio_set_lb", Front::Web},
    {"zux_http_rebootSys", Front::Web},
    {"zux_http_resetSys", Front::Web},
    {"zux_http_region_get_channel", Front::Web},
    {"zux_http_region_get_chanwidth", Front::Web},
    {"zux_http_region_get_code", Front::Web},
    {"zux_http_region_set_code", Front::Web},
    {"zux_http_scheduleAddProfile", Front::Web},
    {"zux_http_scheduleAddRule", Front::Web},
    {"zux_http_scheduleDelProfile", Front::Web},
    {"zux_http_scheduleDelRule", Front::Web},
    {"zux_http_scheduleGetAssoAp", Front::Web},
    {"zux_http_scheduleGetAssoSsid", Front::Web},
    {"zux_http_scheduleGetBasic", Front::Web},
    {"zux_http_scheduleGetProfile", Front::Web},
    {"zux_http_scheduleGetRule", Front::Web},
    {"zux_http_scheduleModProfile", Front::Web},
    {"zux_http_scheduleModRule", Front::Web},
    {"zux_http_scheduleSetAssoAp", Front::Web},
    {"zux_http_scheduleSetAssoSsid", Front::Web},
    {"zux_http_scheduleSetBasic", Front::Web},
    {"zux_http_set_saveConfig", Front::Web},
    {"zux_http_snmpGet", Front::Web},
    {"zux_http_snmpSet", Front::Web},
    {"zux_http_sshGet", Front::Web},
    {"zux_http_sshSet", Front::Web},
    {"zux_http_switchTrunkGet", Front::Web},
    {"zux_http_switchTrunkSet", Front::Web},
    {"zux_VelacsMacFilterAddMacAddr", Front::Controller},
    {"zux_VelacsMacFilterAddMacList", Front::Controller},
    {"zux_VelacsMacFilterDelMacAddr", Front::Controller},
    {"zux_VelacsMacFilterDelMacList", Front::Controller},
    {"zux_VelacsMacFilterModifyMacAddr", Front::Controller},
    {"zux_VelacsMacFilterModifyMacList", Front::Controller},
    {"zux_VelacsMacFilterSetAssoc", Front::Controller},
    {"zux_VelacsMacFilterSetEnable", Front::Controller},
    {"zux_velacs_DateTimeCfgSet", Front::Controller},
    {"zux_velacs_DstCfgSet", Front::Controller},
    {"zux_velacs_LanCfgGet", Front::Controller},
    {"zux_velacs_LanCfgSet", Front::Controller},
    {"zux_velacs_LoginCheck", Front::Controller},
    {"zux_velacs_PortalFreeRulesGet", Front::Controller},
    {"zux_velacs_PortalFreeRulesSet", Front::Controller},
    {"zux_velacs_PortalGet", Front::Controller},
    {"zux_velacs_PortalGetUsers", Front::Controller},
    {"zux_velacs_PortalSet", Front::Controller},
    {"zux_velacs_PortalSetUser", Front::Controller},
    {"zux_velacs_PortalSetVelacsIpPort", Front::Controller},
    {"zux_velacs_PortalSetVelacsManageMode", Front::Controller},
    {"zux_velacs_PortalSetVelacsPid", Front::Controller},
    {"zux_velacs_PortalSetWaitAuthClient", Front::Controller},
    {"zux_velacs_PortalUnauthClient", Front::Controller},
    {"zux_velacs_RADGlobalGet", Front::Controller},
    {"zux_velacs_RADGlobalSet", Front::Controller},
    {"zux_velacs_RaListlGet", Front::Controller},
    {"zux_velacs_ScanSet", Front::Controller},
    {"zux_velacs_TaListlGet", Front::Controller},
    {"zux_velacs_TrustApSet", Front::Controller},
    {"zux_velacs_UpgradeFirmware", Front::Controller},
    {"zux_velacs_accessCtrl_entry", Front::Controller},
    {"zux_velacs_changeUserAccount", Front::Controller},
    {"zux_velacs_getUserAccount", Front::Controller},
    {"zux_velacs_macblock_get", Front::Controller},
    {"zux_velacs_macblock_set", Front::Controller},
    {"zux_velacs_monitorApAplistVskHtmLoad", Front::Controller},
    {"zux_velacs_monitorApClientVskHtmRead", Front::Controller},
    {"zux_velacs_monitorApDevinfoVskHtmRead", Front::Controller},
    {"zux_velacs_monitorApDevmiscVskHtmRead", Front::Controller},
    {"zux_velacs_monitorApInterfaceVskHtmRead", Front::Controller},
    {"zux_velacs_monitorApLaninfoVskHtmRead", Front::Controller},
    {"zux_velacs_monitorApWsettingVskHtmRead", Front::Controller},
    {"zux_velacs_monitorApWsignalVskHtmRead", Front::Controller},
    {"zux_velacs_monitorChannelVskHtmRead", Front::Controller},
    {"zux_velacs_monitorClientClientVskHtmLoad", Front::Controller},
    {"zux_velacs_monitorClientPortaluserVskHtmLoad", Front::Controller},
    {"zux_velacs_monitorSsidVskHtmLoad", Front::Controller},
    {"zux_velacs_monitorSysmodVskHtmLoad", Front::Controller},
    {"zux_velacs_qosGet", Front::Controller},
    {"zux_velacs_qosSet", Front::Controller},
    {"zux_velacs_rebootSys", Front::Controller},
    {"zux_velacs_resetSys", Front::Controller},
    {"zux_velacs_rssiFilterSet", Front::Controller},
    {"zux_velacs_scheduleAddProfile", Front::Controller},
    {"zux_velacs_scheduleAddRule", Front::Controller},
    {"zux_velacs_scheduleDelProfile", Front::Controller},
    {"zux_velacs_scheduleDelRule", Front::Controller},
    {"zux_velacs_scheduleGetAssoAp", Front::Controller},
    {"zux_velacs_scheduleGetAssoSsid", Front::Controller},
    {"zux_velacs_scheduleGetBasic", Front::Controller},
    {"zux_velacs_scheduleGetProfile", Front::Controller},
    {"zux_velacs_scheduleGetRule", Front::Controller},
    {"zux_velacs_scheduleModProfile", Front::Controller},
    {"zux_velacs_scheduleModRule", Front::Controller},
    {"zux_velacs_scheduleSetAssoAp", Front::Controller},
    {"zux_velacs_scheduleSetAssoSsid", Front::Controller},
    {"zux_velacs_scheduleSetBasic", Front::Controller},
    {"zux_velacs_switchTrunkSet", Front::Controller},
    {"zux_xcs_bandsteer_get", Front::Controller},
    {"zux_xcs_bandsteer_set", Front::Controller},
    {"zux_xcs_mssid_add_config", Front::Controller},
    {"zux_xcs_mssid_del_config", Front::Controller},
    {"zux_xcs_mssid_get_config", Front::Controller},
    {"zux_xcs_mssid_set_config", Front::Controller},
    {"zux_xcs_radio_get_advance", Front::Controller},
    {"zux_xcs_radio_get_basic", Front::Controller},
    {"zux_xcs_radio_get_lb", Front::Controller},
    {"zux_xcs_radio_set_advance", Front::Controller},
    {"zux_xcs_radio_set_basic", Front::Controller},
    {"zux_xcs_radio_set_lb", Front::Controller},
    {"zux_xcs_region_get_code", Front::Controller},
    {"zux_xcs_region_set_code", Front::Controller},
};

// One request per line of the input ("web NAME" or "controller NAME") as the
// guest; prints "NAME STATUS BODY" per request, the body on one line.
constexpr const char *kClient = R"PY(
import http.client, base64, hashlib, sys
digest = hashlib.md5(b"visitPw1").hexdigest()
def request(method, path, body=None, headers={}):
    c = http.client.HTTPConnection("127.0.0.1", 80, timeout=20)
    c.request(method, path, body, headers)
    r = c.getresponse()
    return r, r.read().decode("latin1").replace("\n", " ")
r, _ = request("GET", "/zux/zux_http_LoginCheck?name=visitor&password=" + digest)
cookie = r.getheader("Set-Cookie").split(";")[0]
auth = "Basic " + base64.b64encode(("visitor:" + digest).encode()).decode()
for line in open(sys.argv[1]):
    front, name = line.split()
    if front == "web":
        r, body = request("GET", "/zux/" + name, headers={"Cookie": cookie})
    else:
        r, body = request("POST", "/controller", '{"func":"%s"}' % name, {"Authorization": auth})
    print(name, r.status, body[:120], flush=True)
)PY";

// There is no SetUp here beyond the base one, so the test calls start() itself. It gives the LAN
// side no address, because the client runs inside the device and talks to 127.0.0.1.
class FrontRoutesDaemon : public sandbox_test::DaemonTest {};

// The routes go into a file, one Python client asks for them in turn, and the answers are matched
// to the table by name. A single client run needs one login and one interpreter start for the
// whole table. The requests carry no arguments, so an answer that complains about them passes as
// well as a 403: what counts is that the front end knew the name.
TEST_F(FrontRoutesDaemon, EveryHandlerIsReachedThroughItsOwnFrontEnd) {
    start();
    // The name and password are repeated inside kClient and have to agree with it. The step is
    // fatal because without the account the client's login would bring no session cookie, and the
    // script would stop before its first route.
    ASSERT_EQ(cliRun("-c \"configure terminal\" -c \"user name visitor privilege guest secret 0 visitPw1\" -c end")
                  .status,
              0);
    // The client logs in once and cuts the cookie at its first ";", which leaves the name and
    // value. The same MD5 digest serves as the password in the login query and in the Basic
    // header. Line feeds in a body become blanks and the body is cut to 120 characters, so that an
    // answer stays one short line. Each line is flushed, so answers printed before a failure of
    // the script still reach the test.
    std::ofstream(dev("client.py")) << kClient;
    {
        // The block ends the life of the stream, which writes out and closes the list before the
        // client opens it. Otherwise the last lines could still sit in the buffer and their routes
        // would seem unanswered.
        std::ofstream list(dev("routes.txt"));
        // This is the client's input format, such as "web zux_http_qosGet". The client compares
        // the first word with "web" and sends everything else to the controller, so a third front
        // end would need a branch of its own both here and in the script.
        for (const Route &r : kRoutes) list << (r.front == Front::Web ? "web " : "controller ") << r.name << "\n";
    }
    // The requests run one after the other, each on a new connection with a 20-second timeout. A
    // timeout raises an exception in the script and ends it, so the routes after the one that hung
    // have no line either.
    const std::string out = inside("python3 " + dev("client.py").string() + " " + dev("routes.txt").string());
    std::map<std::string, std::string> replies;
    std::istringstream lines(out);
    // The key is the text before the first blank and the value is the whole line: "zux_http_qosSet
    // 403 ..." is filed under zux_http_qosSet. A line without a blank is filed under itself, since
    // find then gives npos and substr takes everything; no route looks it up.
    for (std::string line; std::getline(lines, line);) replies[line.substr(0, line.find(' '))] = line;
    // The loop goes through the table and not through the replies, so a route without an answer is
    // noticed.
    for (const Route &r : kRoutes) {
        SCOPED_TRACE(r.name);
        auto it = replies.find(r.name);
        // Fatal, since the answer is read through this iterator next. The message holds the
        // client's full output, whose last lines show how far it came.
        ASSERT_NE(it, replies.end()) << "no answer\n" << out;
        const std::string &reply = it->second;
        // The blanks on both sides pick out the status field of "NAME 404 BODY" and leave out the
        // same digits inside a longer number. With an empty body the second blank is still there,
        // because print puts one between its arguments.
        EXPECT_EQ(reply.find(" 404 "), std::string::npos) << reply;
        // Catches a refusal by name that comes with a status other than 404. The words have to
        // fall within the first 120 characters of the body, as the client passes on no more.
        for (const char *refusal : {"not a web handler", "not a controller function", "unknown handler",
                                    "unknown function"})
            EXPECT_EQ(reply.find(refusal), std::string::npos) << reply;
    }
    // The guest's rights still hold for the handlers named otherwise.
    EXPECT_NE(replies["zux_velacsLedGreenSet"].find(" 403 "), std::string::npos) << replies["zux_velacsLedGreenSet"];
}

}  // namespace
