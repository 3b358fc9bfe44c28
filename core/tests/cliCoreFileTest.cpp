// Saved configuration file: save only on change, the controller's marker,
// the show's private copy, reading back and the boot replay.
#include <csignal>
#include <random>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "coreTestUtil.h"
#include "device/runner.h"
#include "engine/cli_grammar.h"
#include "pal/syslog.h"
#include "platform/tests/flashImageFixture.h"
#include "wlan/radioId.h"

namespace {

using coretest::CoreFixture;
using coretest::readFile;
using coretest::writeFile;

const std::string kEmptyText =
    "!AP-TEST\r\n#\r\ninterface dot11radio 1/0/1\r\n#\r\ninterface dot11radio 1/1/1\r\n#\r\nend\r\n";

std::vector<std::string> g_lines;  // pass-1 lines of the test producer
// Takes part in pass 1 only. The -1 elsewhere keeps a "#" out of pass 0, and the 1 adds a "#"
// after the lines even when g_lines is empty.
int l_linesProducer(ZuxEnv *env, ZuxParams *args) {
    int32_t type = -1;
    zux_param_get_int(args, "config_type", &type);
    if (type != 1) return -1;
    for (const auto &l : g_lines) zux_print(env, l.c_str());
    return 1;
}

// Searches everything logged since the last clear, so a test that wants proof of a second event
// has to clear the records in between.
bool l_logged(uint32_t code) {
    for (const auto &r : syslog_test::records())
        if (r.code == code) return true;
    return false;
}

// The tests compare inode numbers to tell whether a file was replaced; equal content alone could
// not show that. A missing file gives 0.
ino_t l_inode(const std::string &p) {
    struct stat st{};
    return stat(p.c_str(), &st) == 0 ? st.st_ino : 0;
}

// Saves and shows a configuration whose pass-1 lines the test sets through g_lines. The
// controller's marker file exists from the start, so that a test can tell whether an operation
// removed it.
class ConfigFile : public CoreFixture {
protected:
    void SetUp() override {
        CoreFixture::SetUp();
        g_lines.clear();
        syslog_test::clear();
        zux_function_register(1, "test_lines_producer", l_linesProducer);
        cli_running_config_register(kCoreProcess, 0, "test_lines_producer", 50);
        writeFile(path("/mnt/rwfs/cs_cfg_version"), "7\n");
    }
    bool markerThere() { return access(path("/mnt/rwfs/cs_cfg_version").c_str(), F_OK) == 0; }
    std::string saved() { return readFile(path("/mnt/rwfs/data/conf/config.qn")); }
    ZuxCallResult save() { return zux_test_call(kCoreProcess, "cli_save_running_config"); }
};

TEST_F(ConfigFile, FirstSaveCreatesSecondUnchangedSaveWritesNothing) {
    testing::internal::CaptureStdout();
    ZuxCallResult r = save();
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "") << "a new file is created in silence";
    EXPECT_EQ(r.rc, 0);
    EXPECT_EQ(r.output, " Start to save user config......\r\n Saving user config OK!\r\n");
    // The second "#" comes from the test producer, which returned 1 without printing a line. The
    // file ends with a zero byte, because the terminator is saved along with the text.
    EXPECT_EQ(saved(), "!AP-TEST\r\n#\r\n#\r\ninterface dot11radio 1/0/1\r\n#\r\ninterface dot11radio 1/1/1\r\n#\r\n"
                       "end\r\n" + std::string(1, '\0'));
    EXPECT_TRUE(markerThere());
    EXPECT_TRUE(l_logged(0x60701004));
    const ino_t first = l_inode(path("/mnt/rwfs/data/conf/config.qn"));

    // Without this clear, the record of the first save would satisfy the check below. A save that
    // finds nothing to write still counts as a success, for the caller and in the log.
    syslog_test::clear();
    testing::internal::CaptureStdout();
    r = save();
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    EXPECT_EQ(r.output, " Start to save user config......\r\n Saving user config OK!\r\n");
    EXPECT_EQ(l_inode(path("/mnt/rwfs/data/conf/config.qn")), first) << "unchanged text is not written";
    EXPECT_TRUE(markerThere());
    EXPECT_TRUE(l_logged(0x60701004));
}

