/*
 * Resets the device to its factory configuration and reboots it, for the engine, the web, the
 * command line and the reset notification. All four reset paths end in factoryReset, which signals
 * on the LEDs, removes or restores the saved files and then asks for the reboot. Reboots and GPIO
 * pin changes are LedRequest messages passed to ledSendMessage. The management address in the web
 * reply is kept under g_ipLock and follows the address-change notification once swSysResetInit has
 * subscribed.
 */
#include "platform/swSysReset.h"

#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>

#include <cjson/cJSON.h>

#include "core/cli_core.h"
#include "core/cmdRow.h"
#include "core/events.h"
#include "core/jsonPrint.h"
#include "device/runner.h"
#include "pal/clock.h"
#include "pal/notify.h"
#include "platform/nmProductInfo.h"
#include "platform/swLed.h"

namespace {

CmdTable l_cmds;

std::mutex g_ipLock;
char g_defaultIp[20] = "192.168.0.254";

// The controller's state files sit beside the saved-file marker.
std::string controllerIpPath() {
    std::string marker = cli_core_path::marker();
    // "/a/b/saved" gives "/a/b/controller_ip". Without a slash, rfind returns npos, npos + 1 wraps
    // to 0 and the bare file name remains.
    return marker.substr(0, marker.rfind('/') + 1) + "controller_ip";
}

bool exists(const std::string &path) { return access(path.c_str(), F_OK) == 0; }

// Blocks its caller for about three seconds of LED signals before it touches a file. The reboot
// request comes last, so the files are already in place when the device restarts.
void factoryReset() {
    ledGreenSet(0);
    ledSendRequest("red", LED_FLASH, 2);
    plat_sleep(1);
    ledRedSet(0);
    ledSendRequest("gre", LED_FLASH, 2);
    plat_sleep(1);
    ledGreenSet(0);
    ledSendRequest("yel", LED_FLASH, 2);
    plat_sleep(1);
    ledYellowSet(0);

    const std::string config = cli_core_path::config();
    dev_systemf("rm -f %s", config.c_str());
    if (nm_forSpainCardova() == 1) {
        const std::string backup = cli_core_path::spainBackup(), def = cli_core_path::spainDefault();
        // An existing backup wins over the shipped default. Without one, the default is copied to
        // both places, so the next reset finds a backup and takes this branch.
        if (exists(backup)) {
            std::printf("restore config for Cardova\n");
            dev_systemf("cp %s %s", backup.c_str(), config.c_str());
        } else if (exists(def)) {
            std::printf("back up and config for Cardova\n");
            dev_systemf("cp %s %s", def.c_str(), backup.c_str());
            dev_systemf("cp %s %s", def.c_str(), config.c_str());
        }
    }
    dev_systemf("rm -rf %s 2>/dev/null", cli_core_path::marker().c_str());
    dev_systemf("rm -rf %s 2>/dev/null", controllerIpPath().c_str());
    zux_velacs_rebootSys(nullptr, nullptr);
}

void onSysReset(void *) { factoryReset(); }

// Gives -1 for an option that was not entered, so each pin can be set without naming the others.
int32_t pinParam(ZuxParams *args, const char *name) {
    int32_t v = -1;
    if (zux_param_get_int(args, name, &v) != 0) v = -1;
    return v;
}

}  // namespace

int zux_velacs_resetSys(ZuxEnv *, ZuxParams *) {
    factoryReset();
    return 0;
}
ZUX_HANDLER_DOC(l_cmds, zux_velacs_resetSys, "", "0");

int zux_velacs_rebootSys(ZuxEnv *, ZuxParams *) {
    // The reboot is a message and not a command run here, so this returns without waiting for the
    // restart.
    LedRequest r{};
    r.command = LED_CMD_REBOOT;
    ledSendMessage(r);
    return 0;
}
ZUX_HANDLER_DOC(l_cmds, zux_velacs_rebootSys, "", "0");

