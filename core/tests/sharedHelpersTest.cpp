// The pieces every module shares: command rows, the platform lock, and
// events published after the publisher's lock is given back.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/cmdRow.h"
#include "core/events.h"
#include "core/palLock.h"
#include "engine/cli_grammar.h"
#include "engine/engine_host.h"
#include "pal/notify.h"

namespace {

int l_show(ZuxEnv *env, ZuxParams *) { return zux_print(env, "shown"); }
int l_set(ZuxEnv *, ZuxParams *) { return 0; }
int l_open(ZuxEnv *, ZuxParams *) { return 0; }
int l_web(ZuxEnv *, ZuxParams *) { return 0; }

// Five rows but four handlers: l_set serves two patterns, and l_web has no command line at all.
CmdTable l_cmds;
CLI_CMD(l_cmds, l_show, CliMode::Exec, "show helpers", "Show");
CLI_CMD(l_cmds, l_set, CliMode::Config, "helpers (on {v=1} | off {v=0})", "Set");
CLI_CMD(l_cmds, l_set, CliMode::Config, "no helpers {v=0}", "Unset");
// A block row also names the mode that its line enters, checked below through e.enters.
CLI_BLOCK(l_cmds, l_open, CliMode::Config, "helper-block {name:word}", CliMode::Ssid, "Open");
ZUX_HANDLER(l_cmds, l_web);

TEST(CmdRows, HandlersOnceInFileOrderPatternsAndBlocks) {
    // Starts from empty registries, because the checks below compare the whole list of functions
    // registered for the daemon.
    zux_test_reset();
    cli_grammar_clear();
    ASSERT_EQ(l_cmds.rows().size(), 5u);
    ASSERT_EQ(cmdRegister(ZUX_MOD_TIME, l_cmds), 0);
    std::vector<std::string> names;
    for (const auto &r : zux_registered(ZUX_PROCESS_DAEMON)) {
        names.push_back(r.name);
        EXPECT_EQ(r.modId, ZUX_MOD_TIME);
    }
    // l_set appears once, at the place of its first row, although two rows name it.
    EXPECT_EQ(names, (std::vector<std::string>{"l_show", "l_set", "l_open", "l_web"}));

    const struct {
        CliMode mode;
        const char *line, *handler;
        bool block;
    } cases[] = {
        {CliMode::Exec, "show helpers", "l_show", false},
        {CliMode::Config, "helpers off", "l_set", false},
        {CliMode::Config, "no helpers", "l_set", false},
        {CliMode::Config, "helper-block x", "l_open", true},
    };
    for (const auto &c : cases) {
        CliMatch m = cli_grammar_match(c.mode, c.line);
        ASSERT_EQ(m.status, CliMatchStatus::Ok) << c.line;
        const CliEntryInfo e = cli_grammar_entry(m.entry);
        EXPECT_EQ(e.handler, c.handler) << c.line;
        EXPECT_EQ(e.block, c.block) << c.line;
        if (c.block) {
            EXPECT_EQ(e.enters, CliMode::Ssid);
        }
    }
    EXPECT_EQ(cmdRegister(ZUX_MOD_TIME, l_cmds), 0) << "registering again changes nothing";
    EXPECT_EQ(zux_registered(ZUX_PROCESS_DAEMON).size(), 4u);
    cli_grammar_clear();
}

TEST(PalLockTest, HoldsUntilScopeEndsOrRelease) {
    PalSem s = pal_sem_create("helper", 0, 1);
    PalMutex m = pal_mutex_create("helper_mutex");
    {
        PalLock g(PalLock::Sem, s);
        EXPECT_TRUE(g.ok());
        // A take with timeout 0 only probes: -1 means held, while 0 means the test now holds the
        // semaphore and has to give it back.
        EXPECT_EQ(pal_sem_take(s, 0), -1) << "held";
        g.release();
        EXPECT_EQ(pal_sem_take(s, 0), 0) << "given back by release";
        pal_sem_give(s);
    }
    EXPECT_EQ(pal_sem_take(s, 0), 0) << "a released lock gives nothing at the end of its scope";
    // The second take must fail: release and the end of the scope together gave the semaphore back
    // once.
    EXPECT_EQ(pal_sem_take(s, 0), -1);
    pal_sem_give(s);
    {
        PalLock g(m);
        EXPECT_TRUE(g.ok());
        // The mutex records the file that took it. It must be this one and not the lock's header,
        // or a held mutex could not be traced to its user.
        EXPECT_EQ(std::string(pal_test::mutexInfo(m).lastFile), __FILE__) << "the caller is the taker";
    }
    // Giving a mutex that is not held returns -1, which shows that the end of the scope had
    // already given it.
    EXPECT_EQ(pal_mutex_give_qn_debug(m, __FILE__, __LINE__), -1) << "given back";
    // A null mutex leaves the lock untaken, and ok() is how the caller learns of it.
    PalLock none(PalMutex(nullptr));
    EXPECT_FALSE(none.ok());
    pal_mutex_destroy(m);
    pal_sem_destroy(s);
}

PalSem g_moduleSem = nullptr;
std::vector<std::string> g_seen;

// Probes the module semaphore without waiting and gives it straight back, so each entry in g_seen
// tells whether the lock was free during delivery. The payload is read as uint32_t, so events
// published to it must carry that type.
void l_subscriber(void *payload) {
    const uint32_t v = *static_cast<uint32_t *>(payload);
    const bool free = pal_sem_take(g_moduleSem, 0) == 0;
    if (free) pal_sem_give(g_moduleSem);
    g_seen.push_back(std::to_string(v) + (free ? " unlocked" : " locked"));
    // A subscriber that publishes again under a defer of its own.
    if (v == 1) {
        EventDefer again;
        eventPublish(NOTIFY_DHCP_LEASE, uint32_t(3));
    }
}

TEST(EventDeferTest, PublishedInOrderAfterTheLockIsGiven) {
    notify_test::reset();
    g_seen.clear();
    g_moduleSem = pal_sem_create("module", 0, 1);
    notify_reg(NOTIFY_DHCP_LEASE, l_subscriber, 10);
    {
        // Must stand before the lock: locals are destroyed in reverse order, so the semaphore is
        // given first and the events go out afterwards. Swapped, the subscriber would find it
        // held.
        EventDefer events;
        PalLock lock(PalLock::Sem, g_moduleSem);
        eventPublish(NOTIFY_DHCP_LEASE, uint32_t(1));
        {
            // The end of the inner defer delivers nothing, because the outer one is still open.
            EventDefer inner;
            eventPublish(NOTIFY_DHCP_LEASE, uint32_t(2));
        }
        EXPECT_TRUE(g_seen.empty()) << "held until the outermost defer ends";
    }
    // 3 comes before 2: it is published while 1 is being delivered and goes out when the
    // subscriber's own defer ends, before delivery moves on to 2.
    EXPECT_EQ(g_seen, (std::vector<std::string>{"1 unlocked", "3 unlocked", "2 unlocked"}));
    g_seen.clear();
    eventPublish(NOTIFY_DHCP_LEASE, uint32_t(4));
    EXPECT_EQ(g_seen, (std::vector<std::string>{"4 unlocked"})) << "no defer: at once";
    // The reset comes before the semaphore is destroyed, since l_subscriber probes it on every
    // event.
    notify_test::reset();
    pal_sem_destroy(g_moduleSem);
}

}  // namespace