// Here the file already exists and the text differs. That is what removes the marker, while
// creating the file in the test above left it alone.
TEST_F(ConfigFile, ChangedTextReplacesFileAndRemovesMarker) {
    ASSERT_EQ(save().rc, 0);
    g_lines = {"hostname \"lab\""};
    testing::internal::CaptureStdout();
    EXPECT_EQ(ucSaveRunningConfig(), 0);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "save config success\n");
    EXPECT_NE(saved().find("#\r\nhostname \"lab\"\r\n#\r\n"), std::string::npos);
    EXPECT_FALSE(markerThere());
    const auto cmds = journal::texts(journal::Kind::Command);
    ASSERT_FALSE(cmds.empty());
    // The marker goes by way of a shell command, so the journal must show it as the last one run.
    EXPECT_EQ(cmds.back(), "rm -rf " + path("/mnt/rwfs/cs_cfg_version") + " 2>/dev/null");
    // The new text passes through this temporary file, and a finished save must not leave it
    // behind.
    EXPECT_FALSE(std::filesystem::exists(path("/mnt/rwfs/data/conf/config.qn.tmp")));
}

TEST_F(ConfigFile, TruncatedTextIsNeverSaved) {
    ASSERT_EQ(save().rc, 0);
    const std::string before = saved();
    // 1700 lines of 1000 bytes make 1700000, above the limit of 1572863, so the build comes back
    // truncated.
    g_lines.assign(1700, std::string(998, 'q'));
    testing::internal::CaptureStdout();
    const ZuxCallResult r = save();
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(r.rc, -1);
    EXPECT_EQ(r.output, " Start to save user config......\r\n Failed to save user config!\r\n");
    EXPECT_TRUE(l_logged(0x20701007));
    // The save gives up before it touches the file: a cut configuration would otherwise replace a
    // complete one and be replayed at the next boot.
    EXPECT_EQ(saved(), before);
    EXPECT_TRUE(markerThere());
    testing::internal::CaptureStdout();
    EXPECT_EQ(ucSaveRunningConfig(), -1);
    EXPECT_NE(testing::internal::GetCapturedStdout().find("Failed to save user config\n"), std::string::npos);
}

TEST_F(ConfigFile, ShowPrintsTextLeavesNoCopyAndKeepsMarker) {
    // Two rounds with different lines: the second would fail if the show printed a copy left over
    // from the first.
    for (const char *line : {"first show", "second show"}) {
        g_lines = {line};
        const ZuxCallResult r = zux_test_call(kCoreProcess, "cli_show_running_config");
        EXPECT_EQ(r.rc, 0) << r.output;
        EXPECT_NE(r.output.find(line), std::string::npos) << r.output;
        EXPECT_NE(r.output.find("interface dot11radio 1/1/1"), std::string::npos) << r.output;
        EXPECT_TRUE(markerThere()) << "a show is no change of the saved file";
        EXPECT_TRUE(std::filesystem::is_empty(path("/tmp/conf"))) << "the copy is removed once shown";
    }
    // The show works on its private copy and must not create the saved file as a side effect.
    EXPECT_FALSE(std::filesystem::exists(path("/mnt/rwfs/data/conf/config.qn")));
    EXPECT_EQ(cli_show_running_config(nullptr, nullptr), -1);
}

