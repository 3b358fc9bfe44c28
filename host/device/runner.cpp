// Command runner. The line goes to the journal first, then runs with
// posix_spawn; the nvram store is synced before (so the tool sees the
// daemon's unwritten sets) and after (so the daemon sees the tool's).
#include "device/runner.h"

#include "device/journal.h"
#include "device/nvram.h"

#include <cctype>
#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <functional>
#include <mutex>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

extern char **environ;

namespace {

// The mutex guards the other three fields. setDryRun clears the handler and setHandler clears
// dryRun, so at most one of the two replacements is active.
struct RunnerState {
    std::mutex mutex;
    bool dryRun = false;
    int dryResult = 0;
    std::function<int(const std::string &, std::string &)> handler;
};

RunnerState &runner() {
    // Allocated once and not freed, so it still exists for a command run while static objects are
    // being destroyed.
    static RunnerState *s = new RunnerState;
    return *s;
}

// True when a test replaces running; result is then what the test chose.
bool intercepted(const std::string &line, std::string &out, int &result) {
    RunnerState &r = runner();
    std::function<int(const std::string &, std::string &)> handler;
    {
        std::lock_guard<std::mutex> lock(r.mutex);
        if (!r.dryRun && !r.handler) return false;
        // The handler is copied here and called after the lock is released. It can then run
        // commands or change the handler itself without deadlocking on this mutex.
        handler = r.handler;
        result = r.dryResult;
    }
    if (handler) result = handler(line, out);
    return true;
}

bool plainWord(const std::string &w) {
    // An empty word has to be quoted as '' or it would vanish from the line.
    if (w.empty()) return false;
    for (unsigned char c : w)
        if (!isalnum(c) && !strchr("_@%+=:,./-", c)) return false;
    return true;
}

// The journal line of an argument vector: words that a shell would split or
// expand are single-quoted, so the line reads back as the same words.
std::string joinWords(const char *const *argv) {
    std::string line;
    for (size_t i = 0; argv[i]; ++i) {
        std::string w = argv[i];
        if (i) line += ' ';
        if (plainWord(w)) {
            line += w;
            continue;
        }
        line += '\'';
        for (char c : w) {
            // A quote cannot be escaped inside single quotes, so the quoting is closed, an escaped
            // quote added and the quoting reopened: it's becomes 'it'\''s'.
            if (c == '\'') line += "'\\''";
            else line += c;
        }
        line += '\'';
    }
    return line;
}

int waitChild(pid_t pid) {
    int status = 0;
    while (waitpid(pid, &status, 0) < 0) {
        // A signal handled by the daemon interrupts the wait without the child having ended, so
        // the wait is repeated. Other errors give -1, which exitStatus passes on as -1.
        if (errno != EINTR) return -1;
    }
    return status;
}

// Exit status of a raw wait status; a signal death reads as 128 + signal.
int exitStatus(int raw) {
    // -1 is waitChild's failure and not a wait status, so it is sorted out before the macros see
    // it. For real statuses, exit code 3 gives 3 and death by SIGKILL (9) gives 137.
    if (raw < 0) return -1;
    if (WIFEXITED(raw)) return WEXITSTATUS(raw);
    if (WIFSIGNALED(raw)) return 128 + WTERMSIG(raw);
    return -1;
}

pid_t spawn(const char *file, char *const argv[], const posix_spawn_file_actions_t *actions,
            bool searchPath) {
    pid_t pid = -1;
    int rc = searchPath ? posix_spawnp(&pid, file, actions, nullptr, argv, environ)
                        : posix_spawn(&pid, file, actions, nullptr, argv, environ);
    if (rc != 0) {
        // posix_spawn returns its error number instead of setting errno, so it is copied there for
        // the caller.
        errno = rc;
        return -1;
    }
    return pid;
}

int runShell(const char *line, const posix_spawn_file_actions_t *actions, pid_t *out) {
    // argv needs writable strings, hence the local copies. They have to last only until spawn
    // returns, because the child has its own memory by then.
    char sh[] = "/bin/sh", dashC[] = "-c";
    std::string copy = line;
    char *argv[] = {sh, dashC, copy.data(), nullptr};
    pid_t pid = spawn("/bin/sh", argv, actions, false);
    if (out) *out = pid;
    return pid < 0 ? -1 : 0;
}

}  // namespace

