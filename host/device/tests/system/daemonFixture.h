// The fixture of the tests that start the daemon in the device sandbox: a
// self-removing test folder holding the device folder (and so the daemon's
// log, console and journal files), start until the daemon serves, the
// device's shell, the CLI on the console line, the web as the factory
// account's browser, the controller with its credentials, stop. Skips where
// no sandbox can be made. Each device runs on a CPU of its own, taken in
// turn, so the devices of a parallel test run spread over the machine.
#pragma once
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sched.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/file.h>

#include <cctype>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "device/tests/system/sandboxRun.h"

namespace sandbox_test {

class DaemonTest : public ::testing::Test {
protected:
    using path = std::filesystem::path;

    void SetUp() override {
        const char *src = std::getenv("AP_SOURCE_DIR");
        const char *bin = std::getenv("AP_BINARY_DIR");
        src_ = src ? src : ".";
        bin_ = bin ? bin : ".";
        int status = 0;
        const std::string check = runOutput(src_ + "/scripts/sandbox --check", &status);
        if (status != 0) GTEST_SKIP() << "no device sandbox here: " << check;
        char tmpl[] = "/tmp/apdtestXXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        dir_ = tmpl;
        sandbox_ = "AP_CPUS=" + nextCpu(bin_) + " " + src_ + "/scripts/sandbox --build " + bin_ + " --device " +
                   (dir_ / "dev").string();
    }
    void TearDown() override {
        if (tftpd_ > 0) kill(tftpd_, SIGTERM);
        if (dir_.empty()) return;
        stop();
        std::filesystem::remove_all(dir_);
    }

    path dev(const std::string &rel) const { return dir_ / "dev" / rel; }

    // Starts the daemon (with these environment settings, "NAME=value ...")
    // and waits until it serves and, when given, until its log has the text.
    void start(const std::string &until = "", const std::string &env = "") {
        const size_t seen = readFile(dev("syslog.log")).size();
        std::error_code ec;
        std::filesystem::remove(dev("run/serving"), ec);  // a restart waits for its own
        int status = -1;
        const std::string out = runOutput(sandbox_ + " --background " + (dir_ / "pid").string() + " -- env " + env +
                                              " " + bin_ + "/apd",
                                          &status);
        ASSERT_EQ(status, 0) << out;
        ASSERT_TRUE(waitServing(dir_ / "dev", 120)) << "the device does not serve\n" << deviceReport(dir_ / "dev");
        if (until.empty()) return;
        ASSERT_TRUE(waitDevice(dir_ / "dev", [&] { return readFile(dev("syslog.log")).find(until, seen) != std::string::npos; },
                               120))
            << "start-up did not log \"" << until << "\"\n" << deviceReport(dir_ / "dev");
    }
    void stop() { runOutput(sandbox_ + " --stop"); }
    // After an upgrade or a reset the device restarts by itself: the journal
    // has the exit and a new start past journalFrom, then the new start serves.
    // Every wait is stretched by the machine's load and ends early, saying
    // why, when the device's sandbox stops.
    void waitRestart(size_t journalFrom) {
        const bool restarted = waitDevice(
            dir_ / "dev",
            [&] {
                const std::string j = readFile(dev("journal.log"));
                const size_t at = j.find("reboot: daemon exits with status 75", journalFrom);
                return at != std::string::npos && j.find("Note startup core", at) != std::string::npos;
            },
            120);
        ASSERT_TRUE(restarted) << "no restart\n" << deviceReport(dir_ / "dev");
        // The old start's serving mark goes with it.
        waitFor([&] { return !std::filesystem::exists(dev("run/serving")); }, 5);
        ASSERT_TRUE(waitServing(dir_ / "dev", 120)) << "the restarted device does not serve\n" << deviceReport(dir_ / "dev");
    }

    // A shell line inside the device.
    std::string inside(const std::string &cmd) { return runOutput(sandbox_ + " --exec -- sh -c '" + cmd + "'"); }

    // Lines on the console line ("-c \"line\" ..."), retried while the
    // device is still starting (status 2).
    Result cliRun(const std::string &lines) {
        Result r{-1, ""};
        for (int i = 0; i < 450; ++i) {
            r = run(sandbox_ + " --exec -- " + bin_ + "/tools/apcli --console " + dev("run/console.sock").string() + " " +
                    lines);
            if (r.status != 2) break;
            std::this_thread::sleep_for(std::chrono::milliseconds(200));
        }
        return r;
    }
    std::string cli(const std::string &lines) { return cliRun(lines).out; }

