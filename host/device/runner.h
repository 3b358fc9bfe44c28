// Command runner: every shell command and _eval of the daemon goes through
// here; the exact command line goes to the journal before it runs. A command
// line built from outside input uses the argument-vector form.
#pragma once
#include <string>
#include <vector>

// Runs the line with /bin/sh -c; result as system(3).
int dev_system(const char *commandLine);
int dev_systemf(const char *format, ...) __attribute__((format(printf, 1, 2)));
// Runs argv[0] with these arguments and no shell; result is the exit status,
// -1 when it could not run.
int dev_run_argv(const std::vector<std::string> &argv);
// Runs a shell line and captures its standard output.
int dev_popen_read(const char *commandLine, std::string &out);

// The driver library's form: argv null-terminated; path ">/dev/null" or
// null; wait is 0 to wait, non-zero to run in the background (pid set).
int _eval(char *const argv[], const char *path, int timeout, int *pid);

namespace runner_test {
// Commands are recorded but not run; each returns the result given.
void setDryRun(bool on, int result = 0);
}  // namespace runner_test
