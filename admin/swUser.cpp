/*
 * Looks up, checks and changes user accounts held by the ucUser store. A password is held as an
 * MD5 hex digest, as plain text or as AES bytes with a length, and the record's flags decide how a
 * candidate is compared. swUserModify is the main path: it finds the record by name, checks the
 * old password, converts the new one to its stored form, protects the last enabled administrator
 * and then writes. Most results are built by l_code from a reason; l_enter passes on the running
 * function's number, so a function may enter again after calling another one here.
 */
#include "admin/swUser.h"

#include <cstdio>
#include <cstring>

#include "admin/swCli.h"
#include "admin/userFront.h"
#include "core/logCodes.h"
#include "core/shr_err.h"
#include "pal/crypto.h"
#include "pal/product.h"

namespace {

enum : uint32_t {
    FN_GET_BY_ID = 10,
    FN_GET_BY_NAME = 11,
    FN_CHECK_USER_INFO = 13,
    FN_GET_COUNT = 14,
    FN_MODIFY = 15,
    FN_GET_STATE = 16,
    FN_GET_LEVEL = 17,
    FN_ADD = 18,
    FN_DELETE = 19,
    FN_ADD_DEFAULT = 20,
    FN_INIT = 21,
};

uint32_t l_code(uint32_t reason) { return shrErrCode(SHR_LAYER_APPLY, SHR_MOD_USER, reason); }
void l_enter(uint32_t fn) { shrErrEnter(SHR_LAYER_APPLY, SHR_MOD_USER, fn); }

uint32_t l_missing(const char *fn, int line, const char *what) {
    std::printf("%s:%d %s failed.\r\n", fn, line, what);
    return l_code(USER_ERR_PARAM);
}

// USER_PWD_CIPHER marks a digest, not AES bytes; those are USER_PWD_SIMPLE with encrypted set.
bool l_isCipher(const UserAccount &a) { return a.pwdType == USER_PWD_SIMPLE && a.encrypted; }

// A record whose password field already holds cipher bytes: decided by its
// flags, never by reading the bytes as text.
bool l_holdsCipher(const UserAccount &a) { return l_isCipher(a) && a.cipherLen > 0; }

// The password goes in as a digest, so encrypted and cipherLen stay 0 from the memset.
void l_defaultAccount(UserAccount *a) {
    std::memset(a, 0, sizeof *a);
    std::snprintf(a->name, sizeof a->name, "%s", getDefaultLoginName());
    const char *pwd = getDefaultLoginPwd();
    swUserPwdMd5Hex(a->password, pwd, std::strlen(pwd));
    a->pwdType = USER_PWD_CIPHER;
    a->level = USER_LEVEL_ADMIN;
    a->status = 0;
}

}  // namespace

// Differences are gathered over the whole length, so the time does not show where the first one
// lies. A length of 0 compares equal; callers settle the lengths first.
bool swUserBytesEqual(const void *a, const void *b, size_t length) {
    const auto *x = static_cast<const uint8_t *>(a), *y = static_cast<const uint8_t *>(b);
    uint8_t d = 0;
    for (size_t i = 0; i < length; i++) d |= uint8_t(x[i] ^ y[i]);
    return d == 0;
}

// Letter case is ignored: 'a' (97) folds to 'A' (65), so a lower-case digest matches the
// upper-case one swUserPwdMd5Hex writes. Anything but 32 characters on either side fails.
bool swUserDigestEqual(const char *a, const char *b) {
    if (!a || !b || std::strlen(a) != 32 || std::strlen(b) != 32) return false;
    uint8_t d = 0;
    for (int i = 0; i < 32; i++) {
        auto up = [](char c) { return uint8_t(c >= 'a' && c <= 'z' ? c - 32 : c); };
        d |= uint8_t(up(a[i]) ^ up(b[i]));
    }
    return d == 0;
}