int dev_system(const char *commandLine) {
    if (!commandLine) return 1;  // as system(NULL): a shell is there
    journal::record(journal::Kind::Command, commandLine);
    std::string ignored;
    int result;
    // The order matters: the line is already journalled, so replaced commands are recorded too,
    // but neither nvram sync has run, so a replaced command does not touch the store through here.
    if (intercepted(commandLine, ignored, result)) return result;
    nvram_sync();
    pid_t pid;
    if (runShell(commandLine, nullptr, &pid) != 0) return -1;
    int status = waitChild(pid);
    nvram_sync();
    return status;
}

int dev_systemf(const char *format, ...) {
    va_list ap;
    va_start(ap, format);
    char *line = nullptr;
    int n = vasprintf(&line, format, ap);
    va_end(ap);
    // A formatting failure returns before anything is journalled or run. Otherwise the line is
    // handled exactly as by dev_system, raw wait status included.
    if (n < 0) return -1;
    int rc = dev_system(line);
    free(line);
    return rc;
}

int dev_run_argv(const std::vector<std::string> &args) {
    if (args.empty()) return -1;
    std::vector<char *> argv;
    // The pointers refer to the strings in args, which must stay unchanged until the spawn
    // returns.
    for (const std::string &a : args) argv.push_back(const_cast<char *>(a.c_str()));
    argv.push_back(nullptr);
    std::string line = joinWords(argv.data());
    journal::record(journal::Kind::Command, line);
    std::string ignored;
    int result;
    if (intercepted(line, ignored, result)) return result;
    nvram_sync();
    pid_t pid = spawn(argv[0], argv.data(), nullptr, true);
    if (pid < 0) return -1;
    // Unlike dev_system, this converts the raw status: a program that exits with 2 gives 2 here
    // and 0x200 there.
    int status = exitStatus(waitChild(pid));
    nvram_sync();
    return status;
}

namespace {

// Starts the child with its standard output on a pipe and reads it all.
template <typename Start>
int l_readChild(std::string &out, Start start) {
    int fds[2];
    // Close-on-exec keeps both pipe ends out of the started program. The dup2 action gives it the
    // write end as standard output, and that copy survives the exec.
    if (pipe2(fds, O_CLOEXEC) != 0) return -1;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, fds[1], STDOUT_FILENO);
    nvram_sync();
    pid_t pid = start(&actions);
    posix_spawn_file_actions_destroy(&actions);
    // The parent's write end must be closed before reading, or the read loop would not see end of
    // file once the child is done.
    close(fds[1]);
    if (pid < 0) {
        close(fds[0]);
        return -1;
    }
    char buf[4096];
    // The pipe is drained before the child is waited for; a child with more output than the pipe
    // holds would otherwise block while the parent waits for it. The loop ends when the last
    // holder of the write end closes it, so a background process that inherited the output
    // prolongs it.
    for (;;) {
        ssize_t n = read(fds[0], buf, sizeof buf);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        out.append(buf, static_cast<size_t>(n));
    }
    close(fds[0]);
    int status = waitChild(pid);
    nvram_sync();
    // The status is still raw: dev_popen_read hands it on as it is, dev_run_argv_read converts it.
    return status;
}

}  // namespace

int dev_popen_read(const char *commandLine, std::string &out) {
    out.clear();
    if (!commandLine) return -1;
    journal::record(journal::Kind::Command, commandLine);
    int result;
    if (intercepted(commandLine, out, result)) return result;
    return l_readChild(out, [&](const posix_spawn_file_actions_t *actions) {
        pid_t pid = -1;
        // runShell returns 0 or -1 and delivers the pid separately, while l_readChild expects a
        // pid or -1.
        return runShell(commandLine, actions, &pid) == 0 ? pid : pid_t(-1);
    });
}

int dev_run_argv_read(const std::vector<std::string> &args, std::string &out) {
    out.clear();
    if (args.empty()) return -1;
    std::vector<char *> argv;
    for (const std::string &a : args) argv.push_back(const_cast<char *>(a.c_str()));
    argv.push_back(nullptr);
    const std::string line = joinWords(argv.data());
    journal::record(journal::Kind::Command, line);
    int result;
    if (intercepted(line, out, result)) return result;
    const int raw = l_readChild(out, [&](const posix_spawn_file_actions_t *actions) {
        return spawn(argv[0], argv.data(), actions, true);
    });
    return raw < 0 ? -1 : exitStatus(raw);
}

