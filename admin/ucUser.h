// Account store: a fixed pool of records linked in name order.
#pragma once
#include <cstdint>

constexpr int kUserNameMax = 64;
constexpr int kUserPwdMax = 40;  // stored password bytes

struct UserAccount {
    char name[65];
    char password[41];  // as typed, a 32-digit digest, or cipher bytes
    int32_t cipherLen;  // bytes of the cipher form; 0 otherwise
    uint32_t level;     // 0 guest, 1 admin
    uint32_t pwdType;   // 0 simple (plain or cipher), 1 digest
    int32_t status;     // 0 enabled, 1 disabled
    uint8_t inUse;
    uint8_t encrypted;
    UserAccount *next;
};

enum : uint32_t {
    USER_LEVEL_GUEST = 0,
    USER_LEVEL_ADMIN = 1,
    USER_PWD_SIMPLE = 0,
    USER_PWD_CIPHER = 1,
};

// Reasons of the store and the apply layer.
enum : uint32_t {
    USER_ERR_PARAM = 1,
    USER_ERR_EXISTS = 36,
    USER_ERR_FULL = 39,
    USER_ERR_OLD_PWD = 54,
    USER_ERR_NO_USER = 56,
    USER_ERR_LAST_USER = 59,
    USER_ERR_LAST_ADMIN = 61,
    USER_ERR_LAST_ADMIN_CHANGE = 62,
};

int ucUserInit();
uint32_t ucUserGetByIndex(int index, UserAccount *out);
uint32_t ucUserModify(const char *name, const UserAccount *in);
uint32_t ucUserAdd(const UserAccount *in);
uint32_t ucUserDelete(const char *name);
int ucUserExists(const char *name);
int ucUserGetCount();
int ucUserCountEnabledAdmins(UserAccount *out);
int ucUserRename(const char *oldName, const char *newName);
int ucUserNameValid(const char *text);
int ucUserNameCompare(const char *a, const char *b);
void ucUserRecordClear(UserAccount *rec);

namespace ucUser_test {
void drop();  // as if the store could not be allocated
}
