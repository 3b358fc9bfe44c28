// Account commands of the CLI and the running-configuration lines of the
// accounts.
#include <cstdio>
#include <cstring>
#include <string>

#include "admin/swCli.h"
#include "admin/swUser.h"
#include "admin/userFront.h"
#include "core/cli_core.h"
#include "core/cmdRow.h"
#include "core/logCodes.h"
#include "core/shr_err.h"
#include "engine/cli_grammar.h"
#include "pal/crypto.h"
#include "pal/product.h"

namespace {

CmdTable l_producer;  // registered first, as it always was
CmdTable l_cmds;
constexpr int kCliMod = 16;
enum : uint32_t { FN_CLI_USER_CONFIG = 10, FN_CLI_NO_USER_CONFIG = 11 };
// These numbers share one space with the USER_ERR_ reasons of the store, because l_error packs
// both kinds under the same layer and module. A new reason must avoid both lists, or one message
// would stand for two causes.
enum : uint32_t {
    REASON_NAME_TOO_LONG = 35,
    REASON_NAME_LENGTH = 40,
    REASON_PWD_CHAR = 42,
    REASON_SECRET_FORM = 43,
    REASON_PWD_CIPHER_TEXT = 44,
    REASON_NAME_CHAR = 46,
    REASON_PWD_LENGTH = 65,
};

// Handlers return the result directly, so reporting an error and leaving the handler are one step.
int l_error(ZuxEnv *env, uint32_t fn, uint32_t reason) {
    return zux_cli_error(env, int(shrErrMake(SHR_LAYER_CLI, SHR_MOD_USER, fn, reason)), -1);
}

// The value is used only when the read succeeds; otherwise the fallback comes back, which lets
// callers pass -1 to mean that an option was not given.
int l_int(ZuxParams *args, const char *name, int fallback) {
    int32_t v = fallback;
    return zux_param_get_int(args, name, &v) == 0 ? v : fallback;
}

// Compares ASCII ranges, so the result does not depend on the locale. An empty string passes, so a
// caller that needs a name must test for that itself.
bool l_nameChars(const char *s) {
    for (; *s; s++) {
        unsigned char c = static_cast<unsigned char>(*s);
        if (!((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_')) return false;
    }
    return true;
}

// Skips leading spaces only, not tabs. The result points into the caller's buffer and is good only
// as long as that buffer is kept unchanged.
const char *l_skipBlanks(const char *s) {
    while (*s == ' ') s++;
    return s;
}

const char *l_privilege(uint32_t level) { return level == 0 ? "guest" : level == 1 ? "admin" : ""; }

// Password of the command in its stored form, by the two modes; 0 or a reason
// (-1: a conversion failed, no message).
int l_storedPassword(int inputMode, int displayMode, const char *pw, UserAccount *a) {
    // The record must come in zeroed: the copies below add no terminator, and the plain form
    // leaves cipherLen and encrypted untouched. inputMode 0 is typed text and 1 is a ready form;
    // displayMode 1 selects the digest and 0 the plain or cipher form.
    size_t len = std::strlen(pw);
    if (inputMode == 0) {
        int r = swUserPwdCharValid(pw);
        if (r != 0) return r;
        if (len == 0) return REASON_PWD_CHAR;
        // The limit of 31 keeps a typed password shorter than a digest, which has 32 characters.
        if (len > 31) return REASON_PWD_LENGTH;
        if (displayMode == 1) {
            swUserPwdMd5Hex(a->password, pw, len);
            a->pwdType = USER_PWD_CIPHER;
            a->encrypted = 1;
            return 0;
        }
        a->pwdType = USER_PWD_SIMPLE;
        // The global switch picks between cipher bytes and plain text; pwdType is simple in both
        // cases, so encrypted is what tells them apart later.
        if (swCliPwdEncryptionGet() == 1) {
            uint8_t out[64];
            int outLen = 0;
            // The result goes to a local buffer first, so its length can be checked against the 40
            // bytes of the field before anything is copied.
            if (swAesEncrypt(pw, int(len), out, &outLen) != 0 || outLen > kUserPwdMax) return -1;
            std::memcpy(a->password, out, size_t(outLen));
            // Cipher bytes may include zeros, so their length has to be stored; strlen on the
            // field could stop too early.
            a->cipherLen = outLen;
            a->encrypted = 1;
        } else {
            // At most 31 characters are copied, and the zeroed record supplies the terminator.
            std::memcpy(a->password, pw, len);
        }
        return 0;
    }
    if (displayMode == 0) {
        uint8_t out[128];
        int outLen = 0;
        // The text form takes two characters a byte, so 40 stored bytes allow 80 characters.
        // Checking this before the conversion also keeps the result well inside the 128 bytes of
        // out.
        if (AesStrValid(pw) != 0 || len > 2 * kUserPwdMax) return REASON_PWD_CIPHER_TEXT;
        if (ConvertAesStrToHex(pw, int(len), out, &outLen) != 0 || outLen > kUserPwdMax) return -1;
        // The bytes are stored as given, without decrypting them, so a password 7 line printed by
        // the running configuration can be entered again.
        std::memcpy(a->password, out, size_t(outLen));
        a->cipherLen = outLen;
        a->pwdType = USER_PWD_SIMPLE;
        a->encrypted = 1;
        return 0;
    }
    // A wrong length is reported as a form error unless the text also has a forbidden character,
    // which takes precedence. For example, secret 5 with abc gives REASON_SECRET_FORM.
    if (len != 32) {
        int r = swUserPwdCharValid(pw);
        return r == int(REASON_PWD_CHAR) ? r : int(REASON_SECRET_FORM);
    }
    // Only the character reason counts here, because the length is already known to be 32; other
    // results of the check are passed over.
    if (swUserPwdCharValid(pw) == REASON_PWD_CHAR) return REASON_PWD_CHAR;
    std::memcpy(a->password, pw, 32);
    a->pwdType = USER_PWD_CIPHER;
    a->encrypted = 1;
    return 0;
}

// Serves both adding and changing: the input is cleaned and checked, the password is put into its
// stored form, and then a lookup of the name decides between swUserAdd and swUserModify.
int zux_cli_userConfig(ZuxEnv *env, ZuxParams *args) {
    shrErrEnter(SHR_LAYER_CLI, SHR_MOD_USER, FN_CLI_USER_CONFIG);
    // Both buffers start empty, so a missing parameter reads as an empty string and is refused by
    // the checks below.
    char nameBuf[256] = "", pwBuf[256] = "";
    zux_param_get_str(args, "name", nameBuf);
    zux_param_get_str(args, "password", pwBuf);
    int inputMode = l_int(args, "inputMode", 0), displayMode = l_int(args, "displayMode", 0);
    // Here -1 means not given, which must stay distinct from 0, a real value for both: guest and
    // enabled.
    int type = l_int(args, "type", -1), status = l_int(args, "status", -1);
    // A missing displayMode reads as 0 and counts as given; only a value outside 0-1 clears the
    // flag. Each of the four password forms in the grammar sets both modes.
    bool displayGiven = displayMode >= 0 && displayMode <= 1;
    if (!displayGiven) displayMode = 1;
    if (inputMode < 0 || inputMode > 1) inputMode = 0;
    size_t pl = std::strlen(pwBuf);
    // Drops one trailing line end or blank. None of these is a permitted password character, so
    // one left over from the input would get the password refused.
    if (pl && (pwBuf[pl - 1] == '\n' || pwBuf[pl - 1] == '\r' || pwBuf[pl - 1] == ' ')) pwBuf[pl - 1] = '\0';
    const char *name = l_skipBlanks(nameBuf), *pw = l_skipBlanks(pwBuf);
    // Characters are checked before length, so a name of 70 characters with a hyphen reports the
    // character. An empty name passes here and fails the length test.
    if (!l_nameChars(name)) return l_error(env, FN_CLI_USER_CONFIG, REASON_NAME_CHAR);
    if (!*name || std::strlen(name) > kUserNameMax) return l_error(env, FN_CLI_USER_CONFIG, REASON_NAME_LENGTH);

    UserAccount nw{};
    // The name has at most 64 characters by now, so it fits the 65-byte field without being cut.
    std::snprintf(nw.name, sizeof nw.name, "%s", name);
    int r = l_storedPassword(inputMode, displayMode, pw, &nw);
    // pw points into this buffer and must not be read after the wipe. The wipe comes before both
    // returns below, so a failed conversion does not skip it.
    std::memset(pwBuf, 0, sizeof pwBuf);
    if (r < 0) return -1;
    if (r > 0) return l_error(env, FN_CLI_USER_CONFIG, uint32_t(r));

    UserAccount stored{};
    // Only USER_ERR_NO_USER leads to an add. Another lookup failure ends the command without a
    // message, so it cannot be mistaken for a missing account.
    uint32_t found = swUserGetByName(name, &stored);
    uint32_t code;
    if (shrErrOk(found)) {
        // Options left out keep their stored values: changing just the password of a disabled
        // guest leaves it a disabled guest.
        nw.level = type == 0 || type == 1 ? uint32_t(type) : stored.level;
        nw.status = status == 0 || status == 1 ? status : stored.status;
        if (!displayGiven) nw.pwdType = stored.pwdType;
        code = swUserModify(&stored, &nw, 1);
    } else if (shrErrReason(found) == USER_ERR_NO_USER) {
        // A new account has no stored values to fall back on, so an omitted privilege (type -1)
        // gives admin and an omitted status gives enabled.
        nw.level = type == 0 ? USER_LEVEL_GUEST : USER_LEVEL_ADMIN;
        nw.status = status == 1 ? 1 : 0;
        code = swUserAdd(&nw);
    } else {
        return -1;
    }
    // Both records hold password data; the outcome is already in code, so they can be cleared
    // before it is examined.
    std::memset(&nw, 0, sizeof nw);
    std::memset(&stored, 0, sizeof stored);
    // The store's reason is packed again as an error of this command; only the reason number is
    // carried over.
    if (shrErrFailed(code)) return l_error(env, FN_CLI_USER_CONFIG, shrErrReason(code));
    return 0;
}

// Prints no message itself: every refusal is just -1. The log gets an entry only once a rename has
// been tried, whether it worked or not.
int zux_cli_userSetName(ZuxEnv *, ZuxParams *args) {
    void *o = nullptr, *n = nullptr;
    uint16_t ol = 0, nl = 0;
    if (zux_param_get_ptr(args, "oldname", &o, &ol) != 0 || zux_param_get_ptr(args, "newname", &n, &nl) != 0) return -1;
    // The parameter comes as a pointer with a length, so strnlen stops at a zero byte or at that
    // length, whichever is first, and never reads past it.
    std::string oldName(static_cast<const char *>(o), strnlen(static_cast<const char *>(o), ol));
    std::string newName(static_cast<const char *>(n), strnlen(static_cast<const char *>(n), nl));
    // Equal names are refused too, so renaming an account to itself returns -1 rather than
    // success.
    if (ucUserNameValid(oldName.c_str()) != 0 || ucUserNameValid(newName.c_str()) != 0 || oldName == newName) return -1;
    bool ok = swUserRename(oldName.c_str(), newName.c_str()) == 0;
    ok ? logEvent<LOG_USER_CHANGE_USERNAME>(oldName.c_str(), newName.c_str())
       : logEvent<LOG_USER_FAIL_CHANGE_USERNAME>(oldName.c_str(), newName.c_str());
    return ok ? 0 : -1;
}

int zux_cli_noUserConfig(ZuxEnv *env, ZuxParams *args) {
    shrErrEnter(SHR_LAYER_CLI, SHR_MOD_USER, FN_CLI_NO_USER_CONFIG);
    char buf[256] = "";
    zux_param_get_str(args, "name", buf);
    const char *name = l_skipBlanks(buf);
    if (!l_nameChars(name)) return l_error(env, FN_CLI_NO_USER_CONFIG, REASON_NAME_CHAR);
    if (std::strlen(name) > kUserNameMax) return l_error(env, FN_CLI_NO_USER_CONFIG, REASON_NAME_TOO_LONG);
    uint32_t r = swUserDelete(name);
    shrErrEnter(SHR_LAYER_CLI, SHR_MOD_USER, FN_CLI_NO_USER_CONFIG);
    if (r != 0) return l_error(env, FN_CLI_NO_USER_CONFIG, r);
    return 0;
}

// The count is taken once before the loop. If an account goes away meanwhile, the read of a late
// index can fail; the error is then shown, the list ends there and the command still returns 0.
int zux_cli_showUsrAccount(ZuxEnv *env, ZuxParams *) {
    zux_print(env, "");
    // The name column is 65 wide, so even a name of 64 characters leaves one blank before the
    // type. The row format below has to keep the same widths.
    zux_printf(env, " %-10s%-65s%-15s%s", "Index", "User-Name", "User-Type", "Status\n");
    zux_printf(env, " %-10s%-65s%-15s%s", "-----", "---------", "---------", "------\n");
    int n = swUserGetCount();
    for (int i = 0; i < n; i++) {
        UserAccount a{};
        uint32_t r = swUserGetById(i, &a);
        if (shrErrFailed(r)) {
            zux_cli_error(env, int(r), -1);
            break;
        }
        // The store counts from 0, the table from 1, so the Index shown is one more than the id
        // passed to swUserGetById.
        zux_printf(env, " %-10d%-65s%-15s%s\n", i + 1, a.name, a.level == 0 ? "Guest" : "Admin",
                   a.status == 0 ? "Enabled" : "Disabled");
    }
    zux_print(env, "\n");
    return 0;
}

// Every property must match, and the account must be the only one. Once a second account exists,
// or the first is disabled or made a guest, it is no longer left out of the running configuration.
bool l_isFactoryAccount(const UserAccount &a, int count, const char *defaultDigest) {
    return count == 1 && std::strcmp(a.name, getDefaultLoginName()) == 0 && a.pwdType == USER_PWD_CIPHER &&
           std::strncmp(a.password, defaultDigest, 32) == 0 && a.status == 0 && a.level == USER_LEVEL_ADMIN;
}

int l_help(ZuxEnv *env, const char *keyword, const char *text) {
    zux_HELP_PrintHelpHandler(env, keyword, text);
    return 0;
}

int zux_cli_helpUserName(ZuxEnv *e, ZuxParams *) { return l_help(e, "WORD", "User name"); }
int zux_cli_helpUserPassword(ZuxEnv *e, ZuxParams *) {
    return l_help(e, "WORD", "Encrypted user password,whose length should be 32");
}
int zux_cli_helpUnUserPassword(ZuxEnv *e, ZuxParams *) {
    return l_help(e, "WORD", "Unencrypted user password,whose length should be 1-31");
}
int zux_cli_helpUserPassword7(ZuxEnv *e, ZuxParams *) {
    return l_help(e, "WORD", "Encrypted user password,whose length should be 32 or 64");
}
int zux_cli_helpUserType(ZuxEnv *e, ZuxParams *) {
    l_help(e, "admin", "User type admin");
    return l_help(e, "guest", "User type guest");
}
int zux_cli_helpUserStatus(ZuxEnv *e, ZuxParams *) {
    l_help(e, "enable", "User status enable");
    return l_help(e, "disable", "User status disable");
}
int zux_cli_helpUserPwdDspMode(ZuxEnv *e, ZuxParams *) {
    l_help(e, "simple", "Display password with plaintext");
    return l_help(e, "cipher", "Display password with ciphertext");
}
int zux_cli_helpUserNode(ZuxEnv *e, ZuxParams *) { return l_help(e, "user", "Add a new user or modify an exist user"); }

// In the order the account commands and functions have always been registered.
CLI_CMD(l_cmds, zux_cli_userConfig, CliMode::Config,
        "{?zux_cli_helpUserNode} user name {?zux_cli_helpUserName} {name:word(200)} "
        "[privilege {?zux_cli_helpUserType} (admin {type=1} | guest {type=0})] "
        "(password 0 {inputMode=0} {displayMode=0} {?zux_cli_helpUnUserPassword} {password:word(200)} | "
        "password 7 {inputMode=1} {displayMode=0} {?zux_cli_helpUserPassword7} {password:word(200)} | "
        "secret 0 {inputMode=0} {displayMode=1} {?zux_cli_helpUnUserPassword} {password:word(200)} | "
        "secret 5 {inputMode=1} {displayMode=1} {?zux_cli_helpUserPassword} {password:word(200)}) "
        "[status {?zux_cli_helpUserStatus} (enable {status=0} | disable {status=1})]",
        "Add a new user or modify an exist user (password 0/secret 0: typed; secret 5: digest; password 7: "
        "encrypted form)");
CLI_CMD(l_cmds, zux_cli_userSetName, CliMode::Config,
        "{?zux_cli_helpUserNode} user rename {?zux_cli_helpUserName} {oldname:word(200)} {newname:word(200)}",
        "Rename a user");
CLI_CMD(l_cmds, zux_cli_noUserConfig, CliMode::Config, "no user name {?zux_cli_helpUserName} {name:word(200)}",
        "Delete a user");
ZUX_HANDLER_DOC(l_cmds, zux_cli_helpUserName, "", "0 (the help lines of ?: WORD User name)");
ZUX_HANDLER_DOC(l_cmds, zux_cli_helpUserPassword, "", "0 (the help lines of ?: WORD Encrypted user password,whose length should be 32)");
ZUX_HANDLER_DOC(l_cmds, zux_cli_helpUnUserPassword, "", "0 (the help lines of ?: WORD Unencrypted user password,whose length should be 1-31)");
ZUX_HANDLER_DOC(l_cmds, zux_cli_helpUserPassword7, "", "0 (the help lines of ?: WORD Encrypted user password,whose length should be 32 or 64)");
ZUX_HANDLER_DOC(l_cmds, zux_cli_helpUserType, "", "0 (the help lines of ?: admin, guest)");
ZUX_HANDLER_DOC(l_cmds, zux_cli_helpUserStatus, "", "0 (the help lines of ?: enable, disable)");
ZUX_HANDLER_DOC(l_cmds, zux_cli_helpUserPwdDspMode, "", "0 (the help lines of ?: simple, cipher)");
CLI_CMD(l_cmds, zux_cli_showUsrAccount, CliMode::Privileged, "show user", "Show the user accounts");
ZUX_HANDLER_DOC(l_cmds, zux_cli_helpUserNode, "", "0 (the help lines of ?: user Add a new user or modify an exist user)");
ZUX_HANDLER_DOC(l_cmds, swLoginAuthentication, "authstruct:record", "0 accepted; -1 refused (also authstruct missing or not a LoginAuthStruct, admin/userFront.h), also while the source waits after failed logins");

// Covers the reasons of this file's own enum. A reason added there needs its text here as well.
void l_registerTexts() {
    zux_cli_error_register_reason(SHR_MOD_USER, REASON_NAME_TOO_LONG, "The user name is too long (at most 64 characters).");
    zux_cli_error_register_reason(SHR_MOD_USER, REASON_NAME_LENGTH, "The user name must have 1-64 characters.");
    zux_cli_error_register_reason(SHR_MOD_USER, REASON_PWD_CHAR,
                                  "The password is empty or has a character other than A-Z, a-z, 0-9 and "
                                  "!$%'()*,-./[]{|}_.");
    zux_cli_error_register_reason(SHR_MOD_USER, REASON_SECRET_FORM, "A digest must have exactly 32 characters.");
    zux_cli_error_register_reason(SHR_MOD_USER, REASON_PWD_CIPHER_TEXT, "The encrypted password is invalid.");
    zux_cli_error_register_reason(SHR_MOD_USER, REASON_NAME_CHAR,
                                  "The user name may hold only A-Z, a-z, 0-9 and the underscore.");
    zux_cli_error_register_reason(SHR_MOD_USER, REASON_PWD_LENGTH,
                                  "A typed password has 1-31 characters (32 characters are a digest).");
}

}  // namespace

int zux_cli_usrManage_config_get(ZuxEnv *env, ZuxParams *args) {
    // Starting from -1 makes a missing config_type fail the same test as a wrong one.
    int32_t type = -1;
    zux_param_get_int(args, "config_type", &type);
    if (type != 1) return -1;
    char defaultDigest[41];
    const char *dp = getDefaultLoginPwd();
    // The default password is turned into its digest once, before the loop, since accounts store
    // the digest and each one is compared with it.
    swUserPwdMd5Hex(defaultDigest, dp, std::strlen(dp));
    int n = swUserGetCount();
    for (int i = 0; i < n; i++) {
        UserAccount a{};
        // An unreadable account is skipped rather than ending the output, so the ones after it are
        // still printed.
        if (shrErrFailed(swUserGetById(i, &a)) || l_isFactoryAccount(a, n, defaultDigest)) continue;
        // Kept beside the specified forms so that a disabled account stays disabled.
        const char *tail = a.status == 1 ? " status disable" : "";
        // The digest must be tested before encrypted, because digest accounts have that flag set
        // too and would otherwise be treated as cipher bytes.
        if (a.pwdType == USER_PWD_CIPHER) {
            // Ends the text after the 32 digits, so printing cannot run on into the following
            // bytes.
            a.password[32] = '\0';
            zux_printf(env, "user name %s privilege %s secret 5 %s%s", a.name, l_privilege(a.level), a.password, tail);
        } else if (a.encrypted) {
            // Two characters for each of up to 40 bytes plus the terminator, 81 in all.
            char text[2 * kUserPwdMax + 1];
            if (a.cipherLen > 0 && a.cipherLen <= 32 &&
                ConvertAesHexToStr(reinterpret_cast<const uint8_t *>(a.password), a.cipherLen, text) == 0)
                zux_printf(env, "user name %s privilege %s password 7 %s%s", a.name, l_privilege(a.level), text, tail);
        } else {
            zux_printf(env, "user name %s privilege %s password 0 %s%s", a.name, l_privilege(a.level), a.password, tail);
        }
        // Cleared on each pass, since the record may hold a plain password.
        std::memset(&a, 0, sizeof a);
    }
    ucCli_setGlobal(env);
    return 1;
}
ZUX_HANDLER_DOC(l_producer, zux_cli_usrManage_config_get, "config_type:int", "1 its lines of the running configuration printed (none for the factory account alone); -1 config_type missing or not 1");

int userCliRegister() {
    cmdRegister(kCliMod, l_producer);
    // The producer is registered by name as a string, so the text must match the handler's name in
    // l_producer, which is registered just before.
    cli_running_config_register(kCoreProcess, 9, "zux_cli_usrManage_config_get", 50);
    const int rc = cmdRegister(kCliMod, l_cmds);
    l_registerTexts();
    return rc;
}
