// Command runner: every shell command and _eval of the daemon goes through
// here; the exact command line goes to the journal before it runs. A command
// line built from outside input uses the argument-vector form.
#pragma once
#include <functional>
#include <string>
#include <vector>

// Runs the line with /bin/sh -c; result as system(3) (the raw wait status).
int dev_system(const char *commandLine);
int dev_systemf(const char *format, ...) __attribute__((format(printf, 1, 2)));
// Runs argv[0] with these arguments and no shell; result is the exit status,
// -1 when it could not run.
int dev_run_argv(const std::vector<std::string> &argv);
// Runs a shell line and captures its standard output; result as dev_system.
int dev_popen_read(const char *commandLine, std::string &out);
// Runs argv[0] with these arguments and no shell and captures its standard
// output; result as dev_run_argv.
int dev_run_argv_read(const std::vector<std::string> &argv, std::string &out);

// The driver library's form: argv null-terminated, argv[0] found on PATH, no
// shell. path ">file" (or ">>file" to append) takes standard output and
// error, null keeps the daemon's. With pid null it waits (at most timeout
// seconds when > 0, then the program is killed and -1 returned) and returns
// the exit status; with pid set it runs in the background, stores the pid
// (the caller reaps it) and returns 0. -1 when it could not run.
int _eval(char *const argv[], const char *path, int timeout, int *pid);

namespace runner_test {
// Commands are recorded but not run; each returns the result given.
void setDryRun(bool on, int result = 0);
// Commands are recorded and handed to the handler instead of running; it
// returns the result and may fill the output (dev_popen_read). Null: run again.
void setHandler(std::function<int(const std::string &line, std::string &out)> handler);
}  // namespace runner_test