    // The administrator's browser logs in (the factory account's digest).
    void login() {
        runOutput(sandbox_ + " --exec -- curl -s -c /tmp/admin.jar -o /dev/null "
                             "\"http://127.0.0.1:80/zux/zux_http_LoginCheck?name=admin&password="
                             "21232F297A57A5A743894A0E4A801FC3\"");
    }
    // A web handler with a form, as the logged-in browser.
    // The form goes in a file of the device folder, as a request does, so
    // its last value does not end in the newline a here-document adds.
    std::string web(const std::string &name, const std::string &form) {
        login();
        std::ofstream(dev("form.txt"), std::ios::binary | std::ios::trunc) << form;
        return runOutput(sandbox_ + " --exec -- curl -s -b /tmp/admin.jar http://127.0.0.1:80/zux/" + name +
                         " --data-binary @" + dev("form.txt").string());
    }
    std::string get(const std::string &name) {
        login();
        return runOutput(sandbox_ + " --exec -- curl -s -b /tmp/admin.jar http://127.0.0.1:80/zux/" + name);
    }
    // An upload of a file made inside the device.
    std::string upload(const std::string &name, const std::string &content) {
        inside("printf \"%s\" \"" + content + "\" > /tmp/upload.txt");
        login();
        return runOutput(sandbox_ + " --exec -- curl -s -b /tmp/admin.jar -F file=@/tmp/upload.txt http://127.0.0.1:80/zux/" +
                         name);
    }
    // A controller request with the factory account's credentials; the
    // request goes in a file of the device folder, so exactly these bytes
    // are sent.
    std::string controller(const std::string &json) {
        std::ofstream(dev("request.json"), std::ios::binary | std::ios::trunc) << json;
        return runOutput(sandbox_ + " --exec -- curl -s -u admin:21232F297A57A5A743894A0E4A801FC3 -X POST --data-binary @" +
                         dev("request.json").string() + " http://127.0.0.1:80/controller");
    }

    // The host CPU for the next device: the CPUs this test may use, in turn,
    // counted in a file of the build's Testing folder shared by the tests of
    // a run (under a lock).
    static std::string nextCpu(const std::string &bin) {
        cpu_set_t set;
        CPU_ZERO(&set);
        if (sched_getaffinity(0, sizeof set, &set) != 0) return "";
        std::vector<int> cpus;
        for (int c = 0; c < CPU_SETSIZE; ++c)
            if (CPU_ISSET(c, &set)) cpus.push_back(c);
        if (cpus.empty()) return "";
        std::filesystem::create_directories(bin + "/Testing");
        const int fd = ::open((bin + "/Testing/next-device-cpu").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
        if (fd < 0) return "";
        unsigned turn = 0;
        if (::flock(fd, LOCK_EX) == 0) {
            char buf[16] = {};
            const ssize_t n = ::pread(fd, buf, sizeof buf - 1, 0);
            if (n > 0) turn = unsigned(std::strtoul(buf, nullptr, 10));
            const std::string next = std::to_string(turn + 1) + "\n";
            if (::ftruncate(fd, 0) != 0 || ::pwrite(fd, next.data(), next.size(), 0) < 0) turn = 0;
        }
        ::close(fd);
        return std::to_string(cpus[turn % cpus.size()]);
    }

    // Polls until the condition holds; false when it did not in time.
    static bool waitFor(const std::function<bool()> &cond, int seconds) {
        for (int i = 0; i < seconds * 10; ++i) {
            if (cond()) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
        return cond();
    }
    // Until the simulated driver reports the BSS in that state ("up", "down").
    bool bssBecomes(const std::string &ifname, const std::string &state, int seconds) {
        return waitFor([&] { return inside("wl -i " + ifname + " bss") == state + "\n"; }, seconds);
    }

    // tftpd-hpa in the LAN namespace on an address the LAN already has,
    // serving the folder and taking new files into it; stopped by its pid.
    void startTftp(const path &folder, const std::string &address) {
        std::filesystem::create_directories(folder);
        std::filesystem::permissions(folder, std::filesystem::perms::all);
        const std::string pid = runOutput("sh -c '" + sandbox_ + " --lan -- in.tftpd --foreground --listen --create --address " +
                                          address + ":69 --secure " + folder.string() + " >/dev/null 2>&1 & echo $!'");
        tftpd_ = std::atoi(pid.c_str());
        ASSERT_GT(tftpd_, 0);
    }

    // Stations of the device: "join MAC SSID ...", "set MAC ...", "leave MAC".
    Result sta(const std::string &args) { return run(src_ + "/scripts/sta --device " + (dir_ / "dev").string() + " " + args); }
    // The stations the driver lists as associated, in lower case.
    std::string stations() {
        std::string t = inside("wlsta list");
        for (auto &c : t) c = char(std::tolower(static_cast<unsigned char>(c)));
        return t;
    }
    bool stationGone(const std::string &mac, int seconds) {
        return waitFor([&] { return stations().find(mac) == std::string::npos; }, seconds);
    }

    std::string src_, bin_, sandbox_;
    path dir_;
    pid_t tftpd_ = -1;
};

}  // namespace sandbox_test
