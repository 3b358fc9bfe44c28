/*
 * Puts checks and result codes between the callers of the CLI line and enable password settings
 * and the ucCli functions that read and write them. The swCli functions check pointers and line
 * numbers, then fold the ucCli results to 0 or 1; the zux handlers read the engine's parameters
 * and mostly go through those functions. Turning password encryption on converts the plain user
 * passwords and the enable password before it sets the flag. The enable password check picks its
 * comparison from the stored record, not from that flag. Nothing but the handler table is kept
 * here.
 */
#include "admin/swCli.h"

#include <cstdio>
#include <cstring>

#include "admin/swUser.h"
#include "core/cmdRow.h"
#include "core/shr_err.h"
#include "pal/crypto.h"

namespace {

CmdTable l_cmds;

int l_fail(const char *fn, int line, const char *cond) {
    std::printf("%s:%d %s failed.\r\n", fn, line, cond);
    return 1;
}

// Returns 1 from the function that uses it, so it fits only functions where 1 means failure.
// __func__ and __LINE__ expand at the place of use, so the message names that function.
#define CLI_REQUIRE(cond, text) \
    if (!(cond)) return l_fail(__func__, __LINE__, text)

// The handlers pass -1 as the fallback. No line has that number, so an unreadable lineNumber is
// refused by the same range check as a wrong one.
int l_intParam(ZuxParams *args, const char *name, int fallback) {
    int32_t v = fallback;
    if (zux_param_get_int(args, name, &v) != 0) return fallback;
    return v;
}

int zux_swCliGetEnablePwd(ZuxEnv *, ZuxParams *) {
    EnablePwdStruct e{};
    if (swCliGetEnablePwd(&e) != 0) return -1;
    return e.set ? 1 : 0;
}

int zux_swCliSetEnablePwd(ZuxEnv *, ZuxParams *args) {
    EnablePwdStruct e{};
    // A record of any other length is refused, not cut or padded.
    if (zux_param_get(args, "enablePwdStruct", &e) != 0) return 1;
    // The plain and digest comparisons use these fields as strings, so both must end inside the
    // record. A cipher text of 64 bytes fills indexes 0 to 63 and is not touched by this.
    e.password[64] = '\0';
    e.md5[40] = '\0';
    return swCliSetEnablePwd(&e);
}

int zux_swCliConsoleLinkModeGet(ZuxEnv *, ZuxParams *args) {
    int line = l_intParam(args, "lineNumber", -1);
    if (line != 0) {
        std::printf("%s:%d (0 == lineNumber) failed.\r\n", __func__, __LINE__);
        return -1;
    }
    uint32_t mode = 0;
    return swCliConsoleLinkModeGet(&mode, line) == 0 ? int(mode) : -1;
}

int zux_swCliConsoleIsPwdSet(ZuxEnv *, ZuxParams *args) {
    int line = l_intParam(args, "lineNumber", -1);
    if (line != 0) {
        std::printf("%s:%d (0 == lineNumber) failed.\r\n", __func__, __LINE__);
        return -1;
    }
    LinePwdEntry e{};
    return swCliConsoleLinkPwdGet(&e, line) == 0 ? e.set : 0;
}

int zux_swCliTelnetLinkModeGet(ZuxEnv *, ZuxParams *args) {
    int line = l_intParam(args, "lineNumber", -1);
    if (line < 0 || line >= MAX_VTY) {
        std::printf("%s:%d (lineNumber < MAX_VTY) failed.\r\n", __func__, __LINE__);
        return -1;
    }
    uint32_t mode = 0;
    // A failed read answers 1, the value for local account login, while the console handler
    // answers -1.
    return swCliTelnetLinkModeGet(&mode, line) == 0 ? int(mode) : 1;
}

int zux_swCliTelnetIsPwdSet(ZuxEnv *, ZuxParams *args) {
    int line = l_intParam(args, "lineNumber", -1);
    if (line < 0 || line >= MAX_VTY) {
        std::printf("%s:%d (lineNumber < MAX_VTY) failed.\r\n", __func__, __LINE__);
        return -1;
    }
    LinePwdEntry e{};
    return swCliTelnetLinkPwdGet(&e, line) == 0 ? e.set : 0;
}

// Takes a line as well as reporting it; zux_swCliTelnetReleaseLineNumber is the handler that gives
// it back.
int zux_swCliTelnetGetAccessLineNumber(ZuxEnv *, ZuxParams *) { return ucCliAcquireFreeVty(); }

int zux_swCliTelnetReleaseLineNumber(ZuxEnv *, ZuxParams *args) {
    int line = l_intParam(args, "lineNumber", -1);
    if (line < 0 || line >= MAX_VTY) {
        std::printf("%s:%d (lineNumber < MAX_VTY) failed.\r\n", __func__, __LINE__);
        return -1;
    }
    return ucCliReleaseVty(uint32_t(line)) == 0 ? 0 : -1;
}

}  // namespace