// The typed text is encrypted and the cipher bytes are compared, so the stored password is never
// decrypted. This relies on equal text giving equal cipher bytes.
bool swUserCipherMatches(const char *typed, const void *stored, int cipherLen) {
    uint8_t out[256];
    int outLen = 0;
    size_t n = typed ? std::strlen(typed) : 0;
    // The cipher length is checked against out before encrypting, so a long typed text is refused
    // instead of overrunning the buffer.
    if (!typed || cipherLen <= 0 || swAesCipherLength(int(n)) < 0 || swAesCipherLength(int(n)) > int(sizeof out) ||
        swAesEncrypt(typed, int(n), out, &outLen) != 0)
        return false;
    bool same = outLen == cipherLen && swUserBytesEqual(out, stored, size_t(cipherLen));
    std::memset(out, 0, sizeof out);
    return same;
}

// typed is what the user entered, and is hashed here for a digest account. swUserCheckUserInfo
// instead expects the digest itself for such an account.
bool swUserTypedMatches(const UserAccount &a, const char *typed) {
    if (!typed) return false;
    if (a.pwdType == USER_PWD_CIPHER) {
        char digest[41];
        swUserPwdMd5Hex(digest, typed, std::strlen(typed));
        return swUserDigestEqual(digest, a.password);
    }
    if (a.encrypted) return swUserCipherMatches(typed, a.password, a.cipherLen);
    size_t n = std::strlen(typed);
    return n == std::strlen(a.password) && swUserBytesEqual(typed, a.password, n);
}

uint32_t swUserGetById(int index, UserAccount *out) {
    l_enter(FN_GET_BY_ID);
    if (!out) return l_missing(__func__, __LINE__, "userInfo");
    if (index < 0) return l_code(USER_ERR_PARAM);
    return l_code(ucUserGetByIndex(index, out));
}

uint32_t swUserGetByName(const char *name, UserAccount *out) {
    l_enter(FN_GET_BY_NAME);
    if (!name) return l_missing(__func__, __LINE__, "userName");
    if (!out) return l_missing(__func__, __LINE__, "userInfo");
    int n = ucUserGetCount();
    for (int i = 0; i < n; i++) {
        UserAccount a{};
        // A failed read ends the search, and the caller then gets the no-user code. The caller's
        // record is written only on a match.
        if (ucUserGetByIndex(i, &a) != 0) break;
        if (std::strcmp(a.name, name) == 0) {
            *out = a;
            return l_code(0);
        }
    }
    return l_code(USER_ERR_NO_USER);
}

int swUserGetCount() {
    l_enter(FN_GET_COUNT);
    return ucUserGetCount();
}

int swUserCheckUserInfo(const char *name, const char *password, uint32_t *outLevel) {
    l_enter(FN_CHECK_USER_INFO);
    if (!name || !password || !outLevel) return 0;
    UserAccount a{};
    bool known = shrErrOk(swUserGetByName(name, &a));
    if (!known) l_defaultAccount(&a);  // the same work for an unknown name
    bool match;
    if (a.pwdType == USER_PWD_CIPHER)
        match = swUserDigestEqual(password, a.password);
    else if (a.encrypted)
        match = swUserCipherMatches(password, a.password, a.cipherLen);
    else
        match = std::strlen(password) == std::strlen(a.password) &&
                swUserBytesEqual(password, a.password, std::strlen(password));
    std::memset(a.password, 0, sizeof a.password);
    // Judged after the comparison, so an unknown or disabled name still costs one. outLevel is
    // written only on success.
    if (!known || !match || a.status != 0) return 0;
    *outLevel = a.level;
    return 1;
}