TEST_F(ConfigFile, SavedFileIsTheDaemonsOnlyAndAFailedShowSaysWhy) {
    ASSERT_EQ(save().rc, 0);
    struct stat st{};
    ASSERT_EQ(stat(path("/mnt/rwfs/data/conf/config.qn").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u) << "it holds keys and shared secrets";

    // The show's folder cannot take the copy (here: a file where the folder goes).
    std::filesystem::remove_all(path("/tmp/conf"));
    // With a plain file at this path, opening anything below it fails with ENOTDIR, whose text the
    // message has to carry together with the path.
    writeFile(path("/tmp/conf"), "");
    const ZuxCallResult r = zux_test_call(kCoreProcess, "cli_show_running_config");
    EXPECT_EQ(r.rc, -1);
    EXPECT_EQ(r.output, "% Cannot show the running configuration: Not a directory (" + path("/tmp/conf/cfg_mem.tmp") +
                            ").\r\n");
    // Takes the blocking file away again, so that a folder can be made there.
    std::filesystem::remove(path("/tmp/conf"));
}

// Saving and showing rely on the mutexes that start-up creates. If those are missing, each entry
// point fails instead of going on unlocked, and no file appears.
TEST_F(ConfigFile, WithoutMutexesSaveAndShowFail) {
    cli_core_test::dropMutexes();
    EXPECT_EQ(save().rc, -1);
    EXPECT_EQ(ucSaveRunningConfig(), -1);
    EXPECT_EQ(zux_test_call(kCoreProcess, "cli_show_running_config").rc, -1);
    // One byte of real text, so that the failure cannot be put down to empty input.
    ConfigEnv env{};
    char text[] = "x";
    env.pConfigData = text;
    env.length = 1;
    EXPECT_EQ(ucSave(&env), -1);
    EXPECT_FALSE(std::filesystem::exists(path("/mnt/rwfs/data/conf/config.qn")));
}

TEST_F(ConfigFile, WriteIfChangedEdges) {
    // None of the parent folders exists yet; the first accepted write has to create them. The two
    // calls with a null text or a length of 0 are refused before that.
    const std::string p = path("/some/new/dir/file");
    EXPECT_EQ(ucWriteFileIfChanged(p.c_str(), nullptr, 3), -1);
    EXPECT_EQ(ucWriteFileIfChanged(p.c_str(), "abc", 0), -1);
    EXPECT_FALSE(std::filesystem::exists(p));
    EXPECT_EQ(ucWriteFileIfChanged(p.c_str(), "abc", 3), 0);
    EXPECT_EQ(readFile(p), "abc");
    // Creating a file does not count as a change, so the marker survives.
    EXPECT_TRUE(markerThere());
    // Same size, other bytes: changed.
    testing::internal::CaptureStdout();
    // The length is the same, so only a comparison of the bytes can find the difference.
    EXPECT_EQ(ucWriteFileIfChanged(p.c_str(), "abd", 3), 0);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "save config success\n");
    EXPECT_EQ(readFile(p), "abd");
    // A file longer than the buffer counts as changed.
    writeFile(p, std::string(kConfigBufSize + 10, 'a'));
    // The text is identical to the file, but longer than the buffer for the comparison. The write
    // has to succeed and keep the full length rather than cut it at the buffer size.
    EXPECT_EQ(ucWriteFileIfChanged(p.c_str(), std::string(kConfigBufSize + 10, 'a').c_str(), kConfigBufSize + 10),
              0);
    EXPECT_EQ(std::filesystem::file_size(p), kConfigBufSize + 10);
    testing::internal::CaptureStdout();
    EXPECT_EQ(ucSave(nullptr), -1);
    EXPECT_NE(testing::internal::GetCapturedStdout().find("ucSave:"), std::string::npos);
}

TEST_F(ConfigFile, GetConfigReadsAtMostTheBuffer) {
    int size = 77;
    // The size is written on success only: a caller has to test the pointer before using it.
    EXPECT_EQ(ucGetConfig(&size), nullptr);
    EXPECT_EQ(size, 77) << "missing file leaves the size alone";
    testing::internal::CaptureStdout();
    EXPECT_EQ(ucGetConfig(nullptr), nullptr);
    // rfind with position 0 matches at the start alone, so this checks the prefix and leaves the
    // rest of the message open.
    EXPECT_EQ(testing::internal::GetCapturedStdout().rfind("ucGetConfig:", 0), 0u);
    writeFile(path("/mnt/rwfs/data/conf/config.qn"), std::string(kConfigBufSize + 100, 'c'));
    char *copy = ucGetConfig(&size);
    ASSERT_NE(copy, nullptr);
    // The file is 100 bytes longer than the buffer; the surplus is left unread and the size
    // reports what was read.
    EXPECT_EQ(size_t(size), kConfigBufSize);
    // The copy belongs to the caller, who releases it with pal_free.
    pal_free(copy);
}

TEST_F(ConfigFile, NextLineNeedsALineEnd) {
    std::string data = "one\r\n\ntwo\nlast";
    // The cursor works in place and hands out pointers into data, cutting each line at its "\n".
    // The string must therefore be writable and outlive the pointers.
    ConfigLineCursor c{data.data(), data.data() + data.size()};
    std::vector<std::string> lines;
    while (char *l = ucConfigGetNextLine(&c)) lines.emplace_back(l);
    // The "\r" stays on the line, and an empty line comes back as an empty string, not as the end.
    // "last" is not returned, as no "\n" closes it.
    EXPECT_EQ(lines, (std::vector<std::string>{"one\r", "", "two"}));
    testing::internal::CaptureStdout();
    EXPECT_EQ(ucConfigGetNextLine(nullptr), nullptr);
    EXPECT_EQ(testing::internal::GetCapturedStdout().rfind("ucConfigGetNextLine:", 0), 0u);
}