int swCliGetEnablePwd(EnablePwdStruct *out) {
    CLI_REQUIRE(out, "(NULL != pStructEnablePwd)");
    // Cleared first, so whatever the read does not fill is zero and not the caller's old content.
    std::memset(out, 0, sizeof *out);
    return ucCliGetEnablePwd(out) ? 1 : 0;
}

int swCliSetEnablePwd(const EnablePwdStruct *in) {
    CLI_REQUIRE(in, "(NULL != pStructEnablePwd)");
    return ucCliSetEnablePwd(in) ? 1 : 0;
}

int swCliConsoleLinkPwdGet(LinePwdEntry *out, int lineNumber) {
    CLI_REQUIRE(out, "(NULL != pEntry)");
    CLI_REQUIRE(lineNumber == 0, "(0 == lineNumber)");
    std::memset(out, 0, sizeof *out);
    return ucCliGetConsolePwd(out) ? 1 : 0;
}

int swCliConsoleLinkPwdSet(const LinePwdEntry *in, int lineNumber) {
    CLI_REQUIRE(in, "(NULL != pEntry)");
    CLI_REQUIRE(lineNumber == 0, "(0 == lineNumber)");
    return ucCliSetConsolePwd(in) ? 1 : 0;
}

int swCliConsoleLinkModeGet(uint32_t *out, int lineNumber) {
    CLI_REQUIRE(out, "(NULL != pLoginMode)");
    CLI_REQUIRE(lineNumber == 0, "(0 == lineNumber)");
    *out = 0;
    return ucCliGetConsoleMode(out) ? 1 : 0;
}

int swCliConsoleLinkModeSet(uint32_t mode, int lineNumber) {
    CLI_REQUIRE(lineNumber == 0, "(0 == lineNumber)");
    return ucCliSetConsoleMode(mode) ? 1 : 0;
}

int swCliConsoleMediaTypeGet(uint32_t *out, int lineNumber) {
    CLI_REQUIRE(out, "(NULL != pMediaType)");
    CLI_REQUIRE(lineNumber == 0, "(0 == lineNumber)");
    *out = 0;
    return ucCliGetConsoleMediaType(out) ? 1 : 0;
}

int swCliConsoleMediaTypeSet(uint32_t type, int lineNumber) {
    CLI_REQUIRE(lineNumber == 0, "(0 == lineNumber)");
    return ucCliSetConsoleMediaType(type) ? 1 : 0;
}

int swCliTelnetLinkPwdGet(LinePwdEntry *out, int lineNumber) {
    CLI_REQUIRE(out, "(NULL != pEntry)");
    // The lower bound matters as much as the upper one: the cast below would turn -1 into
    // 4294967295.
    CLI_REQUIRE(lineNumber >= 0 && lineNumber < MAX_VTY, "(lineNumber < MAX_VTY)");
    std::memset(out, 0, sizeof *out);
    return ucCliGetVtyPwd(out, uint32_t(lineNumber)) ? 1 : 0;
}

int swCliTelnetLinkModeGet(uint32_t *out, int lineNumber) {
    CLI_REQUIRE(out, "(NULL != pLoginMode)");
    CLI_REQUIRE(lineNumber >= 0 && lineNumber < MAX_VTY, "(lineNumber < MAX_VTY)");
    *out = 0;
    return ucCliGetVtyMode(out, uint32_t(lineNumber)) ? 1 : 0;
}

