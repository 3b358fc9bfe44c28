/*
 * Reports the device's identity and status and carries out save, reset and reboot requests. Most
 * calls share one pattern: enter() records the function's number in the error cell, a lower layer
 * does the work, and result() packs the outcome into a code. A nested numbered call changes that
 * cell, so callers enter() again before they build their own result. The MAC is kept in flash and
 * in a memory copy under g_macLock. swSysInit fills that copy and registers the connection that
 * the log write-back runs on.
 */
#include "platform/swSys.h"

#include <atomic>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <mutex>
#include <unistd.h>

#include "admin/cfgBackup.h"
#include "admin/swCli.h"
#include "admin/sysManageCli.h"
#include "admin/ucCli.h"
#include "core/cli_core.h"
#include "core/logCodes.h"
#include "core/shr_err.h"
#include "core/sysTime.h"
#include "device/runner.h"
#include "engine/zux.h"
#include "pal/clock.h"
#include "pal/product.h"
#include "pal/syslog.h"
#include "platform/nmPartition.h"
#include "platform/nmProductInfo.h"
#include "wlan/swRadio.h"


namespace {

constexpr uint32_t kLayer = SHR_LAYER_APPLY;
constexpr uint32_t kModule = SHR_MOD_SYS;
constexpr uint32_t kReasonArg = 0x01;
constexpr uint32_t kReasonSave = 0x23;
constexpr uint32_t kReasonShell = 0x26;
constexpr uint32_t kReasonRead = 0x27;
constexpr uint32_t kReasonTooLong = 0x35;

// The engine connection for the flash log cache's write-back.
void *const kFlashLogConn = reinterpret_cast<void *>(static_cast<uintptr_t>(10917));

// Guards g_mac, so that no reader sees a half-written address. The bytes are zero until a load or
// a set succeeds.
std::mutex g_macLock;
uint8_t g_mac[6];

uint32_t enter(uint32_t func) {
    shrErrEnter(kLayer, kModule, func);
    return func;
}
uint32_t result(uint32_t reason) { return shrErrCode(kLayer, kModule, reason); }
// Functions without a number of their own keep the cell as it is.
uint32_t unnumbered(uint32_t reason) { return result(reason); }

// The array reference keeps the size of 66, so text without a terminator counts as 66 and the scan
// stays inside the array.
bool tooLong(const char (&text)[66]) { return strnlen(text, sizeof text) > SYS_TEXT_MAX; }

}  // namespace

uint32_t swSysGetDefaultMac(uint8_t *mac) {
    enter(25);
    if (!mac) return result(kReasonArg);
    std::lock_guard<std::mutex> lock(g_macLock);
    std::memcpy(mac, g_mac, 6);
    return result(0);
}

uint32_t swSysSetDefaultMac(const uint8_t *mac) {
    // Radio and flash come before memory, so g_mac changes only after both have taken the address.
    if (!mac || swRadioSetMac(mac) != 0) return unnumbered(kReasonArg);
    if (nm_api_writePtnToNvram("default-mac", mac, 6) != 0) return unnumbered(kReasonArg);
    std::lock_guard<std::mutex> lock(g_macLock);
    std::memcpy(g_mac, mac, 6);
    return unnumbered(0);
}

int swSysMacIsValid(const uint8_t *mac) {
    // Bit 0 of the first byte marks a group address: 01:00:5E:00:00:01 is refused, and so is the
    // broadcast address.
    if (!mac || (mac[0] & 1)) return 0;
    for (int i = 0; i < 6; ++i)
        if (mac[i]) return 1;
    return 0;
}

uint32_t swSysGetSystemDescri(SysDescription *out) {
    enter(26);
    if (!out || ucSystemDescriGet(out) != 0) return result(kReasonArg);
    return result(0);
}

uint32_t swSysSetSystemDescri(const SysDescription *in) {
    enter(27);
    if (!in) return result(kReasonArg);
    // All three lengths are checked before the set, so one long text leaves the whole description
    // unchanged.
    if (tooLong(in->sysName) || tooLong(in->sysLocation) || tooLong(in->sysContact)) return result(kReasonTooLong);
    if (ucSystemDescriSet(in) != 0) return result(kReasonArg);
    return result(0);
}