uint32_t swUserModify(const UserAccount *oldInfo, const UserAccount *newInfo, int verify) {
    l_enter(FN_MODIFY);
    if (!oldInfo) return l_missing(__func__, __LINE__, "oldUserInfo");
    if (!newInfo) return l_missing(__func__, __LINE__, "newUserInfo");
    UserAccount stored{};
    bool found = false;
    int n = ucUserGetCount();
    for (int i = 0; i < n && !found; i++) {
        uint32_t r = ucUserGetByIndex(i, &stored);
        if (r != 0) return l_code(r);
        found = std::strcmp(stored.name, oldInfo->name) == 0;
    }
    if (!found) return l_code(USER_ERR_NO_USER);
    if (verify) {
        bool match;
        // The form of the old password picks the comparison: cipher bytes against cipher bytes,
        // typed text through swUserTypedMatches, and the rest as a ready digest or stored text.
        // swUserPwdCharValid tells them apart: "admin1" gives 0 and is typed text, while 32 hex
        // digits give 65 and are compared as they stand.
        if (l_holdsCipher(*oldInfo))
            match = l_holdsCipher(stored) && oldInfo->cipherLen == stored.cipherLen &&
                    swUserBytesEqual(oldInfo->password, stored.password, size_t(stored.cipherLen));
        else if (swUserPwdCharValid(oldInfo->password) == 0)
            match = swUserTypedMatches(stored, oldInfo->password);
        else if (stored.pwdType == USER_PWD_CIPHER)
            match = swUserDigestEqual(oldInfo->password, stored.password);
        else
            match = !stored.encrypted && std::strcmp(oldInfo->password, stored.password) == 0;
        if (!match) return l_code(USER_ERR_OLD_PWD);
    }
    UserAccount nw = *newInfo;
    // Only typed text is converted. Cipher bytes and 32-character texts are taken as already in
    // stored form.
    if (!l_holdsCipher(nw) && swUserPwdCharValid(nw.password) == 0) {
        if (nw.pwdType == USER_PWD_CIPHER) {
            char plain[41];
            // Copied out because swUserPwdMd5Hex clears its output before hashing; working in
            // place would hash zeros.
            std::memcpy(plain, nw.password, sizeof plain);
            swUserPwdMd5Hex(nw.password, plain, std::strlen(plain));
            std::memset(plain, 0, sizeof plain);
        } else if (swCliPwdEncryptionGet() == 1) {
            uint8_t out[64];
            int outLen = 0;
            size_t len = std::strlen(nw.password);
            if (swAesCipherLength(int(len)) > kUserPwdMax || swAesEncrypt(nw.password, int(len), out, &outLen) != 0 ||
                outLen > kUserPwdMax)
                return l_code(USER_ERR_PARAM);
            // Cleared in full, so no tail of the plain text remains behind a shorter cipher.
            std::memset(nw.password, 0, sizeof nw.password);
            std::memcpy(nw.password, out, size_t(outLen));
            nw.cipherLen = outLen;
            nw.encrypted = 1;
        }
    }
    // The only enabled administrator can be neither disabled nor given another level, as nobody
    // could then administer the device; its password can still change.
    UserAccount admin{};
    if (ucUserCountEnabledAdmins(&admin) == 1 && std::strcmp(admin.name, stored.name) == 0 &&
        (nw.level != stored.level || nw.status == 1))
        return l_code(USER_ERR_LAST_ADMIN_CHANGE);
    // Without a check of the old password the stored one is put back with its type, length and
    // flag, so whatever newInfo carried there is dropped.
    if (!verify) {
        nw.pwdType = stored.pwdType;
        std::memcpy(nw.password, stored.password, sizeof nw.password);
        nw.cipherLen = stored.cipherLen;
        nw.encrypted = stored.encrypted;
    }
    return l_code(ucUserModify(oldInfo->name, &nw));
}

int swUserGetUserState(const char *name) {
    l_enter(FN_GET_STATE);
    UserAccount a{};
    // A null or unknown name reads as 1, the disabled state.
    if (!name || shrErrFailed(swUserGetByName(name, &a))) return 1;
    return a.status;
}

uint32_t swUserGetUserLevel(const char *name, uint32_t *outLevel) {
    l_enter(FN_GET_LEVEL);
    if (!name) return l_missing(__func__, __LINE__, "userName");
    if (!outLevel) return l_missing(__func__, __LINE__, "userLevel");
    UserAccount a{};
    if (shrErrFailed(swUserGetByName(name, &a))) {
        l_enter(FN_GET_LEVEL);
        return l_code(USER_ERR_NO_USER);
    }
    l_enter(FN_GET_LEVEL);
    *outLevel = a.level;
    return l_code(0);
}

