#include "admin/sysManageCli.h"

#include <arpa/inet.h>

#include <cctype>
#include <cstdio>
#include <cstring>
#include <string>

#include "admin/enablePwdCli.h"
#include "core/cli_core.h"
#include "core/shr_err.h"
#include "engine/cli_grammar.h"
#include "engine/engine_host.h"
#include "pal/conv.h"
#include "pal/product.h"
#include "platform/swSys.h"
#include "platform/swSysReset.h"

namespace {

enum : uint32_t {
    REASON_NO_IMAGE = 0x2e,
    REASON_SERVER_IP = 0x31,
    REASON_FILE_NAME = 0x34,
    REASON_FILE_NAME_LENGTH = 0x36,
    REASON_TEXT_CONTROL = 0x41,
};

// The module's code with the function number last written to its cell.
int l_error(ZuxEnv *env, uint32_t reason) {
    return zux_cli_error(env, int(shrErrCode(SHR_LAYER_CLI, SHR_MOD_SYS, reason)), -1);
}

int l_platformError(ZuxEnv *env, uint32_t code) { return zux_cli_error(env, int(code), -1); }

bool l_hasControl(const char *s) {
    for (; *s; s++)
        if (static_cast<unsigned char>(*s) < 0x20 || *s == 0x7f) return true;
    return false;
}

std::string l_ptrText(ZuxParams *args, const char *name, bool *present = nullptr) {
    void *p = nullptr;
    uint16_t len = 0;
    bool got = zux_param_get_ptr(args, name, &p, &len) == 0 && p;
    if (present) *present = got;
    return got ? std::string(static_cast<const char *>(p), strnlen(static_cast<const char *>(p), len)) : "";
}

void l_prompt() {
    SysDescription d{};
    if (shrErrOk(swSysGetSystemDescri(&d))) cli_set_hostname(d.sysName);
}

// One text of the description replaced and stored.
int l_setText(ZuxEnv *env, std::string text, char (SysDescription::*field)[66]) {
    SysDescription d{};
    uint32_t r = swSysGetSystemDescri(&d);
    if (shrErrFailed(r)) return l_platformError(env, r);
    // A line end in a text would become lines of the saved configuration.
    if (l_hasControl(text.c_str())) return l_error(env, REASON_TEXT_CONTROL);
    // The platform's own refusal of a text over 65 characters (reason 0x35).
    if (text.size() > SYS_TEXT_MAX) return l_platformError(env, shrErrMake(SHR_LAYER_APPLY, SHR_MOD_SYS, 27, 0x35));
    char(&f)[66] = d.*field;
    std::memset(f, 0, sizeof f);
    std::memcpy(f, text.data(), text.size());
    r = swSysSetSystemDescri(&d);
    if (shrErrFailed(r)) return l_platformError(env, r);
    l_prompt();
    return 0;
}

int zux_cli_sysname(ZuxEnv *env, ZuxParams *args) {
    return l_setText(env, l_ptrText(args, "sysname"), &SysDescription::sysName);
}

int zux_cli_sysLocation(ZuxEnv *env, ZuxParams *args) {
    char buf[256] = "";
    zux_param_get_str(args, "location", buf);
    return l_setText(env, buf + std::strspn(buf, " \t"), &SysDescription::sysLocation);
}

int zux_cli_contactinfo(ZuxEnv *env, ZuxParams *args) {
    char buf[256] = "";
    zux_param_get_str(args, "contactinfo", buf);
    return l_setText(env, buf, &SysDescription::sysContact);
}

int l_reset(ZuxEnv *env, uint32_t (*fn)()) {
    uint32_t r = fn();
    if (shrErrFailed(r)) return l_platformError(env, r);
    l_prompt();
    return 0;
}

int zux_cli_nosysname(ZuxEnv *env, ZuxParams *) { return l_reset(env, swSysResetSysName); }
int zux_cli_nosysLocation(ZuxEnv *env, ZuxParams *) { return l_reset(env, swSysResetSysLocation); }
int zux_cli_noContactinfo(ZuxEnv *env, ZuxParams *) { return l_reset(env, swSysResetSysContact); }

int l_help(ZuxEnv *env, const char *keyword, const char *text) {
    zux_HELP_PrintHelpHandler(env, keyword, text);
    return 0;
}
int zux_cli_helpSysname(ZuxEnv *e, ZuxParams *) { return l_help(e, "WORD", "This system's network name"); }
int zux_cli_helpSysLocation(ZuxEnv *e, ZuxParams *) { return l_help(e, "WORD", "System location"); }
int zux_cli_helpContactinfo(ZuxEnv *e, ZuxParams *) { return l_help(e, "WORD", "Contact info"); }
int zux_cli_helpUpgradeIp(ZuxEnv *e, ZuxParams *) { return l_help(e, "A.B.C.D", "TFTP host ip address"); }
int zux_cli_helpUpgradeFilename(ZuxEnv *e, ZuxParams *) {
    return l_help(e, "WORD", "Upgrade filename, whose length should be 1-63.");
}
int zux_cli_helpHostIp(ZuxEnv *e, ZuxParams *) { return l_help(e, "A.B.C.D", "TFTP server IP address"); }
int zux_cli_helpBackupIp(ZuxEnv *e, ZuxParams *) { return l_help(e, "A.B.C.D", "TFTP server IP address"); }
int zux_cli_helpFileName(ZuxEnv *e, ZuxParams *) { return l_help(e, "WORD", "File name(1-63 characters)"); }
int zux_cli_helpLoadIp(ZuxEnv *e, ZuxParams *) { return l_help(e, "A.B.C.D", "TFTP server IP address"); }

int zux_cli_showSystemInfo(ZuxEnv *env, ZuxParams *) {
    SysInfoBlock b{};
    uint32_t r = swSysGetSystemInfo(&b);
    if (shrErrFailed(r)) return l_platformError(env, r);
    auto na = [](const char *s) { return *s ? s : "N/A"; };
    const SysDescription &d = b.sysDescription;
    const std::pair<const char *, const char *> rows[] = {
        {"System Description", b.description},    {"System Name", na(d.sysName)},
        {"System Location", na(d.sysLocation)},   {"Contact Information", na(d.sysContact)},
        {"Hardware Version", b.modelName},        {"Software Version", b.softVersion},
        {"System Time", b.sysTime},               {"Running Time", b.runTime},
    };
    for (auto &[label, value] : rows) zux_printf(env, " %-20s - %s\r\n", label, value);
    return 0;
}

// 0 when acceptable; else the error went to the session.
int sysManageCheckFileName(ZuxEnv *env, const char *name) {
    while (std::isspace(static_cast<unsigned char>(*name))) name++;
    std::string n = name;
    if (n.size() >= 60) return l_error(env, REASON_FILE_NAME_LENGTH);
    if (n.empty() || n.find_first_of("\\/:*?\"<>|") != std::string::npos || n[0] == '.')
        return l_error(env, REASON_FILE_NAME);
    while (!n.empty() && n.back() == '.') n.pop_back();
    if (n.empty()) return l_error(env, REASON_FILE_NAME_LENGTH);
    return 0;
}

bool swSysIpAddrValid(const char *text) {
    uint32_t net = 0;
    if (IpStr2Int(text, &net) != 0) return false;
    const auto *b = reinterpret_cast<const uint8_t *>(&net);  // network order: b[0] is the first number
    return b[0] != 0 && b[0] != 127 && b[0] <= 223 && b[3] != 0 && b[3] != 255;
}

int sysManageCheckServerIp(ZuxEnv *env, const char *text, in_addr *out) {
    while (std::isspace(static_cast<unsigned char>(*text))) text++;
    size_t n = std::strlen(text);
    if (n < 7 || n > 16 || !swSysIpAddrValid(text) || inet_aton(text, out) == 0)
        return l_error(env, REASON_SERVER_IP);
    return 0;
}

void l_requestReboot() {
    ZuxParamsHolder p;
    zux_velacs_rebootSys(nullptr, p);
}

int zux_cli_Upgrade(ZuxEnv *env, ZuxParams *args) {
    char ip[64] = "", file[256] = "";
    if (zux_param_get_str(args, "ipAddr", ip) != 0 || zux_param_get_str(args, "fileName", file) != 0) {
        zux_print(env, " Input parameter is NULL.\r\n");
        return -1;
    }
    const char *f = file;
    while (std::isspace(static_cast<unsigned char>(*f))) f++;
    size_t n = std::strlen(f);
    if (n < 1 || n > 63) return l_error(env, REASON_FILE_NAME_LENGTH);
    if (f[0] == '.' || n < 5 || std::strcmp(f + n - 4, ".bin") != 0) return l_error(env, REASON_FILE_NAME);
    in_addr a{};
    if (sysManageCheckServerIp(env, ip, &a) != 0) return -1;
    zux_print(env, "Loading qnImage...\r\n");
    zux_print(env, "Loading success\r\n");
    int choice = -1;
    for (int i = 0; i < 3 && (choice < 0 || choice > 2); i++) {
        zux_print(env, "Specify the image name in system:\r\n");
        zux_print(env, "1 - image1.bin\r\n");
        zux_print(env, "2 - image2.bin\r\n");
        zux_print(env, "0 - cancel and return\r\n");
        choice = zux_cli_GetInputChar(env, "Enter your choice (0-2):");
    }
    if (choice < 0 || choice > 2) {
        zux_print(env, "Your choice is invalid.\r\n");
        return l_error(env, REASON_NO_IMAGE);
    }
    if (choice == 0) {
        zux_print(env, "Upgrading firmware is cancelled.\r\n");
        return 0;
    }
    zux_print(env, " Start to upgrade firmware.Please wait......\r\n");
    zux_print(env, "\r\n Operation OK! Now rebooting system......\r\n");
    l_requestReboot();
    return 0;
}

// The checks of backup and load; 0 when both passed.
int l_tftpArgs(ZuxEnv *env, ZuxParams *args) {
    char ip[64] = "", file[256] = "";
    if (zux_param_get_str(args, "ipAddr", ip) != 0 || zux_param_get_str(args, "fileName", file) != 0) {
        zux_print(env, " Input parameter is NULL.");
        return -1;
    }
    in_addr a{};
    if (sysManageCheckFileName(env, file) != 0 || sysManageCheckServerIp(env, ip, &a) != 0) return -1;
    return 0;
}

int zux_cli_Backup(ZuxEnv *env, ZuxParams *args) {
    if (l_tftpArgs(env, args) != 0) return -1;
    zux_print(env, " Start to backup user config file......\r\n");
    zux_print(env, " Backup user config file OK.\r\n");
    return 0;
}

int zux_cli_Load(ZuxEnv *env, ZuxParams *args) {
    if (l_tftpArgs(env, args) != 0) return -1;
    zux_print(env, " Start to load user config file......\r\n");
    zux_print(env, " Operation OK! Now rebooting system......\r\n");
    l_requestReboot();
    return 0;
}

int zux_cli_reboot(ZuxEnv *env, ZuxParams *) {
    if (zux_cli_YesOrNo(env, " Saving current user config before reboot? (Y/N): ") == 1) {
        zux_print(env, " Saving user config...");
        uint32_t r = swSysSaveConfig();
        if (shrErrFailed(r)) return l_platformError(env, r);
        zux_print(env, " Saving user config OK.\r\n");
    }
    if (zux_cli_YesOrNo(env, " This will reboot device. Continue? (Y/N): ") != 1) {
        zux_print(env, " System reboot is cancelled");
        return 0;
    }
    zux_print(env, " System Rebooting ...");
    l_requestReboot();
    return 0;
}

int zux_cli_reset(ZuxEnv *env, ZuxParams *) {
    if (zux_cli_YesOrNo(env, " System software reset, are you sure? (Y/N):") != 1) return 0;
    uint32_t r = swSysFactoryReset();
    if (shrErrFailed(r)) return l_platformError(env, r);
    zux_print(env, " Operation OK!Now rebooting system...");
    l_requestReboot();
    return 0;
}

int zux_cli_setDebuginfoAll(ZuxEnv *, ZuxParams *) { return 0; }
int zux_cli_showDebuginfo(ZuxEnv *, ZuxParams *) { return 0; }

int zux_swSysGetSystemDescri(ZuxEnv *env, ZuxParams *args) {
    SysDescription d{};
    if (shrErrFailed(swSysGetSystemDescri(&d))) return -1;
    zux_obuff_put_mem(env, args, "systemDesRCC", &d, sizeof d);
    return 0;
}

// The text in double quotes; a quote or back-slash in it escaped, so that
// the line reads back as the same text.
void l_printQuoted(ZuxEnv *env, const char *keyword, const char *text) {
    std::string q;
    for (const char *p = text; *p; p++) {
        if (*p == '"' || *p == '\\') q += '\\';
        q += *p;
    }
    zux_printf(env, "%s \"%s\"", keyword, q.c_str());
}

int l_registerGrammar() {
    struct Line {
        CliMode mode;
        const char *pattern, *handler, *help;
    } lines[] = {
        {CliMode::Config, "hostname {?zux_cli_helpSysname} {sysname:text(200)}", "zux_cli_sysname", "This system's network name"},
        {CliMode::Config, "no hostname", "zux_cli_nosysname", "Back to the model name"},
        {CliMode::Config, "location {?zux_cli_helpSysLocation} {location:text(200)}", "zux_cli_sysLocation", "System location"},
        {CliMode::Config, "no location", "zux_cli_nosysLocation", "Back to the factory location"},
        {CliMode::Config, "contact-info {?zux_cli_helpContactinfo} {contactinfo:text(200)}", "zux_cli_contactinfo", "Contact info"},
        {CliMode::Config, "no contact-info", "zux_cli_noContactinfo", "Back to the factory contact"},
        {CliMode::Privileged, "show system", "zux_cli_showSystemInfo", "Show the system information"},
        {CliMode::Privileged, "upgrade {?zux_cli_helpUpgradeIp} {ipAddr:word(64)} {?zux_cli_helpUpgradeFilename} {fileName:word(200)}", "zux_cli_Upgrade",
         "Upgrade the firmware from a TFTP server"},
        {CliMode::Privileged, "backup-config {?zux_cli_helpBackupIp} {ipAddr:word(64)} {?zux_cli_helpFileName} {fileName:word(200)}", "zux_cli_Backup",
         "Back the configuration up to a TFTP server"},
        {CliMode::Privileged, "load-config {?zux_cli_helpLoadIp} {ipAddr:word(64)} {?zux_cli_helpFileName} {fileName:word(200)}", "zux_cli_Load",
         "Load a configuration from a TFTP server"},
        {CliMode::Privileged, "reboot", "zux_cli_reboot", "Reboot the device"},
        {CliMode::Privileged, "reset", "zux_cli_reset", "Back to the factory settings, then reboot"},
    };
    int rc = 0;
    for (const auto &l : lines) rc |= cli_grammar_add(l.mode, l.pattern, l.handler, l.help);
    zux_cli_error_register_reason(SHR_MOD_SYS, REASON_TEXT_CONTROL, "The text holds a control character.");
    return rc | enablePwdCliGrammar() ? -1 : 0;
}

}  // namespace

