/*
 * Carries out the CLI commands for the enable password and secret, the console and vty line
 * passwords, and the login modes. The patterns near the end tie the commands to the handlers and
 * preset arguments such as inputMode or flag, so one handler serves several commands. A handler
 * turns its arguments into a record, encrypted when swCliPwdEncryptionGet() says so, and passes it
 * to the swCli store. The enable password and secret share one record, so changing either means
 * reading the current record first and carrying the other half over. enablePwdCliGrammar()
 * registers the patterns.
 */
#include "admin/enablePwdCli.h"

#include <cstring>
#include <string>

#include "admin/frontText.h"
#include "core/cmdRow.h"
#include "admin/swCli.h"
#include "admin/swUser.h"
#include "core/shr_err.h"
#include "engine/cli_grammar.h"
#include "pal/crypto.h"

namespace {

CmdTable l_lineCmds;

// The line handlers report these through l_enter before they do anything else, so an error raised
// later follows the entry of its own function.
enum : uint32_t {
    FN_CONSOLE_LINK_PASSWORD = 17,
    FN_CONSOLE_LOGIN_MODE = 20,
    FN_TELNET_LINK_PASSWORD = 21,
    FN_TELNET_LINK_PASSWORD7 = 22,
    FN_NO_TELNET_LINK_PASSWORD = 23,
    FN_TELNET_LOGIN_MODE = 24,
    FN_CHECK_CONSOLE = 25,
    FN_CHECK_VTY_PARAM = 27,
    FN_NO_LINE_VTY = 28,
};
enum : uint32_t {
    REASON_ENCRYPT_FAILED = 0x3b,
    REASON_BAD_CIPHER_TEXT = 0x3c,
    REASON_CONSOLE_LINE = 0x3d,
    REASON_END_LINE_RANGE = 0x3e,
    REASON_END_BELOW_START = 0x3f,
    REASON_LINE_PWD_FORM = 0x40,
};
constexpr size_t kEnableTypedMax = 31;  // what the enable check reads
constexpr size_t kLinePwdTypedMax = 32;  // what a login hands to the line check

void l_enter(uint32_t fn) { shrErrEnter(SHR_LAYER_CLI, SHR_MOD_SYS, fn); }

// For the reasons listed above, which need the layer and module packed in first. Codes returned by
// the store are passed to zux_cli_error as they are.
int l_error(ZuxEnv *env, uint32_t reason) {
    return zux_cli_error(env, int(shrErrCode(SHR_LAYER_CLI, SHR_MOD_SYS, reason)), -1);
}

// A refusal of the line store (result 1) goes to the error printer unchanged.
int l_storeResult(ZuxEnv *env, int rc) { return rc == 0 ? 0 : zux_cli_error(env, rc, -1); }

// A missing or unreadable parameter gives the fallback; v is used only when the read succeeded.
int l_int(ZuxParams *args, const char *name, int fallback) {
    int32_t v = fallback;
    return zux_param_get_int(args, name, &v) == 0 ? v : fallback;
}

// The bytes are compared as unsigned, so those from 0x80 up do not count as control characters.
bool l_hasControl(const std::string &s) {
    for (unsigned char c : s)
        if (c < 0x20 || c == 0x7f) return true;
    return false;
}

// The commands inside the console block carry no line number of their own; "line console" names it
// consoleLineNum. A lineNumber argument wins if there is one, and -1 means neither was given.
int l_console(ZuxParams *args) {
    int line = l_int(args, "lineNumber", -1);
    return line == -1 ? l_int(args, "consoleLineNum", -1) : line;
}

// Without an end the range is the one line: "line vty 3" gives 3 to 3. Without a start both are
// -1, unless an end was given.
void l_range(ZuxParams *args, int *start, int *end) {
    *start = l_int(args, "startLineNumber", -1);
    *end = l_int(args, "endLineNumber", *start);
}

// A line password as typed, into its entry; 0 or a reason.
uint32_t l_linePassword(const std::string &text, LinePwdEntry *e, bool anyFailure) {
    // An absent password reaches this point as empty text and is refused here, so callers need not
    // test for it.
    if (text.empty() || text.size() > kLinePwdTypedMax || l_hasControl(text)) return REASON_LINE_PWD_FORM;
    *e = LinePwdEntry{};
    e->set = 1;
    if (swCliPwdEncryptionGet() == 1) {
        uint8_t out[256];
        int outLen = 0;
        // The cipher length is worked out before encrypting, because swAesEncrypt is not told how
        // large out is.
        int rc = swAesCipherLength(int(text.size())) > int(sizeof out)
                     ? -1
                     : swAesEncrypt(text.c_str(), int(text.size()), out, &outLen);
        // The console caller sets anyFailure and refuses on every non-zero result; the vty caller
        // refuses only on -1. Both refuse a cipher text longer than kCliPwdMax before it is
        // copied.
        if ((anyFailure ? rc != 0 : rc == -1) || outLen > kCliPwdMax) return REASON_ENCRYPT_FAILED;
        std::memcpy(e->password, out, size_t(outLen));
        e->cipherLen = uint32_t(outLen);
        e->encrypted = 1;
    } else {
        // encrypted and cipherLen stay 0 from the reset above, which marks the entry as plain
        // text.
        std::memcpy(e->password, text.data(), std::min(text.size(), size_t(kCliPwdMax)));
    }
    return 0;
}

int l_invalid(ZuxEnv *env) {
    zux_print(env, " password is invalid.\r\n");
    return 1;
}

}  // namespace

