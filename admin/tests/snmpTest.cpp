// SNMP agent settings: the agent's file byte for byte, source normalisation,
// texts that would inject into the file refused at every front end, the
// running-configuration lines and their replay, and the agent's lifecycle:
// only the started pid is signalled, the chain is flushed before each start.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cjson/cJSON.h>

#include <cstring>
#include <fstream>
#include <regex>
#include <string>
#include <vector>

#include "../../core/tests/coreTestUtil.h"
#include "admin/swSnmp.h"
#include "core/bootReplay.h"
#include "device/runner.h"
#include "engine/cli_grammar.h"
#include "engine/cli_server.h"
#include "pal/syslog.h"

namespace {

// Commands the module ran, with the agent played by a process named snmpd
// that the test owns.
struct FakeAgent {
    // The command lines in the order run, the agent's start included.
    std::vector<std::string> lines;
    // Pids of the processes this object has to end; the last one is the current agent.
    std::vector<pid_t> started;
    // When true, the start command fails with 1 and no process is created.
    bool refuse = false;

    // Routes the module's commands to this object. Only a line that begins with the agent's path
    // starts a process; firewall commands are recorded and answered with 0.
    void install() {
        installed = true;
        runner_test::setHandler([this](const std::string &line, std::string &) {
            lines.push_back(line);
            if (line.rfind(kSnmpAgent, 0) != 0) return 0;
            if (refuse) return 1;
            // The pid file is the last word of the command line, so the text after the last blank
            // is its path.
            const std::string pidFile = line.substr(line.rfind(' ') + 1);
            const pid_t pid = fork();
            if (pid == 0) {
                // exec -a sets the process name to snmpd, which is what /proc shows in cmdline,
                // while the process itself only sleeps.
                execl("/bin/bash", "bash", "-c", "exec -a snmpd sleep 60", static_cast<char *>(nullptr));
                // Reached only if the exec failed. _exit leaves the child at once, without running
                // the exit handlers it inherited from the test program.
                _exit(127);
            }
            // The pid file once it runs under its name, as the agent writes it.
            for (int i = 0; i < 400 && coretest::readFile("/proc/" + std::to_string(pid) + "/cmdline").rfind("snmpd", 0) != 0;
                 ++i)
                usleep(5000);
            // The wait above gives up after 400 * 5 ms, two seconds. The file is complete before
            // the handler returns, so the module finds the pid as soon as the start command is
            // done.
            std::ofstream(pidFile) << pid << "\n";
            started.push_back(pid);
            return 0;
        });
    }
    // Tells the object that set the handler from one that only holds processes; the latter must
    // not remove the fixture's handler when it is destroyed.
    bool installed = false;
    ~FakeAgent() {
        if (installed) runner_test::setHandler(nullptr);
        // The processes are children of the test, so each is killed and then reaped, leaving no
        // zombie.
        for (pid_t p : started) {
            kill(p, SIGKILL);
            waitpid(p, nullptr, 0);
        }
    }
    // Still running two seconds on (a signalled process may take a moment).
    bool alive(pid_t pid) {
        // 200 rounds of 10 ms. With WNOHANG, waitpid gives 0 while the child runs, its pid once it
        // has ended, and -1 if it was reaped before, so anything but 0 means gone. A true result
        // therefore takes the full two seconds.
        for (int i = 0; i < 200; ++i) {
            if (waitpid(pid, nullptr, WNOHANG) != 0) return false;
            usleep(10000);
        }
        return true;
    }
};

// Fixture that runs the module under a temporary root with agent_ in place of the real agent.
// Tests change settings through the CLI or the web call and then compare the agent's file, the
// record, the running lines and the commands.
class Snmp : public coretest::CoreFixture {
protected:
    void SetUp() override {
        CoreFixture::SetUp();
        // Set before the module starts, so its configuration and pid files land under the test's
        // directory and not in the system's /tmp.
        snmp_test::setRoot(root_);
        std::filesystem::create_directories(root_ + "/tmp");
        cli_grammar_clear();
        // Must precede swSnmpInit, so that commands run at start-up are answered by the fake.
        agent_.install();
        ASSERT_EQ(swSnmpInit(), 0);
        // Tests index into this list from 0, so commands from start-up must not be left in it.
        agent_.lines.clear();
        syslog_test::clear();
    }
    void TearDown() override {
        // Leaves no agent of the test behind.
        SnmpCfg c;
        swSnmpGetCfg(&c);
        // Switching off through the module makes it stop its own agent. This has to happen while
        // the root and the handler are still in place, as the pid file and the flush depend on
        // them.
        if (c.snmpEnable) {
            c.snmpEnable = 0;
            swSnmpSetCfg(&c);
        }
        snmp_test::setRoot("");
        CoreFixture::TearDown();
    }
    CliTestRun cli(const std::vector<std::string> &lines) { return cli_test_run(lines, CliMode::Config); }
    std::string conf() const { return coretest::readFile(root_ + kSnmpConf); }
    // The record is zeroed before it is filled, as tests compare whole records with memcmp.
    static SnmpCfg record() {
        SnmpCfg c{};
        EXPECT_EQ(swSnmpGetCfg(&c), 0);
        return c;
    }
    static std::string running() {
        return coretest::runningLines([](const std::string &l) { return l.rfind("snmp ", 0) == 0; });
    }
    // Calls a web handler with text parameters only, as a form would send them; values may hold
    // line breaks and be longer than the record allows.
    static ZuxCallResult web(const char *name, const std::vector<std::pair<const char *, std::string>> &params) {
        ZuxParamsHolder p;
        for (const auto &kv : params) zux_param_set_jumbo_str(p, kv.first, kv.second.c_str());
        return zux_test_call(2, name, p);
    }
    FakeAgent agent_;
};

TEST_F(Snmp, AgentFileIsTheFixedLayout) {
    // Each line sets one field. Agent is enabled last, so its file is compared with all of the
    // fields set.
    ASSERT_EQ(cli({"snmp sys-contact \"ops desk\"", "snmp sys-name ap1", "snmp sys-location lab",
                   "snmp get-community rdc", "snmp get-source 192.168.1.77/24", "snmp set-community wrc",
                   "snmp set-source 10.0.0.9", "snmp enable"})
                  .failures,
              0);
    const std::string groups =
        "group\tlocalrw\t\tv1\tlocal\ngroup\tlocalrw\t\tv2c\tlocal\ngroup\tlocalrw\t\tusm\tlocal\n"
        "group\tpublic\t\tv1\tpublicro\ngroup\tpublic\t\tv2c\tpublicro\ngroup\tpublic\t\tusm\tpublicro\n"
        "group\tprivate\t\tv1\tpublicrw\ngroup\tprivate\t\tv2c\tpublicrw\ngroup\tprivate\t\tusm\tpublicrw\n\n";
    const std::string access =
        "access\tlocalrw\t\"\"\tany\t\tnoauth\t\texact\t\tall\tall\tall\n"
        "access\tpublic\t\"\"\tany\t\tnoauth\t\texact\t\tall\tnone none\n"
        "access\tprivate\t\"\"\tany\t\tnoauth\t\texact\t\tall\tall\tall\n\n";
    // Sizes of the fixed blocks, line ends and tabs included: the groups are 74 bytes for localrw,
    // 80 for public and 83 for private, plus the empty line, 238 in all.
    EXPECT_EQ(groups.size(), 238u);
    EXPECT_EQ(access.size(), 152u);
    EXPECT_EQ(conf(), "com2sec\tlocal\t\t127.0.0.1\trdc\ncom2sec\tpublicro\t192.168.1.0/24\trdc\n"
                      "com2sec\tpublicrw\t10.0.0.9\twrc\n\n" +
                          groups + "view\tall\tincluded\t.1\n\n" + access +
                          "sysContact ops desk\nsysName ap1\nsyslocation lab\n");
    struct stat st {};
    ASSERT_EQ(stat((root_ + kSnmpConf).c_str(), &st), 0);
    // The mask keeps the permission bits and drops the file type, so 0600 means readable and
    // writable by the owner only.
    EXPECT_EQ(st.st_mode & 0777, 0600u);  // it holds the communities
    ASSERT_EQ(stat((root_ + kSnmpDir).c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    // The record keeps the source as typed.
    EXPECT_STREQ(record().getSource, "192.168.1.77/24");
}

TEST_F(Snmp, SourceNormalisation) {
    // With a prefix length of 24 the last octet is cleared, so .77 becomes .0; with 8 the last
    // three are. A length of 0 clears the whole address, 32 keeps it, and 40 is out of range, so
    // that text is left as it is.
    const std::pair<const char *, const char *> cases[] = {
        {"192.168.1.77/24", "192.168.1.0/24"}, {"10.1.2.77/8", "10.0.0.0/8"}, {"10.1.2.3", "10.1.2.3"},
        {"10.1.2.3/40", "10.1.2.3/40"},        {"any", "0.0.0.0/0"},          {"10.1.2.3/32", "10.1.2.3/32"},
        {"10.1.2.3/0", "0.0.0.0/0"},
    };
    for (const auto &[in, out] : cases) {
        // The function rewrites the text in place and is given no size, so the buffer has the full
        // length of a record text plus the terminating zero.
        char text[kSnmpTextMax + 1];
        std::snprintf(text, sizeof text, "%s", in);
        snmpSourceToNetwork(text);
        EXPECT_STREQ(text, out) << in;
    }
}

TEST_F(Snmp, TextsThatWouldBreakTheFileAreRefused) {
    // Enabling writes the agent's file, which gives the later comparison something to hold
    // against.
    ASSERT_EQ(cli({"snmp enable"}).failures, 0);
    const std::string before = conf();
    const SnmpCfg stored = record();
    // The message names the field that was refused. The sources cover a letter in place of a
    // digit, a missing octet, a prefix length above 32, an octet with a leading zero and text
    // after the address.
    struct Case {
        const char *line, *message;
    } cases[] = {
        {"snmp get-community \"a b\"", " Invalid get-community: 1 to 64 printable characters without blanks.\r\n"},
        {"snmp set-community \"\"", " Invalid set-community: 1 to 64 printable characters without blanks.\r\n"},
        {"snmp get-source 10.0.0.l/24", " Invalid get-source: A.B.C.D, A.B.C.D/N (N 0-32) or any.\r\n"},
        {"snmp get-source 10.1.2", " Invalid get-source: A.B.C.D, A.B.C.D/N (N 0-32) or any.\r\n"},
        {"snmp set-source 10.0.0.0/100", " Invalid set-source: A.B.C.D, A.B.C.D/N (N 0-32) or any.\r\n"},
        {"snmp set-source 010.0.0.1", " Invalid set-source: A.B.C.D, A.B.C.D/N (N 0-32) or any.\r\n"},
        {"snmp get-source \"10.0.0.1 extra\"", " Invalid get-source: A.B.C.D, A.B.C.D/N (N 0-32) or any.\r\n"},
    };
    for (const Case &c : cases) {
        CliTestRun r = cli({c.line});
        EXPECT_EQ(r.failures, 1) << c.line;
        EXPECT_NE(r.output.find(c.message), std::string::npos) << c.line << ": " << r.output;
    }
    // The web can carry a line break: refused, the file keeps its lines.
    for (const char *key : {"sysContact", "sysName", "sysLocation"}) {
        // The communities are sent as the mask, which keeps the stored ones, so the line break in
        // the text is the only ground for the refusal.
        ZuxCallResult r = web("zux_http_snmpSet", {{"snmpEnable", "1"},
                                                   {key, "x\nextend rd7 /bin/echo INJECTED"},
                                                   {"getCommunity", "********"},
                                                   {"setCommunity", "********"}});
        EXPECT_NE(r.output.find("\"errCode\":\t-1"), std::string::npos) << key << ": " << r.output;
    }
    // The bytes of the file and of the record are both unchanged after all the refused inputs, so
    // nothing was stored in part.
    EXPECT_EQ(conf(), before);
    const SnmpCfg now = record();
    EXPECT_EQ(std::memcmp(&stored, &now, sizeof stored), 0);
    EXPECT_EQ(conf().find("extend"), std::string::npos);
}

TEST_F(Snmp, LinesReplayToTheSameRecord) {
    // Covers the texts that are hard to write back: a blank needs quotes, and a quote inside the
    // text needs its backslash again. The set community keeps its factory value on purpose of the
    // check below.
    ASSERT_EQ(cli({"snmp enable", "snmp sys-contact \"Jo \\\"ops\\\" desk\"", "snmp sys-name ap1",
                   "snmp sys-location \"floor 2\"", "snmp get-community rdc", "snmp get-source 10.1.2.77/8",
                   "snmp set-source any"})
                  .failures,
              0);
    const std::string lines = running();
    EXPECT_EQ(lines,
              "snmp enable\nsnmp sys-contact \"Jo \\\"ops\\\" desk\"\nsnmp sys-name ap1\n"
              "snmp sys-location \"floor 2\"\nsnmp get-community rdc\nsnmp get-source 10.1.2.77/8\n"
              "snmp set-source any\n");
    const SnmpCfg before = record();
    // Back to factory first; otherwise the replayed lines would meet a record that already holds
    // their values and prove nothing.
    ASSERT_EQ(ucSnmp_setFactory(), 0);
    std::vector<std::string> replay;
    // Each piece runs from pos up to the next line break, and the search goes on one character
    // behind it.
    for (size_t pos = 0, end; (end = lines.find('\n', pos)) != std::string::npos; pos = end + 1)
        replay.push_back(lines.substr(pos, end - pos));
    ASSERT_EQ(cli(replay).failures, 0);
    const SnmpCfg after = record();
    EXPECT_EQ(std::memcmp(&before, &after, sizeof before), 0);
    // Factory communities and sources write no line; off writes no enable line.
    ASSERT_EQ(cli({"no snmp enable"}).failures, 0);
    EXPECT_EQ(running().find("snmp enable"), std::string::npos);
}

TEST_F(Snmp, RestartSignalsOnlyItsAgentAndFlushesTheChain) {
    // A change while the agent is off is stored but starts nothing.
    ASSERT_EQ(cli({"snmp sys-name ap1"}).failures, 0);
    EXPECT_EQ(agent_.started.size(), 0u);  // off: no agent
    ASSERT_EQ(cli({"snmp enable"}).failures, 0);
    ASSERT_EQ(agent_.started.size(), 1u);
    const pid_t first = agent_.started[0];
    EXPECT_EQ(snmp_test::agentPid(), first);
    // Another process of that name is none of the module's business.
    FakeAgent other;
    // fork returns in both processes, so in the child the stored value is 0, which is what the
    // next line tests. In the parent it is the pid that the destructor of other ends.
    other.started.push_back(fork());
    if (other.started[0] == 0) {
        execl("/bin/bash", "bash", "-c", "exec -a snmpd sleep 60", static_cast<char *>(nullptr));
        _exit(127);
    }
    agent_.lines.clear();
    // A changed name must restart the agent, as the name is part of its configuration file.
    CliTestRun r2 = cli({"snmp sys-name ap2"});
    ASSERT_EQ(r2.failures, 0) << r2.output;
    ASSERT_EQ(agent_.started.size(), 2u);
    // The old agent was ended by the module; alive() also reaps it, since it is a child of the
    // test.
    EXPECT_FALSE(agent_.alive(first));
    // A result of 0 means the process of the same name is still running, so the agent was picked
    // by its pid and not by its name.
    EXPECT_EQ(waitpid(other.started[0], nullptr, WNOHANG), 0);  // never signalled
    ASSERT_GE(agent_.lines.size(), 3u);
    // The order is fixed: flush the chain, start the agent, then open UDP port 161. Stopping the
    // old agent adds no line, as it is not done by a command.
    EXPECT_EQ(agent_.lines[0], "iptables -F INPUT_SNMP");
    EXPECT_EQ(agent_.lines[1].rfind("/usr/sbin/snmpd -L -c " + root_ + "/tmp/snmp/snmpd.conf -C -p ", 0), 0u);
    EXPECT_EQ(agent_.lines[2], "iptables -A INPUT_SNMP -p udp --dport 161 -j ACCEPT");
    // An agent that died of itself leaves no second rule: the flush comes first.
    kill(agent_.started[1], SIGKILL);
    waitpid(agent_.started[1], nullptr, 0);
    agent_.lines.clear();
    ASSERT_EQ(cli({"snmp sys-name ap3"}).failures, 0);
    EXPECT_EQ(agent_.lines.front(), "iptables -F INPUT_SNMP");
    // Off: flushed, stopped, nothing started.
    agent_.lines.clear();
    ASSERT_EQ(cli({"no snmp enable"}).failures, 0);
    // Exactly one command: the flush closes the port, and neither a start nor an accept rule
    // follows it.
    EXPECT_EQ(agent_.lines, std::vector<std::string>{"iptables -F INPUT_SNMP"});
    EXPECT_FALSE(agent_.alive(agent_.started.back()));
    // 0 stands for no agent, so a later change has no stale pid to signal.
    EXPECT_EQ(snmp_test::agentPid(), 0);
}

// The saved lines each set one field: the agent starts once, when they are
// all stored, with all of them in its file.
TEST_F(Snmp, TheBootReplayStartsTheAgentOnceWithEveryLine) {
    // From here until bootReplayDone, the commands change the record but the work on the device is
    // held back.
    bootReplayBegin();
    const CliTestRun r = cli({"snmp enable", "snmp sys-contact desk", "snmp sys-name ap1", "snmp sys-location lab"});
    EXPECT_EQ(r.failures, 0) << r.output;
    EXPECT_TRUE(agent_.lines.empty()) << "nothing reaches the device while the lines replay";
    bootReplayDone();
    // Four lines were replayed but there is one start, made by bootReplayDone, with the same three
    // commands as for a single change.
    ASSERT_EQ(agent_.started.size(), 1u);
    ASSERT_EQ(agent_.lines.size(), 3u);
    EXPECT_EQ(agent_.lines[0], "iptables -F INPUT_SNMP");
    EXPECT_EQ(agent_.lines[1].rfind(kSnmpAgent, 0), 0u);
    EXPECT_EQ(agent_.lines[2], "iptables -A INPUT_SNMP -p udp --dport 161 -j ACCEPT");
    // The file was written from the finished record: it has the contact, name and location
    // although each came on a line of its own.
    EXPECT_NE(conf().find("sysContact desk\nsysName ap1\nsyslocation lab\n"), std::string::npos) << conf();
    EXPECT_EQ(snmp_test::agentPid(), agent_.started[0]);
    agent_.lines.clear();
    ASSERT_EQ(cli({"snmp sys-name ap2"}).failures, 0);
    EXPECT_EQ(agent_.started.size(), 2u) << "after the replay each change restarts the agent";
}

TEST_F(Snmp, AnAgentThatDoesNotStartIsReportedAndNothingChanges) {
    // The start command now answers 1, as an agent that fails to come up would.
    agent_.refuse = true;
    CliTestRun r = cli({"snmp enable"});
    EXPECT_EQ(r.failures, 1);
    EXPECT_NE(r.output.find(" Set snmp config failed.\r\n"), std::string::npos) << r.output;
    // The failed enable was not kept, so the record still says off, matching the device, where no
    // agent runs.
    EXPECT_EQ(record().snmpEnable, 0u);
}

TEST_F(Snmp, WebRepliesMaskCommunitiesAndKeepThemOnTheMask) {
    ZuxCallResult r = web("zux_http_snmpGet", {});
    // The factory get community is public; it must not appear anywhere in the reply, not even in
    // another field.
    EXPECT_EQ(r.output.find("public"), std::string::npos) << r.output;
    std::unique_ptr<cJSON, void (*)(cJSON *)> root(cJSON_Parse(r.output.c_str()), cJSON_Delete);
    ASSERT_TRUE(root) << r.output;
    std::vector<std::string> keys;
    // The members are read through the linked list and not by name, so their order is checked as
    // well as their presence.
    for (const cJSON *it = root->child; it; it = it->next) keys.push_back(it->string);
    EXPECT_EQ(keys, (std::vector<std::string>{"errCode", "success", "data"}));
    keys.clear();
    for (const cJSON *it = cJSON_GetObjectItem(root.get(), "data")->child; it; it = it->next) keys.push_back(it->string);
    EXPECT_EQ(keys, (std::vector<std::string>{"snmpEnable", "remoteEnable", "sysContact", "sysName", "sysLocation",
                                              "getCommunity", "getSource", "setCommunity", "setSource"}));
    // The mask in both community fields means keep what is stored. The empty get source is not
    // kept as empty: it is stored as 0.0.0.0.
    r = web("zux_http_snmpSet", {{"snmpEnable", "1"},
                                 {"remoteEnable", "1"},
                                 {"sysName", "ap9"},
                                 {"getCommunity", "********"},
                                 {"getSource", ""},
                                 {"setCommunity", "********"},
                                 {"setSource", "10.0.0.0/8"}});
    EXPECT_EQ(r.rc, 17893);
    const SnmpCfg c = record();
    EXPECT_STREQ(c.getCommunity, "public");
    EXPECT_STREQ(c.setCommunity, "private");
    EXPECT_STREQ(c.getSource, "0.0.0.0");
    EXPECT_STREQ(c.sysName, "ap9");
    // The reply to a set is masked too, so the stored set community does not come back in it.
    EXPECT_EQ(r.output.find("private"), std::string::npos) << r.output;
    // Off while off: nothing happens.
    ASSERT_EQ(cli({"no snmp enable"}).failures, 0);
    agent_.lines.clear();
    r = web("zux_http_snmpSet", {{"snmpEnable", "0"}});
    // Nothing is done and the return value differs from the 17893 of a set that was carried out.
    EXPECT_EQ(r.rc, 0);
    EXPECT_TRUE(agent_.lines.empty());
    // A text longer than the record is refused, not cut.
    r = web("zux_http_snmpSet", {{"snmpEnable", "1"}, {"sysName", std::string(65, 'n')},
                                 {"getCommunity", "********"}, {"setCommunity", "********"}});
    EXPECT_NE(r.output.find("\"success\":\tfalse"), std::string::npos) << r.output;
    // The name of 65 characters changed nothing: the earlier ap9 is still stored, not the first
    // part of the longer text.
    EXPECT_STREQ(record().sysName, "ap9");
}

}  // namespace