// The web handlers answer first; the device then resets or reboots.
int zux_http_resetSys(ZuxEnv *env, ZuxParams *) {
    cJSON *root = cJSON_CreateObject();
    if (!root) return -1;
    cJSON_AddBoolToObject(root, "success", true);
    cJSON_AddStringToObject(root, "process", "reset");
    cJSON_AddNumberToObject(root, "resetTime", 5);
    cJSON_AddNumberToObject(root, "rebootTime", 50);
    // cJSON copies the string, so the thread-local buffer behind it may change later.
    cJSON_AddStringToObject(root, "defaultIP", swSysGetDefaultIp());
    httpJsonPrint(env, root);
    cJSON_Delete(root);
    // A separate thread keeps the LED pauses out of the web handler; detached, it needs no join
    // and runs on after the handler returns.
    std::thread(factoryReset).detach();
    return 0;
}
ZUX_HANDLER_DOC(l_cmds, zux_http_resetSys, "", "0 the reset begins after the reply; -1 no memory for the reply");

int zux_http_rebootSys(ZuxEnv *env, ZuxParams *) {
    cJSON *root = cJSON_CreateObject();
    if (!root) return -1;
    cJSON_AddBoolToObject(root, "success", true);
    cJSON_AddStringToObject(root, "process", "reboot");
    cJSON_AddNumberToObject(root, "wholeTime", 50);
    httpJsonPrint(env, root);
    cJSON_Delete(root);
    // No thread is needed here, since the request has no pauses of its own.
    zux_velacs_rebootSys(nullptr, nullptr);
    return 0;
}
ZUX_HANDLER_DOC(l_cmds, zux_http_rebootSys, "", "0 the reboot begins after the reply; -1 no memory for the reply");

int zux_cli_resetSys(ZuxEnv *, ZuxParams *) {
    factoryReset();
    return 0;
}
CLI_CMD(l_cmds, zux_cli_resetSys, CliMode::Privileged, "system reset", "Reset the device to its factory configuration and reboot");

int zux_cli_rebootSys(ZuxEnv *, ZuxParams *) {
    zux_velacs_rebootSys(nullptr, nullptr);
    return 0;
}
CLI_CMD(l_cmds, zux_cli_rebootSys, CliMode::Privileged, "system reboot", "Reboot the device");

int zux_cli_gpioConfig(ZuxEnv *, ZuxParams *args) {
    // The names must match those in the command syntax below, or the option reads as -1.
    swSysGpioConfig(pinParam(args, "led_red_pin"), pinParam(args, "led_green_pin"), pinParam(args, "led_yellow_pin"),
                    pinParam(args, "key_reset_pin"), pinParam(args, "key_reboot_pin"));
    return 0;
}
CLI_CMD(l_cmds, zux_cli_gpioConfig, CliMode::Privileged,
        "system gpio [red-led {led_red_pin:int}] [green-led {led_green_pin:int}] [yellow-led {led_yellow_pin:int}] "
        "[reset-key {key_reset_pin:int}] [reboot-key {key_reboot_pin:int}]",
        "GPIO pins of the LEDs and keys");

int swSysGpioConfig(int32_t redLed, int32_t greenLed, int32_t yellowLed, int32_t resetKey, int32_t rebootKey) {
    LedRequest r{};
    r.command = LED_CMD_GPIO;
    // The order is part of the message: red, green, yellow, reset key, reboot key.
    const int32_t pins[5] = {redLed, greenLed, yellowLed, resetKey, rebootKey};
    std::memcpy(r.pins, pins, sizeof pins);
    return ledSendMessage(r);
}

void swSysSetDefaultIp(void *payload) {
    if (!payload) return;
    uint32_t a;
    std::memcpy(&a, payload, sizeof a);
    std::lock_guard<std::mutex> g(g_ipLock);
    std::snprintf(g_defaultIp, sizeof g_defaultIp, "%u.%u.%u.%u", a >> 24, a >> 16 & 255, a >> 8 & 255, a & 255);
}

// Returns a copy owned by the calling thread, so the pointer stays usable after the lock is
// released. The same thread's next call overwrites it.
const char *swSysGetDefaultIp() {
    static thread_local char copy[20];
    std::lock_guard<std::mutex> g(g_ipLock);
    std::memcpy(copy, g_defaultIp, sizeof copy);
    return copy;
}

int swSysResetInit() {
    // Only the command registration decides the return value; both notifications are subscribed
    // either way.
    int rc = cmdRegister(ZUX_MOD_DEFAULT, l_cmds);
    notify_reg(NOTIFY_SYS_RESET, onSysReset, 10);
    notify_reg(NOTIFY_MGMT_IP_CHANGE, swSysSetDefaultIp, 10);
    return rc;
}