// The two modes give four cases: 0/0 a typed password, 0/1 a typed secret, 1/0 a password already
// encrypted, 1/1 a secret already digested. Refused input returns 1 and a store failure -1; in
// both cases the stored record has not been replaced by this handler's own doing.
int zux_cli_EnablePassword(ZuxEnv *env, ZuxParams *args) {
    int inputMode = l_int(args, "inputMode", 0), displayMode = l_int(args, "displayMode", 0);
    if (displayMode < 0 || displayMode > 1) {
        zux_print(env, " displayMode is out of range.\r\n");
        return 1;
    }
    if (inputMode < 0 || inputMode > 1) {
        zux_print(env, " inputMode is out of range.\r\n");
        return 1;
    }
    char buf[256] = "";
    zux_param_get_str(args, "password", buf);
    // Leading spaces are not part of the password. The text now lives in pw, so the buffer is
    // cleared at once.
    std::string pw = buf + std::strspn(buf, " ");
    std::memset(buf, 0, sizeof buf);
    EnablePwdStruct fresh{};
    // Stays false when pw is to be stored as given: a typed password with encryption off, or a
    // ready digest.
    bool haveValue = false;
    if (inputMode == 0) {
        // Longer than the check reads, it could never be entered again.
        if (swUserPwdCharValid(pw.c_str()) != 0 || pw.empty() || pw.size() > kEnableTypedMax) return l_invalid(env);
    } else if (displayMode == 1) {
        if (swUserSecretFormValid(pw.c_str()) != 0 || l_hasControl(pw)) return l_invalid(env);
    } else {
        uint8_t out[256];
        int outLen = 0;
        // Two characters make one byte, so the text may be twice kCliPwdMax long; 32 characters
        // become 16 bytes and cipherLen 16.
        if (AesStrValid(pw.c_str()) != 0 || pw.size() > 2 * kCliPwdMax ||
            ConvertAesStrToHex(pw.c_str(), int(pw.size()), out, &outLen) != 0 || outLen > kCliPwdMax)
            return l_invalid(env);
        std::memcpy(fresh.password, out, size_t(outLen));
        fresh.cipherLen = uint32_t(outLen);
        fresh.encrypted = 1;
        haveValue = true;
    }
    // A typed secret is kept as its digest whether or not password encryption is on; that switch
    // matters only to the branch below.
    if (inputMode == 0 && displayMode == 1) {
        swUserPwdMd5Hex(fresh.md5, pw.c_str(), pw.size());
        haveValue = true;
    } else if (inputMode == 0 && displayMode == 0 && swCliPwdEncryptionGet() == 1) {
        uint8_t out[256];
        int outLen = 0;
        if (swAesEncrypt(pw.c_str(), int(pw.size()), out, &outLen) != 0 || outLen > kCliPwdMax) return l_invalid(env);
        std::memcpy(fresh.password, out, size_t(outLen));
        fresh.cipherLen = uint32_t(outLen);
        fresh.encrypted = 1;
        haveValue = true;
    }
    if (!haveValue) {
        if (displayMode == 1)
            std::snprintf(fresh.md5, sizeof fresh.md5, "%s", pw.c_str());
        else
            std::snprintf(fresh.password, sizeof fresh.password, "%s", pw.c_str());
    }
    adminWipe(pw);
    EnablePwdStruct cur{};
    swCliGetEnablePwd(&cur);
    // Carries over the half this command does not touch. After "enable secret", fresh holds the
    // new digest beside the old password with its encrypted flag and length; after "enable
    // password", the new password beside the old digest and secret flag.
    if (displayMode == 1) {
        fresh.encrypted = cur.encrypted;
        fresh.cipherLen = cur.cipherLen;
        std::memcpy(fresh.password, cur.password, sizeof fresh.password);
        fresh.secret = 1;
    } else {
        std::memcpy(fresh.md5, cur.md5, sizeof fresh.md5);
        fresh.secret = cur.secret;
    }
    fresh.set = 1;
    int rc = swCliSetEnablePwd(&fresh);
    // Both records hold password material, so they are cleared before the result is looked at and
    // on either way out.
    std::memset(&fresh, 0, sizeof fresh);
    std::memset(&cur, 0, sizeof cur);
    if (rc != 0) {
        zux_print(env, "set enable password failed.\r\n");
        return -1;
    }
    return 0;
}