int swCliTelnetLinkPwdSet(const LinePwdEntry *in, int startLine, int endLine) {
    CLI_REQUIRE(in, "(NULL != pEntry)");
    CLI_REQUIRE(startLine >= 0 && startLine <= endLine && endLine < MAX_VTY,
                "(startLineNumber <= endLineNumber) && (endLineNumber < MAX_VTY)");
    for (int l = startLine; l <= endLine; l++)
        if (ucCliSetVtyPwd(in, uint32_t(l)) != 0) return 1;
    return 0;
}

int swCliTelnetLinkModeSet(uint32_t mode, int startLine, int endLine) {
    CLI_REQUIRE(startLine >= 0 && startLine <= endLine && endLine < MAX_VTY,
                "(startLineNumber <= endLineNumber) && (endLineNumber < MAX_VTY)");
    for (int l = startLine; l <= endLine; l++)
        if (ucCliSetVtyMode(mode, uint32_t(l)) != 0) return 1;
    return 0;
}

// Each record is converted and written back in turn, and the flag is set last. After a failure the
// flag is still off, so a later call runs the conversion again and passes over the records already
// done.
int swCliPwdEncryptionEnable() {
    if (ucCliGetPwdEncryption() == 1) return 0;
    int n = swUserGetCount();
    for (int i = 0; i < n; i++) {
        UserAccount a{};
        // Only plain passwords go on. Encrypting an already encrypted one again would leave a text
        // that no longer matches what the user types.
        if (shrErrFailed(swUserGetById(i, &a)) || a.pwdType != USER_PWD_SIMPLE || a.encrypted) continue;
        uint8_t out[64];
        int outLen = 0;
        size_t len = std::strlen(a.password);
        // The length the cipher text will have is tested first, so nothing is encrypted when it
        // exceeds the limit.
        if (swAesCipherLength(int(len)) > kUserPwdMax || swAesEncrypt(a.password, int(len), out, &outLen) != 0)
            return -1;
        // Clears the whole field before the copy, so no plain text is left behind the cipher text.
        // cipherLen then carries the length for the later comparison.
        std::memset(a.password, 0, sizeof a.password);
        std::memcpy(a.password, out, size_t(outLen));
        a.cipherLen = outLen;
        a.encrypted = 1;
        if (ucUserModify(a.name, &a) != 0) return -1;
    }
    EnablePwdStruct e{};
    // An empty password is left alone, and a cipherLen other than 0 also marks a record as not
    // plain.
    if (swCliGetEnablePwd(&e) == 0 && !e.encrypted && e.password[0] && e.cipherLen == 0) {
        uint8_t out[kCliPwdMax];
        int outLen = 0;
        // The length is bounded because this record comes straight from the read, with no
        // terminator written here.
        size_t len = strnlen(e.password, sizeof e.password - 1);
        if (swAesCipherLength(int(len)) > kCliPwdMax || swAesEncrypt(e.password, int(len), out, &outLen) != 0)
            return -1;
        std::memset(e.password, 0, sizeof e.password);
        std::memcpy(e.password, out, size_t(outLen));
        e.cipherLen = uint32_t(outLen);
        e.encrypted = 1;
        if (swCliSetEnablePwd(&e) != 0) return -1;
    }
    // Set only after the conversions, because a flag of 1 makes the next call return at once.
    ucCliSetPwdEncryption(1);
    return 0;
}

// Clears the flag only. Passwords already encrypted stay so and still match, since each record's
// own encrypted field selects the comparison.
int swCliPwdEncryptionDisable() {
    ucCliSetPwdEncryption(0);
    return 0;
}

int swCliPwdEncryptionGet() { return ucCliGetPwdEncryption() == 1 ? 1 : 0; }

// Changes the flag without converting any stored password; swCliPwdEncryptionEnable does both.
int swCliPwdEncryptionSet(int value) {
    if (value != 0 && value != 1) return -1;
    return ucCliSetPwdEncryption(uint32_t(value));
}

