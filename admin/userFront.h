// Account front ends and the login checks of the CLI lines, the web and the
// controller.
#pragma once
#include <cstdint>

#include "engine/zux.h"

int userCliRegister();     // CLI handlers, the producer and swLoginAuthentication
int userHttpRegister();    // web account pages and the web login check
int userVelacsRegister();  // controller account handlers and login check

// The login checks.
int swLoginAuthentication(ZuxEnv *ptr_env, ZuxParams *ptr_args);  // 0 accept, -1 refuse
int zux_http_LoginCheck(ZuxEnv *ptr_env, ZuxParams *ptr_args);     // 1 accept, 0 refuse
int zux_velacs_LoginCheck(ZuxEnv *ptr_env, ZuxParams *ptr_args);   // 0 accept, -1 refuse

// What the CLI engine hands to swLoginAuthentication as "authstruct".
struct LoginAuthStruct {
    char name[65];
    char password[33];
    uint8_t pad[2];
    int32_t kind;        // 0 a vty line's password, 1 local account, 2 the console line's password
    int32_t lineNumber;  // kind 0: vty line 0-15; kind 2: 0
};
static_assert(sizeof(LoginAuthStruct) == 108);

// The account change of the web and the controller: the current account's
// name and digest, then its new name and digest. errCode gets the web's
// code (0 also on success); true when changed.
bool userChangeAccount(const char *curName, const char *curPwd, const char *newName, const char *newPwd, int *errCode);
// 1-64 characters of A-Z, a-z, 0-9 and the underscore.
bool httpUserNameValid(const char *text);
// Exactly 32 hexadecimal digits.
bool httpUserDigestValid(const char *text);