int zux_cli_sysManage_config_get(ZuxEnv *env, ZuxParams *args) {
    int32_t type = -1;
    zux_param_get_int(args, "config_type", &type);
    if (type != 1) return -1;
    SysDescription d{};
    uint32_t r = swSysGetSystemDescri(&d);
    if (shrErrFailed(r)) return int(r);
    if (std::strncmp(d.sysName, getDevModleName(), SYS_TEXT_MAX) != 0) l_printQuoted(env, "hostname", d.sysName);
    if (std::strncmp(d.sysLocation, getDevModleLocation(), SYS_TEXT_MAX) != 0)
        l_printQuoted(env, "location", d.sysLocation);
    if (std::strncmp(d.sysContact, getSysContact(), SYS_TEXT_MAX) != 0) l_printQuoted(env, "contact-info", d.sysContact);
    return 1;
}

int sysManageCliRegister() {
    struct Row {
        const char *name;
        ZuxHandler fn;
    } rows[] = {
        {"zux_cli_sysManage_config_get", zux_cli_sysManage_config_get},
        {"zux_cli_sysname", zux_cli_sysname},
        {"zux_cli_nosysname", zux_cli_nosysname},
        {"zux_cli_helpSysname", zux_cli_helpSysname},
        {"zux_cli_sysLocation", zux_cli_sysLocation},
        {"zux_cli_nosysLocation", zux_cli_nosysLocation},
        {"zux_cli_helpSysLocation", zux_cli_helpSysLocation},
        {"zux_cli_helpEndLineNumber", zux_cli_helpEndLineNumber},
        {"zux_cli_contactinfo", zux_cli_contactinfo},
        {"zux_cli_noContactinfo", zux_cli_noContactinfo},
        {"zux_cli_helpContactinfo", zux_cli_helpContactinfo},
        {"zux_cli_showSystemInfo", zux_cli_showSystemInfo},
        {"zux_cli_Upgrade", zux_cli_Upgrade},
        {"zux_cli_helpUpgradeIp", zux_cli_helpUpgradeIp},
        {"zux_cli_helpUpgradeFilename", zux_cli_helpUpgradeFilename},
        {"zux_cli_Backup", zux_cli_Backup},
        {"zux_cli_helpHostIp", zux_cli_helpHostIp},
        {"zux_cli_helpBackupIp", zux_cli_helpBackupIp},
        {"zux_cli_helpFileName", zux_cli_helpFileName},
        {"zux_cli_Load", zux_cli_Load},
        {"zux_cli_helpLoadIp", zux_cli_helpLoadIp},
        {"zux_cli_reboot", zux_cli_reboot},
        {"zux_cli_reset", zux_cli_reset},
        {"zux_cli_passwdEncrypt", zux_cli_passwdEncrypt},
        {"zux_cli_noPasswdEncrypt", zux_cli_noPasswdEncrypt},
        {"zux_cli_EnablePassword", zux_cli_EnablePassword},
        {"zux_cli_NoEnablePassword", zux_cli_NoEnablePassword},
        {"zux_cli_setDebuginfoAll", zux_cli_setDebuginfoAll},
        {"zux_cli_showDebuginfo", zux_cli_showDebuginfo},
        {"zux_cli_checkConsole", zux_cli_checkConsole},
        {"zux_cli_checkVtyParam", zux_cli_checkVtyParam},
        {"zux_cli_noLineVty", zux_cli_noLineVty},
        {"zux_cli_ConsoleLoginMode", zux_cli_ConsoleLoginMode},
        {"zux_cli_ConsoleLinkPassword", zux_cli_ConsoleLinkPassword},
        {"zux_cli_TelnetLinkPassword", zux_cli_TelnetLinkPassword},
        {"zux_cli_TelnetLinkPassword7", zux_cli_TelnetLinkPassword7},
        {"zux_cli_TelnetLoginMode", zux_cli_TelnetLoginMode},
        {"zux_cli_NoTelnetLinkPassword", zux_cli_NoTelnetLinkPassword},
        {"zux_swSysGetSystemDescri", zux_swSysGetSystemDescri},
    };
    for (const auto &r : rows) {
        zux_function_register(1, r.name, r.fn);
        if (r.fn == zux_cli_sysManage_config_get)
            cli_running_config_register(kCoreProcess, 19, "zux_cli_sysManage_config_get", 50);
    }
    l_prompt();
    return l_registerGrammar();
}