uint32_t swSysResetSysName() {
    enter(29);
    // The three reset helpers report success as 1, unlike the get and set helpers, which use 0.
    return result(ucSystemDescriResetName() == 1 ? 0 : kReasonArg);
}

uint32_t swSysResetSysLocation() {
    enter(30);
    return result(ucSystemDescriResetLocation() == 1 ? 0 : kReasonArg);
}

uint32_t swSysResetSysContact() {
    enter(31);
    return result(ucSystemDescriResetContact() == 1 ? 0 : kReasonArg);
}

uint32_t swSysGetModelName(char *buffer) {
    if (!buffer) return unnumbered(kReasonArg);
    // The buffer needs 65 bytes; a longer name is cut to 64 characters.
    std::snprintf(buffer, 65, "%s", getDevModleName());
    return unnumbered(0);
}

uint32_t swSysGetSoftVersion(char *buffer) {
    if (!buffer) return unnumbered(kReasonArg);
    uint8_t version[12];
    if (nm_api_readPtnFromNvram("soft-version", version, sizeof version) != static_cast<int>(sizeof version))
        return unnumbered(kReasonArg);
    nm_formatSoftVersion(version, buffer, 64);
    return unnumbered(0);
}

void swSysFormatRunTime(uint64_t uptime, char *buffer, int size) {
    uint64_t days = uptime / 86400;
    uint64_t rest = uptime % 86400;
    // 93784 seconds give "1 day - 2 hour - 3 min - 4 sec". Above 3650 days the day count prints as
    // 0, while the hours, minutes and seconds stay as computed.
    std::snprintf(buffer, size, "%d day - %d hour - %d min - %d sec", days > 3650 ? 0 : static_cast<int>(days),
                  static_cast<int>(rest / 3600), static_cast<int>(rest % 3600 / 60), static_cast<int>(rest % 60));
}

uint32_t swSysGetRunTime(char *buffer) {
    enter(23);
    if (!buffer) return result(kReasonArg);
    struct timespec up {};
    // The boot clock does not jump when the wall clock is set, and it includes time spent
    // suspended.
    clock_gettime(CLOCK_BOOTTIME, &up);
    swSysFormatRunTime(static_cast<uint64_t>(up.tv_sec), buffer, 40);
    return result(0);
}

uint32_t swSysGetSysTime(char *buffer) {
    enter(24);
    if (!buffer) return result(kReasonArg);
    struct tm t {};
    uint32_t rc = swSysTimeGetLocalTime(&t);
    enter(24);
    if (shrErrFailed(rc)) return result(kReasonArg);
    std::snprintf(buffer, 40, "%.4d-%.2d-%.2d %.2d:%.2d:%.2d", t.tm_year + 1900, t.tm_mon + 1, t.tm_mday, t.tm_hour,
                  t.tm_min, t.tm_sec);
    return result(0);
}

uint32_t swSysGetSystemInfo(SysInfoBlock *out) {
    if (!out) {
        enter(28);
        return result(kReasonArg);
    }
    // Zeroing first terminates the strncpy below and leaves a field empty when its getter fails.
    std::memset(out, 0, sizeof *out);
    if (shrErrFailed(swSysGetSystemDescri(&out->sysDescription))) {
        enter(28);
        return result(kReasonArg);
    }
    std::strncpy(out->description, getStrSysDescription(), sizeof out->description - 1);
    // Only the system description decides the result; a failure in these four getters is not
    // passed on.
    swSysGetModelName(out->modelName);
    swSysGetRunTime(out->runTime);
    swSysGetSoftVersion(out->softVersion);
    swSysGetSysTime(out->sysTime);
    enter(28);
    return result(0);
}

int swSysGetSysName(char *buffer) {
    if (!buffer) return 1;
    SysDescription d{};
    if (ucSystemDescriGet(&d) != 0) return 1;
    // Copies the whole 66-byte array, not just the text, so the buffer must hold 66 bytes even for
    // a short name.
    std::memcpy(buffer, d.sysName, sizeof d.sysName);
    return 0;
}

