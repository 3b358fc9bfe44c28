/*
 * Implements the system commands of the command line: the name, location and contact texts, the
 * system summary, firmware upgrade, backup and load of the saved configuration over TFTP, reboot
 * and factory reset. A handler reads its parameters, checks them, calls the platform layer and
 * reports a failure to the session through l_error or l_platformError. The registration lines
 * beside the handlers collect them in l_cmds, which sysManageCliRegister hands to the command
 * engine. The texts live in one SysDescription record that is read, changed and stored whole,
 * after which the prompt is refreshed from it.
 */
#include "admin/sysManageCli.h"

#include <arpa/inet.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cstdio>
#include <cstring>
#include <string>

#include "admin/cfgBackup.h"
#include "admin/enablePwdCli.h"
#include "core/cli_core.h"
#include "core/cmdRow.h"
#include "core/logCodes.h"
#include "core/shr_err.h"
#include "device/runner.h"
#include "engine/cli_grammar.h"
#include "engine/engine_host.h"
#include "pal/conv.h"
#include "pal/product.h"
#include "platform/nmFirmCheck.h"
#include "platform/nmFirmware.h"
#include "platform/swSys.h"
#include "platform/swSysReset.h"

namespace {

// Filled by the registration lines below, which is why it stands before them. Their sequence is
// deliberate: entries whose handlers live in enablePwdCli are placed among the local ones to hold
// their position.
CmdTable l_cmds;

// Reason numbers that l_error combines with the CLI layer and the system module into a full error
// code. REASON_TEXT_CONTROL gets its message in sysManageCliRegister.
enum : uint32_t {
    REASON_NO_IMAGE = 0x2e,
    REASON_SERVER_IP = 0x31,
    REASON_FILE_NAME = 0x34,
    REASON_FILE_NAME_LENGTH = 0x36,
    REASON_TEXT_CONTROL = 0x41,
};

// The module's code with the function number last written to its cell.
int l_error(ZuxEnv *env, uint32_t reason) {
    // Handlers and checks return this result as their own, and the callers of the checks test it
    // against 0, so it has to stay non-zero.
    return zux_cli_error(env, int(shrErrCode(SHR_LAYER_CLI, SHR_MOD_SYS, reason)), -1);
}

// For codes that already carry their layer and module, as the platform calls return them; l_error
// is for a bare reason.
int l_platformError(ZuxEnv *env, uint32_t code) { return zux_cli_error(env, int(code), -1); }

// True for bytes below 0x20, tab included, and for 0x7f. The cast to unsigned keeps bytes from
// 0x80 up, as in UTF-8 text, from turning negative and counting as control characters.
bool l_hasControl(const char *s) {
    for (; *s; s++)
        if (static_cast<unsigned char>(*s) < 0x20 || *s == 0x7f) return true;
    return false;
}

// Reads a parameter handed over as pointer and length. strnlen ends the copy at the first NUL or
// at len, so the value needs no terminator. A missing parameter gives an empty string, and present
// tells that apart from an empty value.
std::string l_ptrText(ZuxParams *args, const char *name, bool *present = nullptr) {
    void *p = nullptr;
    uint16_t len = 0;
    bool got = zux_param_get_ptr(args, name, &p, &len) == 0 && p;
    if (present) *present = got;
    return got ? std::string(static_cast<const char *>(p), strnlen(static_cast<const char *>(p), len)) : "";
}

// Takes the prompt's name from the stored description, not from what was typed, so it follows a
// set and a reset alike. If the record can't be read, the prompt stays as it is.
void l_prompt() {
    SysDescription d{};
    if (shrErrOk(swSysGetSystemDescri(&d))) cli_set_hostname(d.sysName);
}

// The text in double quotes; a quote or back-slash in it escaped, so that
// the line reads back as the same text.
void l_printQuoted(ZuxEnv *env, const char *keyword, const char *text) {
    // For example, the text lab "A" is printed after its keyword as "lab \"A\"".
    std::string q;
    for (const char *p = text; *p; p++) {
        if (*p == '"' || *p == '\\') q += '\\';
        q += *p;
    }
    zux_printf(env, "%s \"%s\"", keyword, q.c_str());
}

}  // namespace