// ---- Boot replay ----

std::vector<std::string> g_replayed;
// Notes its argument, the radio port and both start-up flags at the moment of the call. A port of
// -1 means that no radio port was passed, as in configuration mode.
int l_recordCommand(ZuxEnv *, ZuxParams *args) {
    char v[64] = {};
    zux_param_get_str(args, "v", v);
    int32_t port = -1;
    zux_param_get_int(args, "radioPort", &port);
    g_replayed.push_back(std::string(v) + "@" + std::to_string(port) + " loaded=" +
                         std::to_string(cli_get_config_load_finished()) +
                         " init=" + std::to_string(cli_get_system_init_finished()));
    return 0;
}

// Replays a saved file through the real start-up steps, with two test commands in the grammar, one
// per mode. Both lead to the same recorder, so the order across modes can be checked.
class BootReplay : public CoreFixture {
protected:
    void SetUp() override {
        CoreFixture::SetUp();
        g_replayed.clear();
        // The flags are global and stay at 1 after a replay, so they are cleared before and after
        // each test.
        core_test::resetFlags();
        runner_test::setDryRun(true);  // later start-up steps drive the device's tools
        cli_server_set_ready(true);
        zux_function_register(1, "corecfg_test_record", l_recordCommand);
        cli_grammar_add(CliMode::Config, "corecfgtest {v:word}", "corecfg_test_record");
        cli_grammar_add(CliMode::Radio, "corecfgradio {v:word}", "corecfg_test_record");
        radioIdCliRegister();  // the wireless module's radio word, registered by a step not run here
    }
    void TearDown() override {
        runner_test::setDryRun(false);
        core_test::resetFlags();
        CoreFixture::TearDown();
    }
    // Runs the steps from the restoring of the special default up to the one that ends start-up,
    // which include the replay between them.
    void runBoot() { core_test::runSteps(coreNormalModeSteps(), "ucRestoreSpecialDefaultConfig", "systemInitFinished"); }
};

TEST_F(BootReplay, RemarksModeEndsBlanksAndTheUnendedLastLine) {
    writeFile(path("/mnt/rwfs/data/conf/config.qn"),
              "!AP-TEST\r\n#\r\ncorecfgtest one\r\n!corecfgtest remark\r\n   corecfgtest two\r\n"
              "interface dot11radio 1/1/1\r\n  corecfgradio three\r\n \t#\r\ncorecfgradio four\r\n\t\r\n"
              "corecfgtest last");
    runBoot();
    // The remark is skipped, and the blanks before "two" do not matter. Both flags still read 0 in
    // each record: they go to 1 after the last line has run, not while lines are being applied.
    EXPECT_EQ(g_replayed, (std::vector<std::string>{"one@-1 loaded=0 init=0", "two@-1 loaded=0 init=0",
                                                    "three@80 loaded=0 init=0"}))
        << "\"four\" belongs to the radio block that \" \\t#\" ended; \"last\" has no line end";
    EXPECT_EQ(cli_get_config_load_finished(), 1);
    EXPECT_EQ(cli_get_system_init_finished(), 1);
    EXPECT_EQ(zux_test_call(kCoreProcess, "zux_is_system_init_finished").rc, 1);
}

// Round trip: what the build prints must be accepted by the replay, including the model line, the
// "#" lines, the radio heads and "end". A rejected line would leave text on the console, which is
// why it is cleared first.
TEST_F(BootReplay, SavedTextReplaysWithoutErrors) {
    g_replayed.clear();
    ASSERT_EQ(ucSaveRunningConfig(), 0);
    cli_server_console_clear();
    runBoot();
    EXPECT_TRUE(g_replayed.empty());
    EXPECT_EQ(cli_server_console_text(), "");
}

TEST_F(BootReplay, MissingFileStillSetsTheFlags) {
    // With the server not ready, a replay that waited for it before looking for the file would be
    // held up here.
    cli_server_set_ready(false);  // never asked: no file, no wait
    EXPECT_EQ(zux_test_call(kCoreProcess, "zux_is_system_init_finished").rc, 0);
    runBoot();
    EXPECT_TRUE(g_replayed.empty());
    // The flags must be set without a file too, since other code asks for them to learn that
    // start-up is over.
    EXPECT_EQ(cli_get_config_load_finished(), 1);
    EXPECT_EQ(cli_get_system_init_finished(), 1);
    cli_server_set_ready(true);
}