int _eval(char *const argv[], const char *path, int timeout, int *pid) {
    if (!argv || !argv[0]) return -1;
    std::string line = joinWords(argv);
    journal::record(journal::Kind::Command, line);
    std::string ignored;
    int result;
    if (intercepted(line, ignored, result)) {
        // No child exists, so the caller gets 0 and not a pid to reap.
        if (pid) *pid = 0;
        return result;
    }
    // ">file" truncates, ">>file" appends; standard output and error both go there.
    // Where the file cannot be opened the output stays the daemon's own.
    int fd = -1;
    // A path without a leading > is treated as one with it: /tmp/log and >/tmp/log both truncate
    // /tmp/log, and >>/tmp/log appends to it.
    if (path && *path) {
        int flags = O_WRONLY | O_CREAT | O_CLOEXEC;
        const char *p = path;
        if (strncmp(p, ">>", 2) == 0) {
            flags |= O_APPEND;
            p += 2;
        } else {
            if (*p == '>') ++p;
            // Output to the console adds to it: in the sandbox /dev/console is a file.
            flags |= strcmp(p, "/dev/console") == 0 ? O_APPEND : O_TRUNC;
        }
        fd = open(p, flags, 0644);
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    if (fd >= 0) {
        posix_spawn_file_actions_adddup2(&actions, fd, STDOUT_FILENO);
        posix_spawn_file_actions_adddup2(&actions, fd, STDERR_FILENO);
    }
    // As in the other runners, the sync comes right before the spawn, so the program finds the
    // sets made up to now.
    nvram_sync();
    pid_t child = spawn(argv[0], argv, &actions, true);
    posix_spawn_file_actions_destroy(&actions);
    // The child has its own copies, so the daemon's descriptor is closed whether or not the spawn
    // worked.
    if (fd >= 0) close(fd);
    if (child < 0) return -1;
    // No second sync is made on this path, since the program may still be running and changing the
    // store.
    if (pid) {  // in the background: the caller reaps it
        *pid = child;
        return 0;
    }
    int status;
    if (timeout > 0) {
        timespec start, now;
        clock_gettime(CLOCK_MONOTONIC, &start);
        for (;;) {
            // Polls without blocking about every 10 ms, so that the deadline can be checked
            // between tries. The monotonic clock keeps changes to the system time from stretching
            // or cutting the timeout.
            pid_t r = waitpid(child, &status, WNOHANG);
            if (r == child) break;
            if (r < 0 && errno != EINTR) {
                status = -1;
                break;
            }
            clock_gettime(CLOCK_MONOTONIC, &now);
            // The nanosecond part may be negative and still adds up: from 10.9 s to 12.1 s it is
            // 2000000000 - 800000000, or 1.2 s, which ends a timeout of 1.
            if ((now.tv_sec - start.tv_sec) * 1000000000L + (now.tv_nsec - start.tv_nsec) >=
                timeout * 1000000000L) {
                kill(child, SIGKILL);
                // The killed child is reaped so it does not stay a zombie, and the store is synced
                // because the program may have changed it before it was killed.
                waitChild(child);
                nvram_sync();
                return -1;
            }
            usleep(10000);
        }
    } else {
        status = waitChild(child);
    }
    nvram_sync();
    return exitStatus(status);
}

namespace runner_test {

void setDryRun(bool on, int result) {
    RunnerState &r = runner();
    std::lock_guard<std::mutex> lock(r.mutex);
    r.dryRun = on;
    r.dryResult = result;
    // Clearing the handler makes setDryRun(false) a full reset: commands run again whichever
    // replacement was set.
    r.handler = nullptr;
}

void setHandler(std::function<int(const std::string &line, std::string &out)> handler) {
    RunnerState &r = runner();
    std::lock_guard<std::mutex> lock(r.mutex);
    r.handler = std::move(handler);
    // With a null handler neither replacement is left, and intercepted lets commands run.
    r.dryRun = false;
}

}  // namespace runner_test
