/*
 * Runs commands through the runner's shell, argument-vector, capturing and `_eval` entry points
 * and checks both what comes back and the line each leaves in the journal. Every test starts with
 * an empty journal, an in-memory nvram store and dry run off, so positions and counts in the
 * journal refer to that test's own commands. Real processes leave their traces in a per-test
 * folder; the last test turns dry run on instead and proves by a missing file that nothing ran.
 */
#include "device/journal.h"
#include "device/nvram.h"
#include "device/runner.h"
#include "testdir.h"

#include <gtest/gtest.h>
#include <cstdlib>
#include <sys/wait.h>
#include <unistd.h>

using journal::Kind;

namespace {

class RunnerTest : public ::testing::Test {
protected:
    TestDir dir;
    void SetUp() override {
        unsetenv("AP_JOURNAL");
        nvram_test::useMemoryStore();
        runner_test::setDryRun(false);
        journal::clear();
    }
    // Dry run is state outside the fixture object, so it is switched off even when a test ends
    // early; otherwise later tests in this process would run nothing.
    void TearDown() override { runner_test::setDryRun(false); }
    bool exists(const std::string &name) { return std::filesystem::exists(dir / name); }
};

TEST_F(RunnerTest, ShellLineIsJournaledExactlyAndReturnsTheWaitStatus) {
    std::string line = "echo 2 > " + (dir / "smp_affinity") + "; exit 3";
    int rc = dev_system(line.c_str());
    // The result is a raw wait status, not an exit code: on Linux exit 3 arrives as 3 << 8 = 768,
    // hence the macros.
    ASSERT_TRUE(WIFEXITED(rc));
    EXPECT_EQ(WEXITSTATUS(rc), 3);
    EXPECT_EQ(readText(dir / "smp_affinity"), "2\n");
    EXPECT_EQ(journal::texts(Kind::Command), std::vector<std::string>{line});

    EXPECT_EQ(dev_systemf("exit %d", 0), 0);
    EXPECT_EQ(journal::texts(Kind::Command).back(), "exit 0");
}

TEST_F(RunnerTest, ArgumentVectorRunsWithoutAShell) {
    // If a shell parsed this word, the semicolon would end the echo and the touch would create the
    // file.
    std::string hostile = "x; touch " + (dir / "pwned");
    EXPECT_EQ(dev_run_argv({"echo", hostile}), 0);
    EXPECT_FALSE(exists("pwned"));
    // The journal line quotes the word so it reads back as one argument.
    EXPECT_EQ(journal::texts(Kind::Command).back(), "echo 'x; touch " + (dir / "pwned") + "'");

    // Unlike `dev_system`, this call returns the decoded exit code, 7 and not 1792.
    EXPECT_EQ(dev_run_argv({"sh", "-c", "exit 7"}), 7);
    // qemu-user runs posix_spawn's vfork as a fork: there a failed exec
    // reaches the parent only as the child's status 127.
    if (!getenv("AP_EMULATOR")) {
        EXPECT_EQ(dev_run_argv({"/nonexistent/program"}), -1);
    }
    EXPECT_EQ(dev_run_argv({}), -1);
}

TEST_F(RunnerTest, PopenCapturesStandardOutput) {
    std::string out;
    int rc = dev_popen_read("printf 'a\\nb'; echo err >&2", out);
    EXPECT_EQ(rc, 0);
    EXPECT_EQ(out, "a\nb");
}

TEST_F(RunnerTest, EvalSendsOutputToThePathAndReturnsTheExitStatus) {
    std::string log = dir / "console";
    char sh[] = "sh", c[] = "-c", cmd[] = "echo out; echo err >&2; exit 4";
    char *argv[] = {sh, c, cmd, nullptr};
    // A leading ">" starts the file afresh and ">>" appends, so the second run doubles the two
    // lines; standard error follows standard output into it.
    EXPECT_EQ(_eval(argv, (">" + log).c_str(), 0, nullptr), 4);
    EXPECT_EQ(readText(log), "out\nerr\n");
    EXPECT_EQ(_eval(argv, (">>" + log).c_str(), 0, nullptr), 4);
    EXPECT_EQ(readText(log), "out\nerr\nout\nerr\n");
    EXPECT_EQ(journal::texts(Kind::Command).at(0), "sh -c 'echo out; echo err >&2; exit 4'");

    char *none[] = {nullptr};
    EXPECT_EQ(_eval(none, nullptr, 0, nullptr), -1);
    EXPECT_EQ(_eval(nullptr, nullptr, 0, nullptr), -1);
}

TEST_F(RunnerTest, EvalInTheBackgroundAndWithATimeLimit) {
    char sleepw[] = "sleep", ten[] = "10";
    char *argv[] = {sleepw, ten, nullptr};
    int pid = 0;
    // Given a pid pointer the call returns 0 without waiting, and the caller has to reap the
    // child.
    EXPECT_EQ(_eval(argv, nullptr, 0, &pid), 0);
    ASSERT_GT(pid, 0);
    EXPECT_EQ(waitpid(pid, nullptr, WNOHANG), 0);  // still running
    kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);

    EXPECT_EQ(_eval(argv, nullptr, 1, nullptr), -1);  // killed after a second
}

TEST_F(RunnerTest, DryRunRecordsWithoutRunning) {
    runner_test::setDryRun(true, 5);
    std::string touch = "touch " + (dir / "ran");
    EXPECT_EQ(dev_system(touch.c_str()), 5);
    EXPECT_EQ(dev_run_argv({"touch", dir / "ran"}), 5);
    char t[] = "touch";
    std::string file = dir / "ran";
    char *argv[] = {t, file.data(), nullptr};
    EXPECT_EQ(_eval(argv, ">/dev/console", 0, nullptr), 5);
    EXPECT_FALSE(exists("ran"));
    EXPECT_EQ(journal::texts(Kind::Command).size(), 3u);

    // The handler now supplies status and output by command line; any other line would give 1.
    runner_test::setHandler([](const std::string &line, std::string &out) {
        out = "0x1140\n";
        return line == "et robord 1 0 2" ? 0 : 1;
    });
    std::string out;
    EXPECT_EQ(dev_popen_read("et robord 1 0 2", out), 0);
    EXPECT_EQ(out, "0x1140\n");
}

}  // namespace
