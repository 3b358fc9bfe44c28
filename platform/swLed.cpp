/*
 * Turns LED requests into messages for the LED daemon and keeps the user's setting for the green
 * LED. The web, CLI and velacs handlers share setFromArgs, which stores the setting and then sends
 * it, while the LED helpers all build their message in ledSendRequest. The start-up signal flashes
 * the green LED and then returns it to the stored setting. That setting is atomic because handlers
 * and the start-up thread both use it.
 */
#include "platform/swLed.h"

#include <unistd.h>

#include <atomic>
#include <cstring>
#include <thread>

#include "core/cli_core.h"
#include "core/cmdRow.h"
#include "core/jsonPrint.h"
#include "pal/clock.h"
#include "pal/qnmsg.h"

#include <cjson/cJSON.h>

namespace {

CmdTable l_cmds;
// 0 when the user turned the green LED off; any other value lights it.
std::atomic<int> g_greenSetting{1};

constexpr const char *kGpioReady = "/tmp/gpio_ready.lock";

// Only 1 and 0 have a text. A stored value of 5 lights the LED but is reported as "error".
const char *enableText(int v) { return v == 1 ? "on" : v == 0 ? "off" : "error"; }

// Reports the stored setting, not the outcome of the LED message. The data object belongs to root,
// so the single delete frees the whole tree once it has been printed.
int webReply(ZuxEnv *env) {
    cJSON *root = cJSON_CreateObject();
    cJSON_AddNumberToObject(root, "error", 0);
    cJSON_AddBoolToObject(root, "success", true);
    cJSON *data = cJSON_AddObjectToObject(root, "data");
    cJSON_AddStringToObject(data, "enable", enableText(g_greenSetting.load()));
    httpJsonPrint(env, root);
    cJSON_Delete(root);
    return ZUX_HTTP_REPLY_DONE;
}

// A request without "enable" changes nothing.
bool setFromArgs(ZuxParams *args) {
    // The setting is stored before the message goes out, so the start-up thread sees the new value
    // even if it reads it at that moment.
    int32_t enable = 0;
    if (zux_param_get_int(args, "enable", &enable) != 0) return false;
    g_greenSetting = enable;
    ledGreenSet(enable);
    return true;
}

}  // namespace

int ledSendMessage(const LedRequest &request) {
    QnMsgEnvelope e{};
    e.type = 9;
    e.flag = 1;
    e.payload = &request;
    e.length = sizeof request;
    return qnmsg_send(&e);
}

int ledSendRequest(const char *colour, uint32_t state, uint32_t mode) {
    LedRequest r{};
    r.command = LED_CMD_LED;
    r.led.state = state;
    // Copies at most three characters into the zeroed field, which leaves the NUL in place:
    // "green" would be sent as "gre".
    if (colour) std::memcpy(r.led.colour, colour, strnlen(colour, sizeof r.led.colour - 1));
    // A mode of 0 is replaced by 2, the mode the plain on and off helpers pass.
    r.led.mode = mode == 0 ? 2 : mode;
    return ledSendMessage(r);
}

int ledGreenSet(int on) { return ledSendRequest("gre", on ? LED_ON : LED_OFF, 2); }
int ledGreenFlash() { return ledSendRequest("gre", LED_FLASH, 1); }
int ledYellowSet(int on) { return ledSendRequest("yel", on ? LED_ON : LED_OFF, 2); }
int ledYellowFlash() { return ledSendRequest("yel", LED_FLASH, 3); }
int ledRedSet(int on) { return ledSendRequest("red", on ? LED_ON : LED_OFF, 2); }
int ledRedFlash() { return ledSendRequest("red", LED_FLASH, 1); }
int ledGreenSetting() { return g_greenSetting.load(); }

int zux_HttpLedGreenSet(ZuxEnv *env, ZuxParams *args) {
    setFromArgs(args);
    return webReply(env);
}
ZUX_HANDLER_DOC(l_cmds, zux_HttpLedGreenSet, "enable:int", "17893");

int zux_HttpLedGreenGet(ZuxEnv *env, ZuxParams *) { return webReply(env); }
ZUX_HANDLER_DOC(l_cmds, zux_HttpLedGreenGet, "", "17893, as a set answers");

int zux_CliLedGreenSet(ZuxEnv *, ZuxParams *args) {
    setFromArgs(args);
    return 0;
}
// Both commands run the same handler; the default in braces supplies enable as 1 or 0.
CLI_CMD(l_cmds, zux_CliLedGreenSet, CliMode::Config, "led-on {enable=1}", "Light the green LED");
CLI_CMD(l_cmds, zux_CliLedGreenSet, CliMode::Config, "no led-on {enable=0}", "Turn the green LED off");

int zux_velacsLedGreenSet(ZuxEnv *, ZuxParams *args) {
    setFromArgs(args);
    return 0;
}
ZUX_HANDLER_DOC(l_cmds, zux_velacsLedGreenSet, "enable:int", "0");

int zux_CliLedConfig_set(ZuxEnv *env, ZuxParams *args) {
    int32_t type = -1;
    if (zux_param_get_int(args, "config_type", &type) != 0 || type != 1) return -1;
    // Lit is the default, so only the setting 0 produces a line in the running configuration.
    if (g_greenSetting.load() == 0) zux_print(env, "no led-on");
    return 0;
}
ZUX_HANDLER_DOC(l_cmds, zux_CliLedConfig_set, "config_type:int", "0 its lines of the running configuration printed; -1 config_type missing or not 1");

int swLedInit() {
    int rc = cmdRegister(ZUX_MOD_DEFAULT, l_cmds);
    // The callback is given as text, so a renamed handler must be changed here too.
    cli_running_config_register(kCoreProcess, ZUX_MOD_LED, "zux_CliLedConfig_set", 50);
    return rc;
}

// The green LED flashes two seconds, then shows the setting; start-up does
// not wait for the end of the signal.
void swLedStartupWait() {
    while (access(kGpioReady, R_OK) != 0) plat_sleep(1);
    while (ledGreenFlash() != 0) plat_sleep(2);
    // The setting is read after the two seconds, so a change made during the flashing is the one
    // shown.
    std::thread([] {
        plat_sleep(2);
        ledGreenSet(g_greenSetting.load());
    }).detach();
}

namespace swLed_test {
void reset() { g_greenSetting = 1; }
}  // namespace swLed_test
