// Account store and password rules.
#include <gtest/gtest.h>

#include "adminTestUtil.h"

namespace {

using admintest::AdminFixture;

// The defaults describe an enabled administrator, since status 0 is the enabled state; a test
// passes level or status only where it needs a guest or a disabled account. The zeroed record
// leaves the password type and the encrypted flag at 0, with "pw" stored as text.
UserAccount account(const char *name, uint32_t level = USER_LEVEL_ADMIN, int32_t status = 0) {
    UserAccount a{};
    std::snprintf(a.name, sizeof a.name, "%s", name);
    std::snprintf(a.password, sizeof a.password, "%s", "pw");
    a.level = level;
    a.status = status;
    return a;
}

// Reads the accounts by position, so the result shows the order the store keeps and not the order
// they were added in.
std::vector<std::string> names() {
    std::vector<std::string> out;
    for (int i = 0; i < swUserGetCount(); i++) {
        UserAccount a{};
        swUserGetById(i, &a);
        out.push_back(a.name);
    }
    return out;
}

class UserStore : public AdminFixture {
protected:
    // The product setting has to be loaded before ucUserInit, because the store reads its capacity
    // when it sizes its block. Each test begins with an empty store of four records.
    void SetUp() override {
        AdminFixture::SetUp();
        coretest::loadProduct(root_, {{"user_num", "4"}});
        ASSERT_EQ(ucUserInit(), 0);
    }
};

TEST_F(UserStore, NameOrderRenameAndCapacity) {
    // Added out of order on purpose: "a" must go in front of "b", and "c" behind it.
    for (const char *n : {"b", "a", "c"}) {
        UserAccount a = account(n);
        ASSERT_TRUE(shrErrOk(swUserAdd(&a)));
    }
    EXPECT_EQ(names(), (std::vector<std::string>{"a", "b", "c"}));
    EXPECT_EQ(swUserRename("a", "z"), 0);
    EXPECT_EQ(names(), (std::vector<std::string>{"z", "b", "c"})) << "a rename keeps the position";
    EXPECT_EQ(swUserRename("z", "b"), -1) << "the new name is taken";
    UserAccount d = account("d");
    // The fourth account fills the store, so "e" finds no free record. Adding "d" again to the
    // full store answers USER_ERR_EXISTS, which shows that a taken name is reported ahead of
    // missing room.
    EXPECT_TRUE(shrErrOk(swUserAdd(&d)));
    UserAccount e = account("e");
    EXPECT_EQ(shrErrReason(swUserAdd(&e)), USER_ERR_FULL);
    EXPECT_EQ(shrErrReason(swUserAdd(&d)), USER_ERR_EXISTS);
    EXPECT_EQ(swUserDelete("c"), 0u);
    EXPECT_TRUE(shrErrOk(swUserAdd(&e))) << "a deletion frees a record";
}

TEST_F(UserStore, LastAccountAndLastEnabledAdminAreProtected) {
    UserAccount admin = account("admin"), guest = account("guest", USER_LEVEL_GUEST);
    ASSERT_TRUE(shrErrOk(swUserAdd(&admin)));
    // With one account left the answer is USER_ERR_LAST_USER, although that account is also the
    // last enabled administrator. Once the guest exists, the same deletion is refused for the
    // administrator rule instead.
    EXPECT_EQ(swUserDelete("admin"), uint32_t(USER_ERR_LAST_USER));
    ASSERT_TRUE(shrErrOk(swUserAdd(&guest)));
    EXPECT_EQ(swUserDelete("admin"), uint32_t(USER_ERR_LAST_ADMIN));
    // Lowering the level and disabling the account would both leave no enabled administrator. A
    // new password leaves that count at one, so it is accepted below, but only with an old record
    // that carries the current password.
    UserAccount lowered = admin, disabled = admin, newPw = admin;
    lowered.level = USER_LEVEL_GUEST;
    disabled.status = 1;
    std::snprintf(newPw.password, sizeof newPw.password, "%s", "other");
    EXPECT_EQ(shrErrReason(swUserModify(&admin, &lowered, 1)), USER_ERR_LAST_ADMIN_CHANGE);
    EXPECT_EQ(shrErrReason(swUserModify(&admin, &disabled, 1)), USER_ERR_LAST_ADMIN_CHANGE);
    UserAccount wrongOld = admin;
    std::snprintf(wrongOld.password, sizeof wrongOld.password, "%s", "nope");
    EXPECT_EQ(shrErrReason(swUserModify(&wrongOld, &newPw, 1)), USER_ERR_OLD_PWD);
    EXPECT_TRUE(shrErrOk(swUserModify(&admin, &newPw, 1)));
    EXPECT_EQ(swUserDelete("guest"), 0u);
}

TEST_F(UserStore, DisabledOrMissingAccountsNeverPass) {
    UserAccount on = account("on"), off = account("off", USER_LEVEL_ADMIN, 1);
    swUserAdd(&on);
    swUserAdd(&off);
    // 9 is a marker: finding USER_LEVEL_ADMIN afterwards proves that the successful check wrote
    // the level. The "off" account is then tried with its right password, so only its status can
    // turn it away.
    uint32_t level = 9;
    EXPECT_EQ(swUserCheckUserInfo("on", "pw", &level), 1);
    EXPECT_EQ(level, USER_LEVEL_ADMIN);
    EXPECT_EQ(swUserCheckUserInfo("off", "pw", &level), 0);
    EXPECT_EQ(swUserCheckUserInfo("nobody", "pw", &level), 0);
}

TEST(UserPassword, CharactersDigestsAndTheirForms) {
    struct {
        const char *text;
        int want;
    } cases[] = {
        {"abc_XYZ09!$%'()*,-./[]{|}", 0}, {"", 0}, {"with blank", 42}, {"hash#", 42}, {"tab\t", 42},
        {"0123456789abcdef0123456789ABCDEF", 65},
    };
    // The last case uses allowed characters only, yet gives 65, because 32 hexadecimal digits have
    // the form of a digest. The empty text passes.
    for (const auto &c : cases) EXPECT_EQ(swUserPwdCharValid(c.text), c.want) << c.text;
    EXPECT_EQ(swUserPwdCharValid(nullptr), -1);
    EXPECT_EQ(swUserSecretFormValid("0123456789abcdef0123456789ABCDEF"), 0);
    EXPECT_EQ(swUserSecretFormValid("short"), 43);
    // The well-known MD5 test value for "abc", in upper case digits.
    EXPECT_EQ(admintest::digestOf("abc"), "900150983CD24FB0D6963F7D28E17F72");
}

TEST_F(UserStore, ResetDefaultAccountTurnsTheOnlyAccountIntoTheFactoryOne) {
    UserAccount bob = account("bob");
    swUserAdd(&bob);
    EXPECT_EQ(swUserResetDefaultAccount(), 0);
    UserAccount a{};
    // The reset leaves the factory account in position 0, with its password held as a digest and
    // no longer as text.
    ASSERT_TRUE(shrErrOk(swUserGetById(0, &a)));
    EXPECT_STREQ(a.name, getDefaultLoginName());
    EXPECT_EQ(a.pwdType, USER_PWD_CIPHER);
    EXPECT_EQ(std::string(a.password), admintest::digestOf(getDefaultLoginPwd()));
}

}  // namespace