int zux_cli_sysManage_config_get(ZuxEnv *env, ZuxParams *args) {
    // Starts at -1 so that a missing config_type fails the test below just as a wrong one does.
    int32_t type = -1;
    zux_param_get_int(args, "config_type", &type);
    if (type != 1) return -1;
    SysDescription d{};
    uint32_t r = swSysGetSystemDescri(&d);
    if (shrErrFailed(r)) return int(r);
    // Only texts that differ from the factory values are printed, so a device with unchanged texts
    // adds no lines here and the saved configuration stays free of defaults.
    if (std::strncmp(d.sysName, getDevModleName(), SYS_TEXT_MAX) != 0) l_printQuoted(env, "hostname", d.sysName);
    if (std::strncmp(d.sysLocation, getDevModleLocation(), SYS_TEXT_MAX) != 0)
        l_printQuoted(env, "location", d.sysLocation);
    if (std::strncmp(d.sysContact, getSysContact(), SYS_TEXT_MAX) != 0) l_printQuoted(env, "contact-info", d.sysContact);
    return 1;
}
ZUX_HANDLER_DOC(l_cmds, zux_cli_sysManage_config_get, "config_type:int", "1 its lines of the running configuration printed; the store's code when the system description is unreadable; -1 config_type missing or not 1");