// nw starts empty and receives only what survives: flag 0 keeps the secret, flag 1 keeps the
// password, and 2, also the default, keeps neither.
int zux_cli_NoEnablePassword(ZuxEnv *env, ZuxParams *args) {
    int flag = l_int(args, "flag", 2);
    EnablePwdStruct cur{}, nw{};
    swCliGetEnablePwd(&cur);
    if (flag == 0) {
        nw.set = cur.set;
        nw.secret = cur.secret;
        std::memcpy(nw.md5, cur.md5, sizeof nw.md5);
    } else if (flag == 1) {
        nw.set = cur.set;
        nw.encrypted = cur.encrypted;
        nw.cipherLen = cur.cipherLen;
        if (!cur.encrypted)
            std::memcpy(nw.password, cur.password, sizeof nw.password);
        else if (cur.cipherLen == 16 || cur.cipherLen == 32 || cur.cipherLen == 64)
            std::memcpy(nw.password, cur.password, cur.cipherLen);
    }
    // With nothing left the record is marked unset. The length is tested too, because a cipher
    // text may begin with a zero byte. "no enable password" without a secret ends here with set 0;
    // with one, md5 is not empty and set is kept.
    if (!nw.password[0] && nw.cipherLen == 0 && !nw.md5[0]) nw.set = 0;
    int rc = swCliSetEnablePwd(&nw);
    std::memset(&cur, 0, sizeof cur);
    std::memset(&nw, 0, sizeof nw);
    if (rc != 0) {
        zux_print(env, "set enable password failed.\r\n");
        return -1;
    }
    return 0;
}

int zux_cli_passwdEncrypt(ZuxEnv *env, ZuxParams *) {
    int rc = swCliPwdEncryptionEnable();
    return rc == 0 ? 0 : zux_cli_error(env, rc, -1);
}

int zux_cli_noPasswdEncrypt(ZuxEnv *env, ZuxParams *) {
    int rc = swCliPwdEncryptionDisable();
    return rc == 0 ? 0 : zux_cli_error(env, rc, -1);
}

int zux_cli_ConsoleLinkPassword(ZuxEnv *env, ZuxParams *args) {
    l_enter(FN_CONSOLE_LINK_PASSWORD);
    std::string pw;
    adminPtrText(args, "password", pw);
    LinePwdEntry e{};
    uint32_t r = l_linePassword(pw, &e, true);
    // The typed text is wiped before the result is tested, so a refusal leaves no copy in pw
    // either.
    adminWipe(pw);
    if (r) return l_error(env, r);
    int rc = swCliConsoleLinkPwdSet(&e, l_console(args));
    std::memset(&e, 0, sizeof e);
    return l_storeResult(env, rc);
}

int zux_cli_ConsoleLoginMode(ZuxEnv *env, ZuxParams *args) {
    l_enter(FN_CONSOLE_LOGIN_MODE);
    int mode = l_int(args, "loginMode", -1);
    // Anything but 0 or 1, a missing mode included, falls back to 0, which asks for the line
    // password.
    if (mode != 0 && mode != 1) mode = 0;
    return l_storeResult(env, swCliConsoleLinkModeSet(uint32_t(mode), l_console(args)));
}