// ---- Crash safety ----

// A save killed at any point leaves the old file or the new one, whole.
TEST_F(ConfigFile, KilledSavesNeverLeaveAPartialFile) {
    // The two texts differ in length and in their letters, so a mixture or a cut version equals
    // neither. The first fills the whole buffer, which keeps the write going long enough to be
    // hit.
    const std::string a = std::string(kConfigBufSize - 1, 'a') + '\0';
    const std::string b = std::string(kConfigBufSize / 2, 'b') + "\r\nend\r\n" + '\0';
    const std::string file = path("/mnt/rwfs/data/conf/config.qn");
    writeFile(file, a);
    // A fixed seed gives the same series of delays on each run.
    std::mt19937 rng(42);
    for (int round = 0; round < 60; ++round) {
        const pid_t pid = fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            std::freopen("/dev/null", "w", stdout);
            // Set in the child alone: after the fork it has its own copy of the setting, and the
            // parent's stays as it was.
            runner_test::setDryRun(true);
            for (int i = 0;; ++i) {
                // Starts with b because the file holds a at first, then alternates, so that
                // successive saves find a changed text and really write.
                const std::string &t = (i & 1) ? a : b;
                ConfigEnv env{};
                env.pConfigData = const_cast<char *>(t.data());
                env.length = int32_t(t.size());
                ucSave(&env);
            }
        }
        // Waits between 2 and about 42 ms, so the kill lands at different points of a save.
        usleep(2000 + rng() % 40000);
        kill(pid, SIGKILL);
        int status = 0;
        // Waits until the child is gone before the file is read; otherwise it could still be
        // replacing it.
        waitpid(pid, &status, 0);
        const std::string now = readFile(file);
        ASSERT_TRUE(now == a || now == b) << "round " << round << ": " << now.size() << " bytes";
    }
}

}  // namespace

// ---- Operator edition ----

namespace {

// Puts a flash image with a chosen support list in place, which decides whether the device counts
// as the operator edition.
class OperatorDefault : public CoreFixture {
protected:
    void flash(const std::string &supportList) {
        // The old image has to go first. A plain assignment would build the new one and then run
        // the old destructor, which would make the new image forgotten as well.
        img_.reset();  // its destructor forgets the image
        img_ = std::make_unique<FlashImageFixture>();
        img_->putIndex(kTestIndex);
        std::string s = supportList;
        s.resize(512, '\0');
        img_->putText(0x51000, s);
        // Comes after the image is filled, so that it starts from the new content.
        nm_api_init();
    }
    void TearDown() override {
        img_.reset();
        CoreFixture::TearDown();
    }
    std::unique_ptr<FlashImageFixture> img_;
};

// The backup file doubles as the "already installed" mark: while it exists, the user's
// configuration is left alone, and without it the default is copied over whatever is there.
TEST_F(OperatorDefault, InstalledOnceWhileNoBackupExists) {
    const std::string config = path("/mnt/rwfs/data/conf/config.qn");
    const std::string backup = path("/mnt/rwfs/data/conf/spain_config.backup");
    writeFile(path("/mnt/quolnet/data/spain_config.default"), "!operator\r\nend\r\n");
    writeFile(config, "!mine\r\n");

    flash("SupportList:\nAP-TEST\n");
    ucRestoreSpecialDefaultConfig();
    EXPECT_EQ(readFile(config), "!mine\r\n") << "not the operator edition";

    flash("SupportList:\nAP-TEST for Spain Cardova\n");
    testing::internal::CaptureStdout();
    ucRestoreSpecialDefaultConfig();
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_NE(out.find("default config file exist!\nrestore default config for Cardova!\n"), std::string::npos) << out;
    EXPECT_EQ(readFile(config), "!operator\r\nend\r\n");
    // The same step writes the backup; without it, each boot would install the default again and
    // undo the user's changes.
    EXPECT_EQ(readFile(backup), "!operator\r\nend\r\n");

    writeFile(config, "!mine again\r\n");
    ucRestoreSpecialDefaultConfig();
    EXPECT_EQ(readFile(config), "!mine again\r\n") << "the backup says it was installed";

    // With the mark gone, the next call treats the device as new and overwrites "!mine again".
    std::filesystem::remove(backup);
    ucRestoreSpecialDefaultConfig();
    EXPECT_EQ(readFile(config), "!operator\r\nend\r\n");
}

}  // namespace
