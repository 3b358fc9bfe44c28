// FreeRADIUS for tests and benchmarks: its own copy of the Debian
// configuration in a self-removing folder, started in the caller's network
// namespace on 127.0.0.1:1812, stopped by its pid.
#pragma once
#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace freeradius {

// The caller's own network and IPC namespace with lo up: empty, or why not.
inline std::string enterNamespace() {
    static std::string why = [] {
        if (geteuid() != 0) return std::string("needs root for a network namespace");
        if (unshare(CLONE_NEWNET | CLONE_NEWIPC) != 0) return std::string("no network namespace here");
        if (std::system("ip link set lo up") != 0) return std::string("ip link set lo up failed");
        return std::string();
    }();
    return why;
}

class Server {
public:
    // A program that runs the server where it belongs and becomes it (exec),
    // e.g. nsenter into another network namespace; the pid stays the server's.
    std::vector<std::string> launcher;
    ~Server() { stop(); }
    // users: lines put first in the users file; clients: extra client blocks;
    // debug: the -X log of every request, else only start-up lines.
    std::string start(const std::string &users, const std::string &clients = "", bool debug = true) {
        if (access("/usr/sbin/freeradius", X_OK) != 0) return "freeradius is not installed (scripts/setup)";
        char tmpl[] = "/tmp/freeradiusXXXXXX";
        if (!mkdtemp(tmpl)) return "mkdtemp failed";
        dir_ = tmpl;
        const std::string raddb = dir_ + "/raddb";
        const std::string setup =
            "cp -a /etc/freeradius/3.0 " + raddb + " && sed -i -e 's|^raddbdir = .*|raddbdir = " + raddb +
            "|' -e 's|^logdir = .*|logdir = " + dir_ + "|' -e 's|^run_dir = .*|run_dir = " + dir_ +
            "|' -e 's/^\\(\\s*\\)\\(user\\|group\\) = freerad/\\1#\\2 = freerad/' -e 's/reject_delay = 1/reject_delay = 0/' " +
            raddb + "/radiusd.conf";
        if (std::system(setup.c_str()) != 0) return "cannot copy the FreeRADIUS configuration";
        const std::string authorize = raddb + "/mods-config/files/authorize";
        std::stringstream old;
        old << std::ifstream(authorize).rdbuf();
        std::ofstream(authorize) << users << "\n" << old.str();
        std::ofstream(raddb + "/clients.conf", std::ios::app) << "\n" << clients << "\n";
        pid_ = fork();
        if (pid_ == 0) {
            const int fd = open((dir_ + "/log").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
            dup2(fd, 1);
            dup2(fd, 2);
            std::vector<std::string> args = launcher;
            args.push_back("/usr/sbin/freeradius");
            if (debug)
                args.insert(args.end(), {"-X", "-d", raddb});
            else
                args.insert(args.end(), {"-f", "-l", "stdout", "-d", raddb});
            std::vector<char *> argv;
            for (std::string &a : args) argv.push_back(a.data());
            argv.push_back(nullptr);
            execv(argv[0], argv.data());
            _exit(127);
        }
        for (int i = 0; i < 200; ++i) {
            if (log().find("Ready to process requests") != std::string::npos) return "";
            int st = 0;
            if (waitpid(pid_, &st, WNOHANG) == pid_) {
                pid_ = -1;
                return "freeradius exited: " + log().substr(log().size() > 2000 ? log().size() - 2000 : 0);
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        return "freeradius did not get ready";
    }
    const std::string &folder() const { return dir_; }
    std::string log() const {
        std::stringstream ss;
        ss << std::ifstream(dir_ + "/log").rdbuf();
        return ss.str();
    }
    void stop() {
        if (pid_ > 0) {
            kill(pid_, SIGTERM);
            waitpid(pid_, nullptr, 0);
            pid_ = -1;
        }
        if (!dir_.empty()) {
            std::error_code ec;
            std::filesystem::remove_all(dir_, ec);
            dir_.clear();
        }
    }

private:
    std::string dir_;
    pid_t pid_ = -1;
};

}  // namespace freeradius