uint32_t swUserAdd(const UserAccount *in) {
    l_enter(FN_ADD);
    if (!in) return l_missing(__func__, __LINE__, "user");
    // The password is passed to the store as given; the conversion in swUserModify does not happen
    // here.
    if (in->level > USER_LEVEL_ADMIN) return l_code(USER_ERR_PARAM);
    if (ucUserExists(in->name)) return l_code(USER_ERR_EXISTS);
    uint32_t r = ucUserAdd(in);
    r == 0 ? logEvent<LOG_USER_ADD>(in->name) : logEvent<LOG_USER_FAIL_ADD>(in->name);
    return l_code(r);
}

uint32_t swUserDelete(const char *name) {
    l_enter(FN_DELETE);
    if (!name) {
        l_missing(__func__, __LINE__, "userName");
        // This function returns bare reasons, here and from the store, where its neighbours return
        // l_code values.
        return USER_ERR_PARAM;
    }
    uint32_t r = ucUserDelete(name);
    r == 0 ? logEvent<LOG_USER_DELETE>(name) : logEvent<LOG_USER_FAIL_DELETE>(name);
    return r;
}

int swUserRename(const char *oldName, const char *newName) { return ucUserRename(oldName, newName); }

int swUserAddDefaultAccount() {
    l_enter(FN_ADD_DEFAULT);
    if (ucUserGetCount() == 0) {
        UserAccount a{};
        l_defaultAccount(&a);
        ucUserAdd(&a);
    }
    l_enter(FN_ADD_DEFAULT);
    return int(l_code(0));
}

// Returns 0 only when exactly one account existed and was reset. An empty store gets the default
// account, but the answer is still -1.
int swUserResetDefaultAccount() {
    int n = ucUserGetCount();
    if (n == 0) {
        swUserAddDefaultAccount();
        return -1;
    }
    if (n != 1) return -1;
    UserAccount stored{}, nw{};
    if (ucUserGetByIndex(0, &stored) != 0) return -1;
    l_defaultAccount(&nw);
    // The old name is kept for now because swUserModify finds the record by it; the rename follows
    // once the password is in.
    std::memcpy(nw.name, stored.name, sizeof nw.name);
    nw.cipherLen = 32;
    nw.encrypted = 1;
    // The record just read serves as its own old password, so the check passes. verify must be 1,
    // since 0 would put the stored password back. The new digest has 32 characters and is not
    // hashed again.
    bool ok = shrErrOk(swUserModify(&stored, &nw, 1));
    if (ok && std::strcmp(stored.name, getDefaultLoginName()) != 0)
        ok = swUserRename(stored.name, getDefaultLoginName()) == 0;
    return ok ? 0 : -1;
}

// Returns -1 for null, 42 for a character outside the set, 65 for exactly 32 allowed characters,
// and 0 for other lengths, the empty text included. swUserModify relies on 65 to recognise a
// digest.
int swUserPwdCharValid(const char *text) {
    if (!text) return -1;
    static const char kSigns[] = "!$%'()*,-./[]{|}_";
    size_t n = 0;
    for (; text[n]; n++) {
        unsigned char c = static_cast<unsigned char>(text[n]);
        bool ok = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
                  (c && std::strchr(kSigns, c));
        if (!ok) return 42;
    }
    return n == 32 ? 65 : 0;
}

int swUserSecretFormValid(const char *text) {
    if (!text) return -1;
    return std::strlen(text) == 32 ? 0 : 43;
}

uint32_t swUserPwdMd5Hex(char out[41], const char *text, size_t length) {
    if (!out || !text) return 1;
    // Sixteen bytes give 32 digits, and the rest of the 41 stays zero and ends the string. A byte
    // 0xA7 becomes "A7", high half first.
    std::memset(out, 0, 41);
    uint8_t d[16];
    md5_calc(d, text, length);
    static const char kHex[] = "0123456789ABCDEF";
    for (int i = 0; i < 16; i++) {
        out[2 * i] = kHex[d[i] >> 4];
        out[2 * i + 1] = kHex[d[i] & 15];
    }
    return shrErrCode(SHR_LAYER_APPLY, SHR_MOD_USER, 0);
}

int swUserInit() {
    l_enter(FN_INIT);
    // The store is set up before the front ends register, so their requests find it ready.
    ucUserInit();
    userCliRegister();
    userHttpRegister();
    userVelacsRegister();
    logEvent<LOG_USER_INIT_OK>();
    return 0;
}