int zux_cli_TelnetLinkPassword(ZuxEnv *env, ZuxParams *args) {
    l_enter(FN_TELNET_LINK_PASSWORD);
    std::string pw;
    adminPtrText(args, "password", pw);
    LinePwdEntry e{};
    uint32_t r = l_linePassword(pw, &e, false);
    adminWipe(pw);
    if (r) return l_error(env, r);
    int start, end;
    l_range(args, &start, &end);
    int rc = swCliTelnetLinkPwdSet(&e, start, end);
    std::memset(&e, 0, sizeof e);
    return l_storeResult(env, rc);
}

int zux_cli_TelnetLinkPassword7(ZuxEnv *env, ZuxParams *args) {
    l_enter(FN_TELNET_LINK_PASSWORD7);
    std::string text;
    adminPtrText(args, "password", text);
    uint8_t out[256];
    int outLen = 0;
    if (AesStrValid(text.c_str()) != 0 || text.size() > 2 * kCliPwdMax ||
        ConvertAesStrToHex(text.c_str(), int(text.size()), out, &outLen) != 0 || outLen > kCliPwdMax)
        return l_error(env, REASON_BAD_CIPHER_TEXT);
    // The entry is marked encrypted whatever the encryption switch says, since the text was given
    // in that form.
    LinePwdEntry e{};
    e.set = 1;
    e.encrypted = 1;
    std::memcpy(e.password, out, size_t(outLen));
    e.cipherLen = uint32_t(outLen);
    int start, end;
    l_range(args, &start, &end);
    return l_storeResult(env, swCliTelnetLinkPwdSet(&e, start, end));
}

int zux_cli_NoTelnetLinkPassword(ZuxEnv *env, ZuxParams *args) {
    l_enter(FN_NO_TELNET_LINK_PASSWORD);
    // An entry of zeros has set 0, which is how a line is left without a password.
    LinePwdEntry e{};
    int start, end;
    l_range(args, &start, &end);
    return l_storeResult(env, swCliTelnetLinkPwdSet(&e, start, end));
}

int zux_cli_TelnetLoginMode(ZuxEnv *env, ZuxParams *args) {
    l_enter(FN_TELNET_LOGIN_MODE);
    int mode = l_int(args, "loginMode", -1);
    if (mode != 0 && mode != 1) mode = 0;
    int start, end;
    l_range(args, &start, &end);
    return l_storeResult(env, swCliTelnetLinkModeSet(uint32_t(mode), start, end));
}

int zux_cli_checkConsole(ZuxEnv *env, ZuxParams *args) {
    l_enter(FN_CHECK_CONSOLE);
    return l_int(args, "consoleLineNum", -1) == 0 ? 0 : l_error(env, REASON_CONSOLE_LINE);
}

int zux_cli_checkVtyParam(ZuxEnv *env, ZuxParams *args) {
    l_enter(FN_CHECK_VTY_PARAM);
    int start, end;
    l_range(args, &start, &end);
    // "line vty 3 1" fails as end below start. A missing start gives -1 to -1, which is not below,
    // so it is reported as out of range.
    if (start >= 0 && start <= end && end < MAX_VTY) return 0;
    return l_error(env, end < start ? REASON_END_BELOW_START : REASON_END_LINE_RANGE);
}

int zux_cli_noLineVty(ZuxEnv *env, ZuxParams *args) {
    l_enter(FN_NO_LINE_VTY);
    int start, end;
    l_range(args, &start, &end);
    // The mode goes back to 0 before the password is cleared; if the first step fails, the
    // password is left as it was.
    int rc = swCliTelnetLinkModeSet(0, start, end);
    if (rc != 0) return zux_cli_error(env, rc, -1);
    LinePwdEntry e{};
    rc = swCliTelnetLinkPwdSet(&e, start, end);
    return rc == 0 ? 0 : zux_cli_error(env, rc, -1);
}

int zux_cli_helpEndLineNumber(ZuxEnv *env, ZuxParams *) {
    zux_HELP_PrintHelpHandler(env, "<0-15>", "End line number of vty");
    return 0;
}

