// User accounts: the rules every front end shares (stored password forms,
// the old-password check, the last account and the last enabled admin, the
// default account).
#pragma once
#include <cstddef>
#include <cstdint>

#include "admin/ucUser.h"
#include "engine/zux.h"

uint32_t swUserGetById(int index, UserAccount *out);
uint32_t swUserGetByName(const char *name, UserAccount *out);
int swUserGetCount();
// 1 when an enabled account of that name has this password (for a digest
// account the digest itself), with its level; 0 otherwise.
int swUserCheckUserInfo(const char *name, const char *password, uint32_t *outLevel);
uint32_t swUserModify(const UserAccount *oldInfo, const UserAccount *newInfo, int verify);
int swUserGetUserState(const char *name);
uint32_t swUserGetUserLevel(const char *name, uint32_t *outLevel);
uint32_t swUserAdd(const UserAccount *in);
uint32_t swUserDelete(const char *name);
int swUserRename(const char *oldName, const char *newName);
int swUserAddDefaultAccount();
int swUserResetDefaultAccount();
int swUserPwdCharValid(const char *text);
int swUserSecretFormValid(const char *text);
uint32_t swUserPwdMd5Hex(char out[41], const char *text, size_t length);
int swUserInit();

// Password comparisons of the login checks, in constant time.
bool swUserBytesEqual(const void *a, const void *b, size_t length);
// Two 32-digit digests, letter case ignored.
bool swUserDigestEqual(const char *a, const char *b);
// The typed password, encrypted, gives exactly the stored cipher bytes.
bool swUserCipherMatches(const char *typed, const void *stored, int cipherLen);
// The typed password against an account in its stored form.
bool swUserTypedMatches(const UserAccount &a, const char *typed);

// Running-configuration producer of the accounts (and the enable lines).
int zux_cli_usrManage_config_get(ZuxEnv *ptr_env, ZuxParams *ptr_args);