// The order of the branches decides: an unreadable record is refused first, and a digest (secret)
// is preferred to an encrypted or plain password. Each branch sets rc and falls through to the
// end, so the record and the typed text are wiped on every path.
int zux_swEnablePwdAuthentication(ZuxEnv *, ZuxParams *args) {
    char typed[80] = "";
    zux_param_get_str(args, "password", typed);
    EnablePwdStruct e{};
    int rc = -1;
    if (swCliGetEnablePwd(&e) != 0) {
        rc = -1;
    } else if (std::strlen(typed) > 31 && e.set) {
        // Never cut a longer text down to a stored password.
        rc = -1;
    } else if (!e.set) {
        // With no password set any text is accepted, even one over 31 characters, because the
        // length test above applies only when e.set is true.
        rc = 0;
    } else if (e.secret == 1) {
        char digest[41];
        swUserPwdMd5Hex(digest, typed, std::strlen(typed));
        e.md5[40] = '\0';
        rc = swUserDigestEqual(digest, e.md5) ? 0 : -1;
    } else if (e.encrypted == 1) {
        // The length is checked before it is used to read the password field: 32 or 64 is
        // compared, while 48 is refused.
        bool lenOk = e.cipherLen == 32 || e.cipherLen == 64;
        rc = lenOk && swUserCipherMatches(typed, e.password, int(e.cipherLen)) ? 0 : -1;
    } else {
        e.password[64] = '\0';
        size_t n = std::strlen(typed);
        // Equal lengths come first, so a mere beginning does not match: "abc" against "abcd" fails
        // as 3 against 4. It also keeps the comparison of n bytes inside both strings.
        rc = n == std::strlen(e.password) && swUserBytesEqual(typed, e.password, n) ? 0 : -1;
    }
    std::memset(&e, 0, sizeof e);
    std::memset(typed, 0, sizeof typed);
    return rc;
}

int swUserTypeGetByName(ZuxEnv *, ZuxParams *args) {
    char raw[80] = "";
    zux_param_get_str(args, "name", raw);
    // Leading blanks are skipped before the length is measured, so "  bob" is looked up as "bob"
    // and counts 3 characters. Trailing blanks stay part of the name.
    const char *name = raw;
    while (*name == ' ') name++;
    if (std::strlen(name) > kUserNameMax) return -1;
    UserAccount a{};
    if (shrErrFailed(swUserGetByName(name, &a))) return -1;
    return int(a.level);
}

// In the order the line and enable password functions have always been
// registered; the CLI server calls them.
ZUX_HANDLER_DOC(l_cmds, zux_swCliGetEnablePwd, "", "1 an enable password or secret is set; 0 none; -1 unreadable");
ZUX_HANDLER_DOC(l_cmds, zux_swCliSetEnablePwd, "enablePwdStruct:record", "0 stored; 1 enablePwdStruct missing or not an EnablePwdStruct (admin/ucCli.h), or not stored");
ZUX_HANDLER_DOC(l_cmds, zux_swEnablePwdAuthentication, "password:text", "0 the password matches, or none is set; -1 no match (a text of more than 31 characters never matches) or unreadable");
ZUX_HANDLER_DOC(l_cmds, zux_swCliConsoleLinkModeGet, "lineNumber:int", "the console line's login mode (0 the line password, 1 a local account); -1 a line other than 0, or unreadable");
ZUX_HANDLER_DOC(l_cmds, zux_swCliConsoleIsPwdSet, "lineNumber:int", "1 the console line has a password; 0 none, or unreadable; -1 a line other than 0");
ZUX_HANDLER_DOC(l_cmds, zux_swCliTelnetLinkModeGet, "lineNumber:int", "the telnet line's login mode (0 the line password, 1 a local account); 1 unreadable; -1 a line outside 0-15");
ZUX_HANDLER_DOC(l_cmds, zux_swCliTelnetIsPwdSet, "lineNumber:int", "1 the telnet line has a password; 0 none, or unreadable; -1 a line outside 0-15");
ZUX_HANDLER_DOC(l_cmds, zux_swCliTelnetGetAccessLineNumber, "", "the telnet line (0-15) now taken; -1 every line is in use");
ZUX_HANDLER_DOC(l_cmds, zux_swCliTelnetReleaseLineNumber, "lineNumber:int", "0 released; -1 a line outside 0-15, or not released");
ZUX_HANDLER_DOC(l_cmds, swUserTypeGetByName, "name:text", "the account's level (0 guest, 1 administrator); -1 no such account, or a name too long");

int swCliRegister() {
    cmdRegister(ZUX_MOD_SYSMANAGE, l_cmds);
    return 0;
}