// In the order the line and enable password commands have always been added.
CLI_BLOCK(l_lineCmds, zux_cli_checkConsole, CliMode::Config, "line console {consoleLineNum:int}", CliMode::LineConsole, "The console line (0)");
CLI_BLOCK(l_lineCmds, zux_cli_checkVtyParam, CliMode::Config, "line vty {startLineNumber:int} [{?zux_cli_helpEndLineNumber} {endLineNumber:int}]", CliMode::LineVty, "Telnet lines <0-15> [<0-15>]");
// {name=value} presets an argument without the user typing it; these presets are how the handler
// tells the enable commands apart.
CLI_CMD(l_lineCmds, zux_cli_EnablePassword, CliMode::Config, "enable password {inputMode=0} {displayMode=0} {password:word(200)}", "Enable password as typed (1-31 characters)");
CLI_CMD(l_lineCmds, zux_cli_EnablePassword, CliMode::Config, "enable password 0 {inputMode=0} {displayMode=0} {password:word(200)}", "Enable password as typed");
CLI_CMD(l_lineCmds, zux_cli_EnablePassword, CliMode::Config, "enable password 7 {inputMode=1} {displayMode=0} {password:word(200)}", "Enable password in its encrypted form");
CLI_CMD(l_lineCmds, zux_cli_EnablePassword, CliMode::Config, "enable secret {inputMode=0} {displayMode=1} {password:word(200)}", "Enable secret as typed, kept as its digest");
CLI_CMD(l_lineCmds, zux_cli_EnablePassword, CliMode::Config, "enable secret 0 {inputMode=0} {displayMode=1} {password:word(200)}", "Enable secret as typed");
CLI_CMD(l_lineCmds, zux_cli_EnablePassword, CliMode::Config, "enable secret 5 {inputMode=1} {displayMode=1} {password:word(200)}", "Enable secret as its digest (32 characters)");
CLI_CMD(l_lineCmds, zux_cli_NoEnablePassword, CliMode::Config, "no enable password {flag=0}", "Remove the enable password");
CLI_CMD(l_lineCmds, zux_cli_NoEnablePassword, CliMode::Config, "no enable secret {flag=1}", "Remove the enable secret");
CLI_CMD(l_lineCmds, zux_cli_NoEnablePassword, CliMode::Config, "no enable {flag=2}", "Remove enable password and secret");
CLI_CMD(l_lineCmds, zux_cli_passwdEncrypt, CliMode::Config, "service password-encryption", "Encrypt the stored passwords");
CLI_CMD(l_lineCmds, zux_cli_noPasswdEncrypt, CliMode::Config, "no service password-encryption", "Stop encrypting new passwords");
CLI_CMD(l_lineCmds, zux_cli_noLineVty, CliMode::Config, "no line vty {startLineNumber:int} [{?zux_cli_helpEndLineNumber} {endLineNumber:int}]", "Back to \"login\" without a password");
// Commands in the line modes name no line; the handlers take it from the arguments of the block
// command that opened the mode.
CLI_CMD(l_lineCmds, zux_cli_ConsoleLoginMode, CliMode::LineConsole, "login {loginMode=0}", "Ask for the line password");
CLI_CMD(l_lineCmds, zux_cli_ConsoleLoginMode, CliMode::LineConsole, "login local {loginMode=1}", "Ask for a local account");
CLI_CMD(l_lineCmds, zux_cli_ConsoleLinkPassword, CliMode::LineConsole, "password {password:text(200)}", "Line password (1-32 characters)");
CLI_CMD(l_lineCmds, zux_cli_TelnetLoginMode, CliMode::LineVty, "login {loginMode=0}", "Ask for the line password");
CLI_CMD(l_lineCmds, zux_cli_TelnetLoginMode, CliMode::LineVty, "login local {loginMode=1}", "Ask for a local account");
CLI_CMD(l_lineCmds, zux_cli_TelnetLinkPassword, CliMode::LineVty, "password {password:text(200)}", "Line password (1-32 characters)");
CLI_CMD(l_lineCmds, zux_cli_TelnetLinkPassword7, CliMode::LineVty, "password 7 {password:word(200)}", "Line password, encrypted form");
CLI_CMD(l_lineCmds, zux_cli_NoTelnetLinkPassword, CliMode::LineVty, "no password", "Remove the line password");

int enablePwdCliGrammar() {
    // The handlers are the engine's already (the system module's rows): this
    // registers them again in place and adds the commands.
    const int rc = cmdRegister(ZUX_MOD_DEFAULT, l_lineCmds);
    // Supplies the message for l_linePassword's refusal. The returned rc is that of the command
    // registration alone.
    zux_cli_error_register_reason(SHR_MOD_SYS, REASON_LINE_PWD_FORM,
                                  "A line password has 1-32 characters and no control characters.");
    return rc;
}
