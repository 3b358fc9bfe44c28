// System-management commands: the argument checks of upgrade, backup and
// load with their reasons, the image dialogue and which answers ask for a
// reboot, and the description lines of the running configuration.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "admin/tests/adminTestUtil.h"
#include "pal/qnmsg.h"

namespace {

class SysManage : public admintest::AdminFixture {
protected:
    void SetUp() override {
        admintest::AdminFixture::SetUp();
        qnmsg_test::onReboot([] {});
        qnmsg_test::clear();
    }
    void TearDown() override {
        qnmsg_test::onReboot(nullptr);
        admintest::AdminFixture::TearDown();
    }
    static ZuxCallResult call(const char *name, const std::string &ip, const std::string &file,
                              const char *input = nullptr) {
        ZuxParamsHolder p;
        zux_param_set_str(p, "ipAddr", ip.c_str());
        zux_param_set_str(p, "fileName", file.c_str());
        return zux_test_call(2, name, p, input);
    }
    // The reason byte of the error printed, or -1 when none was.
    static int reason(const std::string &out) {
        unsigned code = 0;
        const size_t at = out.find("% Error 0x");
        if (at == std::string::npos || std::sscanf(out.c_str() + at, "%% Error 0x%8X", &code) != 1) return -1;
        EXPECT_EQ(code & 0xFFFF0000u, 0xC1300000u) << out;
        return int(code & 0xFF);
    }
    static size_t reboots() {
        size_t n = 0;
        for (const auto &m : qnmsg_test::sent()) n += m.payload.size() >= 4 && m.payload[0] == 1;
        return n;
    }
};

TEST_F(SysManage, ArgumentChecksOfUpgradeBackupAndLoad) {
    struct Case {
        const char *handler, *ip;
        std::string file;
        int reason;  // -1: accepted
    } cases[] = {
        {"zux_cli_Backup", "10.0.0.1", std::string(59, 'b'), -1},
        {"zux_cli_Backup", "10.0.0.1", std::string(60, 'b'), 0x36},
        {"zux_cli_Backup", "10.0.0.1", "a.cfg...", -1},
        {"zux_cli_Backup", "10.0.0.1", "...", 0x34},
        {"zux_cli_Backup", "10.0.0.1", "a/b", 0x34},
        {"zux_cli_Backup", "10.0.0.1", "a\"b", 0x34},
        {"zux_cli_Load", "10.0.0.1", "a:b", 0x34},
        {"zux_cli_Upgrade", "10.0.0.1", "image.BIN", 0x34},
        {"zux_cli_Upgrade", "10.0.0.1", ".bin", 0x34},
        {"zux_cli_Upgrade", "10.0.0.1", std::string(64, 'i'), 0x36},
        {"zux_cli_Backup", "0.1.2.3", "a.cfg", 0x31},
        {"zux_cli_Backup", "127.0.0.1", "a.cfg", 0x31},
        {"zux_cli_Load", "224.0.0.1", "a.cfg", 0x31},
        {"zux_cli_Upgrade", "10.0.0.0", "fw.bin", 0x31},
        {"zux_cli_Upgrade", "10.0.0.255", "fw.bin", 0x31},
        {"zux_cli_Backup", "10.0.0.1;reboot", "a.cfg", 0x31},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.handler) + " " + c.ip + " " + c.file);
        const ZuxCallResult r = call(c.handler, c.ip, c.file, "0\n");
        EXPECT_EQ(reason(r.output), c.reason) << r.output;
        EXPECT_EQ(r.rc, c.reason < 0 ? 0 : -1);
    }
    EXPECT_EQ(reboots(), 0u) << "the upgrade answered 0, the others refused or backed up";
    EXPECT_EQ(call("zux_cli_Backup", "10.0.0.1", "a.cfg").output,
              " Start to backup user config file......\r\n Backup user config file OK.\r\n");
}