namespace {

// One text of the description replaced and stored.
int l_setText(ZuxEnv *env, std::string text, char (SysDescription::*field)[66]) {
    // The whole record is read first because it is also stored whole: the two texts not being
    // changed must go back as they were.
    SysDescription d{};
    uint32_t r = swSysGetSystemDescri(&d);
    if (shrErrFailed(r)) return l_platformError(env, r);
    // A line end in a text would become lines of the saved configuration.
    if (l_hasControl(text.c_str())) return l_error(env, REASON_TEXT_CONTROL);
    // The platform's own refusal of a text over 65 characters (reason 0x35).
    if (text.size() > SYS_TEXT_MAX) return l_platformError(env, shrErrMake(SHR_LAYER_APPLY, SHR_MOD_SYS, 27, 0x35));
    // The member pointer picks which of the record's texts to replace. Each has 66 bytes, 65
    // characters and the terminator, which is why the length check has to come before the copy.
    char(&f)[66] = d.*field;
    // Clearing the field supplies the terminator, since memcpy copies only the characters. It also
    // removes the tail of a longer old text: after "switch-lab", a new "sw" leaves nothing behind
    // it.
    std::memset(f, 0, sizeof f);
    std::memcpy(f, text.data(), text.size());
    r = swSysSetSystemDescri(&d);
    if (shrErrFailed(r)) return l_platformError(env, r);
    l_prompt();
    return 0;
}

// Shared by the three "no" commands; fn is the platform reset of one text. The prompt is refreshed
// after each of them, though only the name shows in it.
int l_reset(ZuxEnv *env, uint32_t (*fn)()) {
    uint32_t r = fn();
    if (shrErrFailed(r)) return l_platformError(env, r);
    l_prompt();
    return 0;
}

int l_help(ZuxEnv *env, const char *keyword, const char *text) {
    zux_HELP_PrintHelpHandler(env, keyword, text);
    return 0;
}

// The grammar admits up to 200 characters, so a name of 66 to 200 gets this far and is refused by
// l_setText with the platform's error rather than as a syntax error.
int zux_cli_sysname(ZuxEnv *env, ZuxParams *args) {
    return l_setText(env, l_ptrText(args, "sysname"), &SysDescription::sysName);
}
CLI_CMD(l_cmds, zux_cli_sysname, CliMode::Config, "hostname {?zux_cli_helpSysname} {sysname:text(200)}", "This system's network name");
int zux_cli_nosysname(ZuxEnv *env, ZuxParams *) { return l_reset(env, swSysResetSysName); }
CLI_CMD(l_cmds, zux_cli_nosysname, CliMode::Config, "no hostname", "Back to the model name");
int zux_cli_helpSysname(ZuxEnv *e, ZuxParams *) { return l_help(e, "WORD", "This system's network name"); }
ZUX_HANDLER_DOC(l_cmds, zux_cli_helpSysname, "", "0 (the help lines of ?: WORD This system's network name)");

int zux_cli_sysLocation(ZuxEnv *env, ZuxParams *args) {
    // Larger than the 200 characters the grammar admits; a change of that limit has to keep the
    // buffer above it.
    char buf[256] = "";
    zux_param_get_str(args, "location", buf);
    // Leading blanks and tabs are dropped before the text is measured, so they don't count toward
    // the 65 characters.
    return l_setText(env, buf + std::strspn(buf, " \t"), &SysDescription::sysLocation);
}
CLI_CMD(l_cmds, zux_cli_sysLocation, CliMode::Config, "location {?zux_cli_helpSysLocation} {location:text(200)}", "System location");
int zux_cli_nosysLocation(ZuxEnv *env, ZuxParams *) { return l_reset(env, swSysResetSysLocation); }
CLI_CMD(l_cmds, zux_cli_nosysLocation, CliMode::Config, "no location", "Back to the factory location");
int zux_cli_helpSysLocation(ZuxEnv *e, ZuxParams *) { return l_help(e, "WORD", "System location"); }
ZUX_HANDLER_DOC(l_cmds, zux_cli_helpSysLocation, "", "0 (the help lines of ?: WORD System location)");
ZUX_HANDLER_DOC(l_cmds, zux_cli_helpEndLineNumber, "", "0 (the help lines of ?: <0-15> End line number of vty)");  // the line commands' (enablePwdCli), in this sequence

int zux_cli_contactinfo(ZuxEnv *env, ZuxParams *args) {
    char buf[256] = "";
    zux_param_get_str(args, "contactinfo", buf);
    // Unlike the location, the contact text is passed on with any leading blanks.
    return l_setText(env, buf, &SysDescription::sysContact);
}
CLI_CMD(l_cmds, zux_cli_contactinfo, CliMode::Config, "contact-info {?zux_cli_helpContactinfo} {contactinfo:text(200)}", "Contact info");
int zux_cli_noContactinfo(ZuxEnv *env, ZuxParams *) { return l_reset(env, swSysResetSysContact); }
CLI_CMD(l_cmds, zux_cli_noContactinfo, CliMode::Config, "no contact-info", "Back to the factory contact");
int zux_cli_helpContactinfo(ZuxEnv *e, ZuxParams *) { return l_help(e, "WORD", "Contact info"); }
ZUX_HANDLER_DOC(l_cmds, zux_cli_helpContactinfo, "", "0 (the help lines of ?: WORD Contact info)");

int zux_cli_showSystemInfo(ZuxEnv *env, ZuxParams *) {
    SysInfoBlock b{};
    uint32_t r = swSysGetSystemInfo(&b);
    if (shrErrFailed(r)) return l_platformError(env, r);
    auto na = [](const char *s) { return *s ? s : "N/A"; };
    const SysDescription &d = b.sysDescription;
    // The rows hold pointers into b, not copies, so b has to outlive the loop that prints them.
    // The texts an operator can set go through na, which shows an empty one as N/A.
    const std::pair<const char *, const char *> rows[] = {
        {"System Description", b.description},    {"System Name", na(d.sysName)},
        {"System Location", na(d.sysLocation)},   {"Contact Information", na(d.sysContact)},
        {"Hardware Version", b.modelName},        {"Software Version", b.softVersion},
        {"System Time", b.sysTime},               {"Running Time", b.runTime},
    };
    for (auto &[label, value] : rows) zux_printf(env, " %-20s - %s\r\n", label, value);
    return 0;
}
CLI_CMD(l_cmds, zux_cli_showSystemInfo, CliMode::Privileged, "show system", "Show the system information");

// 0 when acceptable; else the error went to the session.
int sysManageCheckFileName(ZuxEnv *env, const char *name) {
    while (std::isspace(static_cast<unsigned char>(*name))) name++;
    std::string n = name;
    if (n.size() >= 60) return l_error(env, REASON_FILE_NAME_LENGTH);
    // Refuses path separators, wildcards, quotes, redirection signs and a leading dot, so names
    // such as ../cfg or a/b don't pass. The trailing dots dropped afterwards are dropped only from
    // this local copy; the name sent to the server keeps them.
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

// Used by load, reboot and factory reset. The upgrade doesn't call it, because the firmware write
// asks for its own reboot. No session is handed over, so whatever must be shown is printed before
// the call.
void l_requestReboot() {
    ZuxParamsHolder p;
    zux_velacs_rebootSys(nullptr, p);
}

// The server and file of a transfer, as the checks read them.
struct TftpArgs {
    std::string server, file;
};

// The device's TFTP client: 0 when the transfer went through. The name is one
// argument of the client, never a shell word.
int l_tftp(bool put, const std::string &local, const TftpArgs &t) {
    // put sends the local file to the server, otherwise the remote file is fetched into local. Any
    // non-zero result of the client becomes -1.
    return dev_run_argv({"tftp", put ? "-p" : "-g", "-l", local, "-r", t.file, t.server}) == 0 ? 0 : -1;
}

// The address as the check read it, the name without its leading blanks.
TftpArgs l_trimmed(const char *file, const in_addr &a) {
    while (std::isspace(static_cast<unsigned char>(*file))) file++;
    // Written back from the parsed address, so the TFTP client gets a plain dotted form without
    // the blanks the operator may have typed.
    char dotted[INET_ADDRSTRLEN] = "";
    inet_ntop(AF_INET, &a, dotted, sizeof dotted);
    return {dotted, file};
}

// Gives the checked image back to the firmware module without writing it.
void l_releaseImage() {
    nm_clearUpgradeState();
    swCheckFirmCleanup();
}

// Checks the arguments, fetches and checks the image, asks for confirmation by image number and
// only then writes. From a successful check on, the firmware module holds the image, so a way out
// that doesn't write it has to go through l_releaseImage.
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
    // The length test has to stand before the strcmp: with fewer than 4 characters, f + n - 4
    // would point in front of the name. Five is the least that leaves a character before the
    // suffix, as in a.bin.
    if (f[0] == '.' || n < 5 || std::strcmp(f + n - 4, ".bin") != 0) return l_error(env, REASON_FILE_NAME);
    in_addr a{};
    if (sysManageCheckServerIp(env, ip, &a) != 0) return -1;
    const TftpArgs t = l_trimmed(file, a);
    zux_print(env, "Loading qnImage...\r\n");
    FirmCheckResult r;
    nm_tftpFetchAndCheck(t.server.c_str(), t.file.c_str(), &r);
    // Tested ahead of the other codes so that the operator can tell a transfer that brought no
    // image from an image the check refused.
    if (r.errCode == FIRM_CHECK_FILE_ERROR) {
        zux_printf(env, " Loading failed: no image %s came from the TFTP server %s.\r\n", t.file.c_str(), t.server.c_str());
        return -1;
    }
    if (r.errCode != 0) {
        zux_printf(env, " Loading failed: the image check refused %s, error code %d.\r\n", t.file.c_str(), int(r.errCode));
        return -1;
    }
    zux_print(env, "Loading success\r\n");
    int choice = -1;
    // The question is put at most three times; starting from -1 makes the first round run. An
    // answer outside 0 to 2 asks again, and after the third the upgrade is given up.
    for (int i = 0; i < 3 && (choice < 0 || choice > 2); i++) {
        zux_print(env, "Specify the image name in system:\r\n");
        zux_print(env, "1 - image1.bin\r\n");
        zux_print(env, "2 - image2.bin\r\n");
        zux_print(env, "0 - cancel and return\r\n");
        choice = zux_cli_GetInputChar(env, "Enter your choice (0-2):");
    }
    // No valid answer in three tries ends as an error, while a chosen 0 below ends as a normal
    // cancel with result 0. Both give the image back first.
    if (choice < 0 || choice > 2) {
        l_releaseImage();
        zux_print(env, "Your choice is invalid.\r\n");
        return l_error(env, REASON_NO_IMAGE);
    }
    if (choice == 0) {
        l_releaseImage();
        zux_print(env, "Upgrading firmware is cancelled.\r\n");
        return 0;
    }
    // The check result passed to the write is 0 by now, as any other value has returned above.
    zux_print(env, " Start to upgrade firmware.Please wait......\r\n");
    // The write asks for the reboot itself once the image is in the flash.
    const int rc = swUpgradeThread(r.errCode);
    if (rc != 0) {
        zux_printf(env, " Firmware upgrade failed, error code %d.\r\n", rc);
        return -1;
    }
    zux_print(env, "\r\n Operation OK! Now rebooting system......\r\n");
    return 0;
}
CLI_CMD(l_cmds, zux_cli_Upgrade, CliMode::Privileged, "upgrade {?zux_cli_helpUpgradeIp} {ipAddr:word(64)} {?zux_cli_helpUpgradeFilename} {fileName:word(200)}",
        "Upgrade the firmware from a TFTP server");
int zux_cli_helpUpgradeIp(ZuxEnv *e, ZuxParams *) { return l_help(e, "A.B.C.D", "TFTP host ip address"); }
ZUX_HANDLER_DOC(l_cmds, zux_cli_helpUpgradeIp, "", "0 (the help lines of ?: A.B.C.D TFTP host ip address)");
int zux_cli_helpUpgradeFilename(ZuxEnv *e, ZuxParams *) {
    return l_help(e, "WORD", "Upgrade filename, whose length should be 1-63.");
}
ZUX_HANDLER_DOC(l_cmds, zux_cli_helpUpgradeFilename, "", "0 (the help lines of ?: WORD Upgrade filename, whose length should be 1-63.)");

// The checks of backup and load; true when both passed.
bool l_tftpArgs(ZuxEnv *env, ZuxParams *args, TftpArgs &t) {
    // t is filled only when both checks passed. The file name is checked first and a failure ends
    // there, so the session sees one error, not two.
    char ip[64] = "", file[256] = "";
    if (zux_param_get_str(args, "ipAddr", ip) != 0 || zux_param_get_str(args, "fileName", file) != 0) {
        zux_print(env, " Input parameter is NULL.");
        return false;
    }
    in_addr a{};
    if (sysManageCheckFileName(env, file) != 0 || sysManageCheckServerIp(env, ip, &a) != 0) return false;
    t = l_trimmed(file, a);
    return true;
}

// Sends the configuration file as last saved; changes made since then are not part of the backup.
int zux_cli_Backup(ZuxEnv *env, ZuxParams *args) {
    TftpArgs t;
    if (!l_tftpArgs(env, args, t)) return -1;
    zux_print(env, " Start to backup user config file......\r\n");
    const std::string saved = cli_core_path::config();
    struct stat st {};
    // Tested before the transfer so that a device that never saved its configuration gets this
    // advice instead of a message blaming the server.
    if (stat(saved.c_str(), &st) != 0) {
        zux_print(env, " Backup user config file failed: no configuration is saved yet (write memory saves it).\r\n");
        return -1;
    }
    if (l_tftp(true, saved, t) != 0) {
        zux_printf(env, " Backup user config file failed: the TFTP server %s took no file %s.\r\n", t.server.c_str(),
                   t.file.c_str());
        return -1;
    }
    // Logged only once the transfer went through, so the entry stands for a backup that was made.
    logEvent<LOG_SYSMNG_BACKUP_SYSTEM_CFG_FILE>();
    zux_print(env, " Backup user config file OK.\r\n");
    return 0;
}
CLI_CMD(l_cmds, zux_cli_Backup, CliMode::Privileged, "backup-config {?zux_cli_helpBackupIp} {ipAddr:word(64)} {?zux_cli_helpFileName} {fileName:word(200)}",
        "Back the saved configuration up to a TFTP server");
int zux_cli_helpHostIp(ZuxEnv *e, ZuxParams *) { return l_help(e, "A.B.C.D", "TFTP server IP address"); }
ZUX_HANDLER_DOC(l_cmds, zux_cli_helpHostIp, "", "0 (the help lines of ?: A.B.C.D TFTP server IP address)");
int zux_cli_helpBackupIp(ZuxEnv *e, ZuxParams *) { return l_help(e, "A.B.C.D", "TFTP server IP address"); }
ZUX_HANDLER_DOC(l_cmds, zux_cli_helpBackupIp, "", "0 (the help lines of ?: A.B.C.D TFTP server IP address)");
int zux_cli_helpFileName(ZuxEnv *e, ZuxParams *) { return l_help(e, "WORD", "File name(1-63 characters)"); }
ZUX_HANDLER_DOC(l_cmds, zux_cli_helpFileName, "", "0 (the help lines of ?: WORD File name(1-63 characters))");

// The fetched file passes the web restore's check before it replaces the
// saved configuration; anything else leaves the device as it is.
int zux_cli_Load(ZuxEnv *env, ZuxParams *args) {
    TftpArgs t;
    if (!l_tftpArgs(env, args, t)) return -1;
    zux_print(env, " Start to load user config file......\r\n");
    // A file left by an earlier load is removed before the fetch; otherwise a transfer that brings
    // nothing could leave the old file to be restored as if it were new. A failed transfer removes
    // its partial file for the same reason.
    const std::string fetched = cfgBackup::fetchPath();
    ::unlink(fetched.c_str());
    if (l_tftp(false, fetched, t) != 0) {
        ::unlink(fetched.c_str());
        zux_printf(env, " Load user config file failed: no file %s came from the TFTP server %s.\r\n", t.file.c_str(),
                   t.server.c_str());
        return -1;
    }
    std::string why;
    if (cfgBackup::restoreFile(fetched, &why) != 0) {
        // restoreFile gives its reason in why; a refusal without one is reported as an empty file.
        zux_printf(env, " Load user config file failed: %s.\r\n", why.empty() ? "the file is empty" : why.c_str());
        return -1;
    }
    zux_print(env, " Operation OK! Now rebooting system......\r\n");
    // The loaded configuration takes effect at the next start, so the device is restarted as soon
    // as the restore succeeded.
    l_requestReboot();
    return 0;
}
CLI_CMD(l_cmds, zux_cli_Load, CliMode::Privileged, "load-config {?zux_cli_helpLoadIp} {ipAddr:word(64)} {?zux_cli_helpFileName} {fileName:word(200)}",
        "Load a configuration from a TFTP server for the next start");
int zux_cli_helpLoadIp(ZuxEnv *e, ZuxParams *) { return l_help(e, "A.B.C.D", "TFTP server IP address"); }
ZUX_HANDLER_DOC(l_cmds, zux_cli_helpLoadIp, "", "0 (the help lines of ?: A.B.C.D TFTP server IP address)");

// Two separate questions: declining to save still leads to the reboot question, and cancelling the
// reboot doesn't undo a save already made.
int zux_cli_reboot(ZuxEnv *env, ZuxParams *) {
    if (zux_cli_YesOrNo(env, " Saving current user config before reboot? (Y/N): ") == 1) {
        zux_print(env, " Saving user config...");
        uint32_t r = swSysSaveConfig();
        // A failed save ends the command before the reboot, which would otherwise lose the
        // configuration the operator asked to keep.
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
CLI_CMD(l_cmds, zux_cli_reboot, CliMode::Privileged, "reboot", "Reboot the device");

int zux_cli_reset(ZuxEnv *env, ZuxParams *) {
    // Any answer but yes leaves without a message, and nothing has been touched yet.
    if (zux_cli_YesOrNo(env, " System software reset, are you sure? (Y/N):") != 1) return 0;
    uint32_t r = swSysFactoryReset();
    // The reboot is asked for only when the reset succeeded; on failure the device keeps running
    // and the session gets the platform's code.
    if (shrErrFailed(r)) return l_platformError(env, r);
    zux_print(env, " Operation OK!Now rebooting system...");
    l_requestReboot();
    return 0;
}
CLI_CMD(l_cmds, zux_cli_reset, CliMode::Privileged, "reset", "Back to the factory settings, then reboot");

// The enable-password commands (enablePwdCli) stand here in the sequence.
ZUX_HANDLER(l_cmds, zux_cli_passwdEncrypt);
ZUX_HANDLER(l_cmds, zux_cli_noPasswdEncrypt);
ZUX_HANDLER(l_cmds, zux_cli_EnablePassword);
ZUX_HANDLER(l_cmds, zux_cli_NoEnablePassword);

int zux_cli_setDebuginfoAll(ZuxEnv *, ZuxParams *) { return 0; }
ZUX_HANDLER_DOC(l_cmds, zux_cli_setDebuginfoAll, "", "0 (does nothing)");
int zux_cli_showDebuginfo(ZuxEnv *, ZuxParams *) { return 0; }
ZUX_HANDLER_DOC(l_cmds, zux_cli_showDebuginfo, "", "0 (does nothing)");

// The line commands (enablePwdCli), in their sequence.
ZUX_HANDLER(l_cmds, zux_cli_checkConsole);
ZUX_HANDLER(l_cmds, zux_cli_checkVtyParam);
ZUX_HANDLER(l_cmds, zux_cli_noLineVty);
ZUX_HANDLER(l_cmds, zux_cli_ConsoleLoginMode);
ZUX_HANDLER(l_cmds, zux_cli_ConsoleLinkPassword);
ZUX_HANDLER(l_cmds, zux_cli_TelnetLinkPassword);
ZUX_HANDLER(l_cmds, zux_cli_TelnetLinkPassword7);
ZUX_HANDLER(l_cmds, zux_cli_TelnetLoginMode);
ZUX_HANDLER(l_cmds, zux_cli_NoTelnetLinkPassword);

int zux_swSysGetSystemDescri(ZuxEnv *env, ZuxParams *args) {
    SysDescription d{};
    if (shrErrFailed(swSysGetSystemDescri(&d))) return -1;
    // Copies the record byte for byte, so whoever reads systemDesRCC needs the same SysDescription
    // layout; a changed field there changes this output too.
    zux_obuff_put_mem(env, args, "systemDesRCC", &d, sizeof d);
    return 0;
}
ZUX_HANDLER_DOC(l_cmds, zux_swSysGetSystemDescri, "systemDesRCC:record", "0 the system description (a SysDescription, platform/ucSystemDescri.h) put into systemDesRCC; -1 unreadable");

}  // namespace

int sysManageCliRegister() {
    int rc = cmdRegister(ZUX_MOD_DEFAULT, l_cmds);
    // The producer is found by this name, so the string has to change together with the function
    // and its registration line.
    cli_running_config_register(kCoreProcess, ZUX_MOD_SYSMANAGE, "zux_cli_sysManage_config_get", 50);
    // Shows the stored name in the prompt from the start, before any command has changed it.
    l_prompt();
    zux_cli_error_register_reason(SHR_MOD_SYS, REASON_TEXT_CONTROL, "The text holds a control character.");
    // The bitwise or binds tighter than the conditional and doesn't short-circuit: the
    // enable-password grammar is registered even when cmdRegister failed, and a non-zero result
    // from either gives -1.
    return rc | enablePwdCliGrammar() ? -1 : 0;
}