uint32_t swSysFactoryReset() {
    enter(17);
    int rc = dev_systemf("rm -rf %s %s %s %s", cli_core_path::config().c_str(), "/quolnet/usrapp/data/ca.*", "/quolnet/usrapp/log/*.*",
                         "/quolnet/usrapp/data/ssh*");
    // -1 means that no child process was started; 127 << 8, or 32512, is the wait status of a
    // shell that could not run the command. Other statuses count as success.
    return result(rc == -1 || rc == 127 << 8 ? kReasonShell : 0);
}

uint32_t swSysSaveConfig() {
    enter(22);
    int rc = cli_save_running_config(nullptr, nullptr);
    enter(22);
    return result(rc == 0 ? 0 : kReasonSave);
}

uint32_t swSysReadConfig(char **text, int *length) {
    enter(20);
    if (!text || !length) return result(kReasonRead);
    *text = ucGetConfig(length);
    enter(20);
    return result(*text ? 0 : kReasonRead);
}

uint32_t swSysReboot(int flag) {
    enter(18);
    // Flag 0 saves the cached log before the restart; other values skip that step.
    if (flag == 0) swSysFlashLogWriteBack();
    dev_system("reboot");
    // The function never returns, so callers cannot go on working while the system goes down.
    for (;;) plat_sleep(20);
}

int swSysFlashLogWriteBack() {
    ZuxParamsHolder block;
    return zux_execute(kFlashLogConn, 0, 6, "zux_flashLogCacheWriteBack", block);
}

// Trims trailing spaces and line ends in the caller's buffer, then compares what follows the '!'.
// With the model "ABC", the line "!ABC \r\n" matches and "!ABCD" does not.
int swSysCheckConfigHeader(char *line, const char *model) {
    if (!line || !model || line[0] != '!') return 0;
    size_t n = std::strlen(line);
    while (n > 0 && (line[n - 1] == ' ' || line[n - 1] == '\r' || line[n - 1] == '\n')) line[--n] = '\0';
    const char *rest = line + 1;
    return std::strcmp(rest, model) == 0 ? 1 : 0;  // the whole rest: "!" alone names no model
}

int swSysConfigFileMatchesModel() {
    FILE *f = std::fopen(cli_core_path::config().c_str(), "rb");
    if (!f) return 0;
    char line[256] = {};
    // Only the first line counts, up to 255 characters; an empty file gives no line and so no
    // match.
    bool got = std::fgets(line, sizeof line, f) != nullptr;
    std::fclose(f);
    return got ? swSysCheckConfigHeader(line, getDevModleName()) : 0;
}

uint32_t swSysLoadDefaultMac() {
    uint8_t mac[6] = {};
    // A short read leaves g_mac as it was. The lock is taken only after the flash read, so readers
    // do not wait for it.
    if (nm_api_readPtnFromNvram("default-mac", mac, sizeof mac) < 6) {
        logEvent<LOG_SYSMNG_INIT_FAIL>();
        std::printf("get nvram mac error");
        return unnumbered(kReasonRead);
    }
    std::lock_guard<std::mutex> lock(g_macLock);
    std::memcpy(g_mac, mac, 6);
    return unnumbered(0);
}

uint32_t swSysInit() {
    enter(16);
    zux_add_conn_env(0, kFlashLogConn);
    ucSystemDescriInit();
    ucCliInit();
    sysManageCliRegister();
    cfgBackupHttpRegister();
    swCliRegister();
    // The result is dropped, so start-up goes on without a stored MAC.
    swSysLoadDefaultMac();
    logEvent<LOG_SYSMNG_INIT_OK>();
    enter(16);
    return result(0);
}

namespace swSys_test {
// Changes the memory copy only; flash and radio are not touched.
void setDefaultMac(const uint8_t *mac) {
    std::lock_guard<std::mutex> lock(g_macLock);
    std::memcpy(g_mac, mac, 6);
}
}  // namespace swSys_test