TEST_F(SysManage, ImageDialogueAndLoadAskForTheReboot) {
    ZuxCallResult r = call("zux_cli_Upgrade", "10.0.0.1", "fw.bin", "7\nx\n\n");
    EXPECT_EQ(reason(r.output), 0x2e) << r.output;
    EXPECT_NE(r.output.find("Your choice is invalid.\r\n"), std::string::npos);
    size_t asked = 0;
    for (size_t at = 0; (at = r.output.find("Enter your choice (0-2):", at)) != std::string::npos; ++at) ++asked;
    EXPECT_EQ(asked, 3u);

    r = call("zux_cli_Upgrade", "10.0.0.1", "fw.bin", "9\n0\n");
    EXPECT_EQ(r.rc, 0);
    EXPECT_NE(r.output.find("Upgrading firmware is cancelled.\r\n"), std::string::npos) << r.output;
    EXPECT_EQ(reboots(), 0u);

    r = call("zux_cli_Upgrade", "10.0.0.1", "fw.bin", "2\n");
    EXPECT_NE(r.output.find("\r\n Operation OK! Now rebooting system......\r\n"), std::string::npos) << r.output;
    EXPECT_EQ(reboots(), 1u);
    r = call("zux_cli_Load", "10.0.0.1", "a.cfg");
    EXPECT_EQ(r.output, " Start to load user config file......\r\n Operation OK! Now rebooting system......\r\n");
    EXPECT_EQ(reboots(), 2u);

    r = zux_test_call(2, "zux_cli_reboot", nullptr, "n\nn\n");
    EXPECT_NE(r.output.find(" System reboot is cancelled"), std::string::npos) << r.output;
    r = zux_test_call(2, "zux_cli_reset", nullptr, "n\n");
    EXPECT_EQ(reboots(), 2u) << "both answered no";
}

TEST_F(SysManage, DescriptionLinesOnlyWhereTheyDifferFromTheFactory) {
    auto lines = [] {
        ZuxParamsHolder p;
        zux_param_set_int(p, "config_type", 1);
        return zux_test_call(2, "zux_cli_sysManage_config_get", p).output;
    };
    EXPECT_EQ(lines(), "");
    ASSERT_TRUE(config({"hostname AP-TEST"}));
    EXPECT_EQ(lines(), "") << "the model name is the factory name";
    ASSERT_TRUE(config({"hostname \"a \\\"b\\\" \\\\c\"", "location \"  up\"", "contact-info x"}));
    const std::string set = lines();
    EXPECT_NE(set.find("hostname \"a \\\"b\\\" \\\\c\""), std::string::npos) << set;
    EXPECT_NE(set.find("location \"up\""), std::string::npos) << set;
    EXPECT_NE(set.find("contact-info \"x\""), std::string::npos) << set;
    ASSERT_TRUE(config({"no hostname", "no location", "no contact-info"}));
    EXPECT_EQ(lines(), "");
    std::string out;
    EXPECT_FALSE(config({"hostname \"a\tb\""}, &out)) << "a control character would split the saved line";
}

TEST_F(SysManage, HelpOfAWordComesFromItsHelpHandler) {
    const struct {
        CliMode mode;
        const char *partial;
        std::vector<std::string> rows;
    } cases[] = {
        {CliMode::Config, "hostname ", {"  WORD                     This system's network name"}},
        {CliMode::Config, "location ", {"  WORD                     System location"}},
        {CliMode::Config, "contact-info ", {"  WORD                     Contact info"}},
        {CliMode::Privileged, "upgrade ", {"  A.B.C.D                  TFTP host ip address"}},
        {CliMode::Privileged, "upgrade 10.0.0.1 ", {"  WORD                     Upgrade filename, whose length should be 1-63."}},
        {CliMode::Privileged, "backup-config ", {"  A.B.C.D                  TFTP server IP address"}},
        {CliMode::Privileged, "backup-config 10.0.0.1 ", {"  WORD                     File name(1-63 characters)"}},
        {CliMode::Privileged, "load-config ", {"  A.B.C.D                  TFTP server IP address"}},
        {CliMode::Privileged, "load-config 10.0.0.1 ", {"  WORD                     File name(1-63 characters)"}},
        {CliMode::Config, "line vty 0 ", {"  <0-15>                   End line number of vty", "  <cr>"}},
        {CliMode::Config, "user name ", {"  WORD                     User name"}},
        {CliMode::Config, "no user name ", {"  WORD                     User name"}},
        {CliMode::Config, "user name a password 0 ", {"  WORD                     Unencrypted user password,whose length should be 1-31"}},
        {CliMode::Config, "user name a password 7 ", {"  WORD                     Encrypted user password,whose length should be 32 or 64"}},
        {CliMode::Config, "user name a secret 5 ", {"  WORD                     Encrypted user password,whose length should be 32"}},
        {CliMode::Config, "user name a privilege ", {"  admin                    User type admin", "  guest                    User type guest"}},
        {CliMode::Config, "user name a secret 0 b status ",
         {"  enable                   User status enable", "  disable                  User status disable"}},
    };
    for (const auto &c : cases) EXPECT_EQ(cli_test_help({}, c.partial, c.mode), c.rows) << c.partial;
    bool user = false;
    for (const auto &r : cli_test_help({}, "", CliMode::Config))
        user |= r == "  user                     Add a new user or modify an exist user";
    EXPECT_TRUE(user) << "the command word's own help";
}

}  // namespace
