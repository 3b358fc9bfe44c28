// Time front ends: CLI handlers and grammar, the running-configuration lines
// and their replay, web and controller replies.
#include <gtest/gtest.h>

#include <cjson/cJSON.h>
#include <cstring>
#include <sstream>

#include "coreTestUtil.h"
#include "core/shr_err.h"
#include "core/sntpTask.h"
#include "core/sysTime.h"
#include "sysTimeTestUtil.h"
#include "core/sysTimeCli.h"
#include "core/sysTimeWeb.h"
#include "engine/cli_server.h"
#include "engine/engine_host.h"
#include "pal/clock.h"
#include "pal/notify.h"
#include "pal/pal.h"
#include "pal/syslog.h"

namespace {

using coretest::CoreFixture;

using systimetest::utc;

// Reads through plat_clock_gettime, the clock that clock_test::freeze pins, so tests can compare
// whole seconds for exact equality. Nanoseconds are dropped.
int64_t nowUtc() {
    struct timespec ts {};
    plat_clock_gettime(&ts);
    return ts.tv_sec;
}

// Uses EXPECT, since a fatal ASSERT cannot be used in a function that returns a value. A failed
// read is reported and the caller carries on with a record that began as zeros.
SysTimeCfg record() {
    SysTimeCfg c{};
    EXPECT_TRUE(shrErrOk(ucSysTimeGetConfig(&c)));
    return c;
}

// Compares byte for byte, so fields that never show up in the configuration text count too, as
// does padding. Both records should come from record(), which starts from a zeroed struct.
bool sameRecord(const SysTimeCfg &a, const SysTimeCfg &b) { return std::memcmp(&a, &b, sizeof a) == 0; }

class SysTimeCli : public CoreFixture {
protected:
    // The order matters: IPC isolation comes before the base fixture. GTEST_SKIP returns from here
    // at once, yet TearDown still runs, which is why TearDown has to cope with a base fixture that
    // was not set up.
    void SetUp() override {
        // Front ends send to the time task's queue: keep it off the host's IPC.
        if (!sntp_test::isolateIpc()) GTEST_SKIP() << "needs an IPC namespace of its own (root)";
        CoreFixture::SetUp();
        clock_test::setSleepScale(0);
        // Frozen before the init and register calls, so they already see the fixed time. With the
        // factory zone of +8:00 this instant reads 20:00 local.
        clock_test::freeze(utc(2024, 6, 1, 12));
        ASSERT_EQ(ucSysTimeInit(), 0);
        ASSERT_EQ(sysTimeCliRegister(), 0);
        ASSERT_EQ(sysTimeHttpRegister(), 0);
        ASSERT_EQ(sysTimeVelacsRegister(), 0);
        // Done last, so that records written by the setup steps above do not turn up in logged().
        syslog_test::clear();
    }
    // The frozen clock and the sleep scale outlive the fixture object, so both are restored here
    // whether or not SetUp finished. The base TearDown runs only when root_ is set, because a
    // skipped SetUp leaves the base untouched.
    void TearDown() override {
        clock_test::thaw();
        clock_test::setSleepScale(1);
        if (!root_.empty()) CoreFixture::TearDown();
    }
    // Builds the running configuration into a private buffer and returns the lines that begin with
    // "system-time", joined by a bare newline. Lines of other kinds are dropped, so tests can
    // compare the result with a literal.
    std::string config() {
        std::vector<char> buf(kConfigBufSize, '\0');
        ConfigEnv env{};
        env.pConfigData = buf.data();
        EXPECT_EQ(ucPreGetConfig(&env), 0);
        // Held until the function returns, so the build runs entirely under the core's build
        // mutex.
        CliCoreLock lock(cliCoreBuildMutex());
        cli_build_running_config(&env, 0, ucModuleOutput);
        // The length comes from env, not from a search for a terminator, so the text is exactly
        // what the builder says it wrote.
        std::string all(buf.data(), size_t(env.length)), out;
        std::istringstream in(all);
        for (std::string line; std::getline(in, line);) {
            // getline splits at the newline and leaves the carriage return of a CRLF ending on the
            // line.
            if (!line.empty() && line.back() == '\r') line.pop_back();
            // Searching backwards from position 0 can match only at the start, so this is a prefix
            // test: an indented or embedded "system-time" does not count.
            if (line.rfind("system-time", 0) == 0) out += line + "\n";
        }
        return out;
    }
    // Puts "configure terminal" in front, so callers pass just the lines for configuration mode.
    // Many callers drop the result and check the stored record instead, so a refused line shows up
    // there and not here.
    static CliTestRun configure(const std::vector<std::string> &lines) {
        std::vector<std::string> all = {"configure terminal"};
        all.insert(all.end(), lines.begin(), lines.end());
        return cli_test_run(all);
    }
    // Keeps the codes in the order they were logged, so a comparison with a vector checks the
    // number of records and their order as well as the values.
    static std::vector<uint32_t> logged() {
        std::vector<uint32_t> codes;
        for (const auto &r : syslog_test::records()) codes.push_back(r.code);
        return codes;
    }
};

// Makes a round trip for each case: commands, text, factory record, the text replayed as commands,
// then record and text compared again. A line the writer produces but the grammar cannot read back
// fails here.
TEST_F(SysTimeCli, ProducerLinesReplayToTheSameState) {
    EXPECT_EQ(config(), "") << "the factory record writes nothing";
    // The wanted text differs from the input where the writer normalises: "1:00" comes back as
    // "01:00". In the last case the rule is set and withdrawn again, so only the NTP line is left.
    struct Case {
        std::vector<std::string> lines;
        std::string want;
    } cases[] = {
        {{"system-time ntp UTC+05:30 0.0.0.0 0.0.0.0 12", "system-time manual 01/01/2014-00:00:00"},
         "system-time ntp UTC+05:30 0.0.0.0 0.0.0.0 12\nsystem-time manual 01/01/2014-00:00:00\n"},
        {{"system-time ntp UTC 10.0.0.1 10.0.0.2 3"}, "system-time ntp UTC 10.0.0.1 10.0.0.2 3\n"},
        {{"system-time ntp UTC-00:30 10.0.0.1 0.0.0.0 24"}, "system-time ntp UTC-00:30 10.0.0.1 0.0.0.0 24\n"},
        {{"system-time ntp UTC-09:30 10.0.0.1 0.0.0.0 1", "system-time dst predefined New-Zealand"},
         "system-time ntp UTC-09:30 10.0.0.1 0.0.0.0 1\nsystem-time dst predefined New-Zealand\n"},
        {{"system-time dst recurring last Sun Mar 1:00 last Sun Oct 02:30 90"},
         "system-time dst recurring last Sun Mar 01:00 last Sun Oct 02:30 90\n"},
        {{"system-time dst date Jul 1 0:00 2024 Mar 2 12:05 2025 30"},
         "system-time dst date Jul 1 00:00 2024 Mar 2 12:05 2025 30\n"},
        {{"system-time ntp UTC+14:00 1.2.3.4 5.6.7.8 7", "system-time dst predefined USA", "no system-time dst"},
         "system-time ntp UTC+14:00 1.2.3.4 5.6.7.8 7\n"},
    };
    for (const auto &c : cases) {
        // Returns to the factory record, so settings of the previous case cannot leak into this
        // one's text.
        ASSERT_EQ(ucSysTimeInit(), 0);
        configure(c.lines);
        const std::string text = config();
        EXPECT_EQ(text, c.want) << c.lines[0];
        const SysTimeCfg before = record();
        // Replay the saved lines on a factory record.
        ASSERT_EQ(ucSysTimeInit(), 0);
        std::vector<std::string> replay;
        std::istringstream in(text);
        // Puts back the carriage return that config() removed, so the replay also proves that the
        // command parser accepts lines ending in one.
        for (std::string l; std::getline(in, l);) replay.push_back(l + "\r");
        configure(replay);
        SysTimeCfg after = record();
        // Equal text alone would miss a setting the writer leaves out. Comparing the records
        // catches it.
        EXPECT_TRUE(sameRecord(before, after)) << c.lines[0] << " zone " << before.zone << "/" << after.zone;
        EXPECT_EQ(config(), c.want) << c.lines[0];
    }
}

// The code counts hundredths of an hour from 1300: 1850 - 1300 = 550, or 5.5 hours, which is 330
// minutes, and 450 gives -8.5 hours, or -510. Code 0 stands apart and means UTC.
TEST_F(SysTimeCli, ZoneCodesOfTheNtpCommand) {
    struct Case {
        int code;
        int32_t zone;
    } cases[] = {{0, 0}, {2100, 480}, {1850, 330}, {450, -510}};
    // A task an earlier test of the process started reports its last sync instead.
    const bool answered = coretest::timeTaskRuns();
    for (const auto &c : cases) {
        ZuxParamsHolder p;
        zux_param_set_int(p, "timeZone", c.code);
        zux_param_set_str(p, "sntpServer", "10.0.0.1");
        zux_param_set_str(p, "backServer", "0.0.0.0");
        zux_param_set_int(p, "rate", 12);
        auto r = zux_test_call(kCoreProcess, "zux_cli_sysTimeNtp", p);
        // A result of -1 does not mean the command was refused: the zone and mode checks below
        // must hold either way, so the settings are stored before the sync result is known.
        if (!answered) {
            EXPECT_EQ(r.rc, -1) << "no time task answers here";
        }
        EXPECT_EQ(record().zone, c.zone) << c.code;
        EXPECT_EQ(record().mode, 2);
    }
    // Every minute of the zone range survives the text and the code.
    for (int32_t m = kSysTimeZoneMin; m <= kSysTimeZoneMax; ++m) {
        char text[16];
        // With false, zero is written as "UTC+00:00" and not "UTC", so the signed form is tested
        // for zero as well.
        sysTimeZoneText(m, false, text, sizeof text);
        int32_t code = 0;
        ASSERT_EQ(sysTimeZoneCode(text, &code), 0) << text;
        ASSERT_EQ(sysTimeZoneFromCode(code), m) << text;
    }
    int32_t code;
    // Covers one minute past either end of the range, a one-digit hour, a doubled sign, minute 60,
    // lower case and a trailing character. The match is strict and takes the whole text.
    for (const char *bad : {"UTC+14:01", "UTC-12:01", "UTC+5:30", "UTC++5:30", "UTC+05:60", "utc", "UTC+05:30x"})
        EXPECT_EQ(sysTimeZoneCode(bad, &code), -1) << bad;
}

// Rows with several bad values pin the order: rate first, then the preferred server, then the
// backup. Rate 25 with two bad servers names the rate, and rate 24 with two bad servers names the
// preferred one. Rates 1 and 24 are the accepted ends.
TEST_F(SysTimeCli, NtpCommandChecksInOrder) {
    struct Case {
        int rate;
        const char *prefer, *backup, *message;
    } cases[] = {
        {0, "1.1.1.1", "2.2.2.2", "  Rate is out of range."},
        {25, "bad", "bad", "  Rate is out of range."},
        {24, "1.1.1", "bad", " NTP server IP address is invalid."},
        {1, "1.1.1.1", "2.2.2.256", " NTP backup server IP address is invalid."},
    };
    for (const auto &c : cases) {
        ZuxParamsHolder p;
        zux_param_set_int(p, "timeZone", 2100);
        zux_param_set_str(p, "sntpServer", c.prefer);
        zux_param_set_str(p, "backServer", c.backup);
        zux_param_set_int(p, "rate", c.rate);
        auto r = zux_test_call(kCoreProcess, "zux_cli_sysTimeNtp", p);
        // A bad parameter gives 1, which sets it apart from the -1 that comes back when the values
        // are fine but no time task answers.
        EXPECT_EQ(r.rc, 1);
        EXPECT_EQ(r.output, c.message);
        // Mode 1 is the factory value. The NTP command would have stored 2.
        EXPECT_EQ(record().mode, 1) << "nothing stored";
    }
}

// The text must be exactly 19 characters and a real date. Local 23:59:59 at +8:00 is 15:59:59 UTC.
// Year 2557 is taken as Buddhist era: 2557 - 543 = 2014, and 08:00 local is midnight UTC.
TEST_F(SysTimeCli, ManualTimeBoundsAndBuddhistYears) {
    struct Case {
        const char *text;
        int rc;
        int64_t clock;  // UTC the clock shows after, zone +8:00
    } cases[] = {
        {"12/31/2037-23:59:59", 0, utc(2037, 12, 31, 15, 59, 59)},
        {"12/31/2038-23:59:59", -1, 0},
        {"1/31/2037-23:59:59", -1, 0},  // 18 characters
        {"06/15/2557-08:00:00", 0, utc(2014, 6, 15, 0)},
        {"02/29/2023-00:00:00", -1, 0},
        {"13/01/2020-00:00:00", -1, 0},
    };
    for (const auto &c : cases) {
        // Set again for each case, so a refused text can be shown to leave the clock alone and an
        // accepted one cannot hide a later failure.
        clock_test::freeze(utc(2024, 1, 1));
        ZuxParamsHolder p;
        zux_param_set_str(p, "time", c.text);
        auto r = zux_test_call(kCoreProcess, "zux_cli_sysTimeManual", p);
        EXPECT_EQ(r.rc, c.rc) << c.text;
        if (c.rc == 0) {
            EXPECT_EQ(nowUtc(), c.clock) << c.text;
            EXPECT_EQ(record().mode, 0);
        } else {
            EXPECT_EQ(r.output, "Invalid parameter, MM/DD/YYYY-HH:MM:SS") << c.text;
            EXPECT_EQ(nowUtc(), utc(2024, 1, 1)) << c.text;
        }
    }
    EXPECT_EQ(zux_test_call(kCoreProcess, "zux_cli_sysTimeManual").rc, 0) << "no parameter: nothing";
}

// Runs the conversion from local to UTC in both seasons. At -300 minutes, 08:00 in July is 12:00
// UTC because the rule adds an hour, and 07:00 in December is also 12:00 UTC.
TEST_F(SysTimeCli, ManualTimeIsLocalWallTimeWithDaylightSaving) {
    configure({"system-time dst predefined USA"});
    // The stored record is read, changed and written back whole, so the rule set by the command
    // above survives the change of zone.
    SysTimeCfg c = record();
    c.zone = -300;
    ucSysTimeSetConfig(&c);
    SysTimeDate summer{2024, 7, 1, 8, 0, 0}, winter{2024, 12, 1, 7, 0, 0};
    ASSERT_TRUE(shrErrOk(swSysTimeSetTimeManual(0, &summer)));
    EXPECT_EQ(nowUtc(), utc(2024, 7, 1, 12));
    ASSERT_TRUE(shrErrOk(swSysTimeSetTimeManual(0, &winter)));
    EXPECT_EQ(nowUtc(), utc(2024, 12, 1, 12));
    struct tm tm {};
    swSysTimeGetLocalTime(&tm);
    EXPECT_EQ(tm.tm_hour, 7);
    // The answer comes back as the return code. It matches the local time of day in minutes: 7 *
    // 60 = 420 in winter and 8 * 60 = 480 in summer, both at 12:00 UTC.
    EXPECT_EQ(zux_test_call(kCoreProcess, "zux_cli_TimeMinutesOffset").rc, 420);
    clock_test::freeze(utc(2024, 7, 1, 12));
    EXPECT_EQ(zux_test_call(kCoreProcess, "zux_cli_TimeMinutesOffset").rc, 480);
}

TEST_F(SysTimeCli, Shows) {
    clock_test::freeze(utc(2024, 6, 1, 12, 0, 5));
    auto show = [](const char *name) { return zux_test_call(kCoreProcess, name).output; };
    // The text is matched exactly, including the two spaces before a one-digit day. 12:00:05 UTC
    // plus 8 hours gives 20:00:05.
    const std::string manual = "\r\n\tCurrent time source : Manual\r\n\tCurrent system time : Sat Jun  1 20:00:05 2024\n\r\n";
    EXPECT_EQ(show("zux_cli_showSysTime"), manual);
    EXPECT_EQ(show("zux_cli_showSysTimeNtp"), "    NTP is not enabled\r\n");
    EXPECT_EQ(show("zux_cli_showSysTimeDst"), "    DST(daylight saving time) is not enabled\r\n");
    // The same through the grammar.
    const auto lines = cli_test_run({"show system-time", "show system-time ntp", "show system-time dst"});
    EXPECT_EQ(lines.failures, 0) << lines.output;
    // The grammar run joins the output of the three commands, so it must equal the handlers' texts
    // one after another with nothing in between.
    EXPECT_EQ(lines.output, manual + "    NTP is not enabled\r\n    DST(daylight saving time) is not enabled\r\n");
    configure({"system-time ntp UTC-00:30 10.1.2.3 0.0.0.0 6"});
    // The zone is now -00:30, so 20:30:05 UTC shows as 20:00:05 again and the earlier expected
    // text can be reused unchanged.
    clock_test::freeze(utc(2024, 6, 1, 20, 30, 5));
    EXPECT_EQ(show("zux_cli_showSysTime"), manual) << "the NTP command leaves the source";
    EXPECT_EQ(show("zux_cli_showSysTimeNtp"),
              "    Time zone : UTC-00:30\r\n    Prefered NTP server: 10.1.2.3\r\n    Backup NTP server: 0.0.0.0\r\n"
              "    Update Rate: 6 hour(s)\r\n");
    configure({"system-time dst recurring second Sun Mar 2:00 first Sun Nov 2:00 60"});
    EXPECT_EQ(show("zux_cli_showSysTimeDst"),
              "    DST starts at 02:00:00 on Second Sun in Mar\r\n    DST ends  at  02:00:00 on First Sun in Nov\r\n"
              "    DST offset is 60\r\n    DST configuration is recurring\r\n");
    // A date rule replaces the recurring one directly, with no removal in between. The two forms
    // differ in wording, such as "60" against "30 minutes" for the offset.
    configure({"system-time dst date Jul 1 0:00 2024 Mar 2 12:05 2025 30"});
    EXPECT_EQ(show("zux_cli_showSysTimeDst"),
              "    DST starts at 00:00:00 on Jul 1 2024\r\n    DST ends  at  12:05:00 on Mar 2 2025\r\n"
              "    DST offset is 30 minutes\r\n    DST configuration is one-off\r\n");
}

// Each line must either be stored whole and logged once, or print a message and leave daylight
// saving off with nothing logged. Offsets run from 1 to 1440. The end is read as daylight time:
// Mar 1 2:00 to Mar 2 3:00 with offset 60 is exactly 24 hours and is refused, while 3:01 passes.
TEST_F(SysTimeCli, DaylightSavingCommands) {
    struct Case {
        std::string line;
        std::string output;  // what the handler prints, "" for none
        bool stored;
    } cases[] = {
        {"system-time dst recurring last Sun Mar 1:00 last Sun Oct 1:00 0", "The offset is out of range.", false},
        {"system-time dst recurring last Sun Mar 1:00 last Sun Oct 1:00 1441", "The offset is out of range.", false},
        {"system-time dst recurring last Sun Mar 1:0a last Sun Oct 1:00 60", "% Error 0x", false},
        {"system-time dst recurring last Sun Mar 24:00 last Sun Oct 1:00 60", "% Error 0x", false},
        {"system-time dst date Mar 1 2:00 2025 Oct 1 2:00 2024 60", "must start year <= endYear", false},
        {"system-time dst date Mar 1 2:00 2024 Oct 1 2:00 2024 1441", "The offset is out of range [1-1440]minutes.",
         false},
        {"system-time dst date Mar 1 2:00 2024 Oct 1 2h 2024 60", "% Error 0x", false},
        {"system-time dst date Mar 1 2:00 2024 Mar 2 3:00 2024 60", "Invalid config", false},  // one day
        {"system-time dst date Feb 30 2:00 2024 Mar 2 3:00 2024 60", "Invalid config", false},
        {"system-time dst date Mar 1 2:00 2024 Mar 2 3:01 2024 60", "", true},
        {"system-time dst predefined Europe", "", true},
        {"system-time dst recurring first Mon Jan 0:00 last Sat Dec 23:59 1440", "", true},
    };
    for (const auto &c : cases) {
        // Each case starts with no rule in force. The log is cleared after the removal, since a
        // removal writes a record of its own.
        configure({"no system-time dst"});
        syslog_test::clear();
        auto r = configure({c.line});
        EXPECT_EQ(record().dstEnable, c.stored ? 1 : 0) << c.line;
        // Searched for as a part of the output, so the digits after "% Error 0x" and any text
        // around the message are left open.
        if (c.output.empty())
            EXPECT_EQ(r.failures, 0) << c.line << ": " << r.output;
        else
            EXPECT_NE(r.output.find(c.output), std::string::npos) << c.line << ": " << r.output;
        EXPECT_EQ(logged(), c.stored ? std::vector<uint32_t>{0x60800005} : std::vector<uint32_t>{}) << c.line;
    }
    syslog_test::clear();
    configure({"no system-time dst"});
    EXPECT_EQ(logged(), std::vector<uint32_t>{0x60810006});
    // Removal resets the rule itself and does not merely switch it off.
    EXPECT_EQ(record().rule.mode, 0);
}

// The parser takes a bare hour as minute 0 and allows one-digit minutes, so "0:5" is five past
// midnight. It also accepts 24:00, which the commands refuse later when the rule is checked.
TEST_F(SysTimeCli, TimeTextsOfTheDaylightSavingCommands) {
    struct Case {
        const char *text;
        int rc, hour, minute;
    } cases[] = {{"2:00", 0, 2, 0}, {"23:59", 0, 23, 59}, {"24:00", 0, 24, 0}, {"7", 0, 7, 0}, {"0:5", 0, 0, 5},
                 {"25:00", -1}, {"1:60", -1}, {"12:000", -1}, {"1:2:3", -1}, {"", -1}, {":30", -1},
                 {"1:", -1}, {"-1:00", -1}, {" 1:00", -1}};
    for (const auto &c : cases) {
        // Starting from -1 shows that a successful parse writes both values, including a minute
        // that the text leaves out.
        int h = -1, m = -1;
        EXPECT_EQ(sysTimeParseHourMin(c.text, &h, &m), c.rc) << c.text;
        if (c.rc == 0) {
            EXPECT_EQ(h, c.hour) << c.text;
            EXPECT_EQ(m, c.minute) << c.text;
        }
    }
}

// Keys of a JSON object in their order, nested objects as "key{...}".
std::string keys(const cJSON *o) {
    std::string out;
    // A null object, such as the result of a failed parse, runs the loop zero times and gives an
    // empty string.
    for (const cJSON *i = o ? o->child : nullptr; i; i = i->next) {
        if (!out.empty()) out += ",";
        out += i->string;
        // Recurses for objects alone. An array would appear by its name without its contents.
        if (cJSON_IsObject(i)) out += "{" + keys(i) + "}";
    }
    return out;
}

// The caller owns the tree and must free it with cJSON_Delete. Text that does not parse gives
// null.
cJSON *parseReply(const std::string &text) { return cJSON_Parse(text.c_str()); }

TEST_F(SysTimeCli, WebDateTimeReplyAndSet) {
    clock_test::freeze(utc(2024, 6, 1, 12, 0, 5));
    auto r = zux_test_call(kCoreProcess, "zux_http_DateTimeCfgVskHtmGet");
    cJSON *j = parseReply(r.output);
    ASSERT_NE(j, nullptr) << r.output;
    EXPECT_EQ(keys(j), "timeout,success,data{errCode,timezone,date,time,ntp1,ntp2}");
    const cJSON *d = cJSON_GetObjectItem(j, "data");
    // The web zone value counts minutes from the western end of the range: 480 + 720 = 1200. It is
    // not the same scale as the code of the NTP command.
    EXPECT_EQ(cJSON_GetObjectItem(d, "timezone")->valueint, 1200);
    EXPECT_STREQ(cJSON_GetObjectItem(d, "date")->valuestring, "06/01/2024");
    EXPECT_STREQ(cJSON_GetObjectItem(d, "time")->valuestring, "20:00:05");
    EXPECT_STREQ(cJSON_GetObjectItem(d, "ntp1")->valuestring, "");
    EXPECT_TRUE(cJSON_IsTrue(cJSON_GetObjectItem(j, "success")));
    cJSON_Delete(j);

    // Zone value 1050 is 1050 - 720 = 330 minutes, and -1 falls one minute below the range. The
    // last two rows differ only in the changed flag: with 0 the date is not applied, so the year
    // 2040 does no harm.
    struct Case {
        int timezone;
        const char *date, *time, *ntp1;
        int changed;
        int rc;
    } cases[] = {
        {1050, "07/04/2025", "10:30:00", "10.9.9.9", 1, ZUX_HTTP_REPLY_DONE},
        {1050, "7/4/2025", "10:30:00", "10.9.9.9", 1, 0},     // date not 10 characters
        {1050, "07/04/2025", "10:30", "10.9.9.9", 1, 0},
        {100000, "07/04/2025", "10:30:00", "10.9.9.9", 0, 0},  // zone out of range
        {-1, "07/04/2025", "10:30:00", "10.9.9.9", 0, 0},
        {1200, "07/04/2040", "10:30:00", "name", 1, 0},       // stored, but the date is refused
        {1200, "07/04/2040", "10:30:00", "name", 0, ZUX_HTTP_REPLY_DONE},
    };
    for (const auto &c : cases) {
        ASSERT_EQ(ucSysTimeInit(), 0);
        clock_test::freeze(utc(2024, 1, 1));
        ZuxParamsHolder p;
        zux_param_set_int(p, "timezone", c.timezone);
        zux_param_set_str(p, "date", c.date);
        zux_param_set_str(p, "time", c.time);
        zux_param_set_str(p, "ntp1", c.ntp1);
        zux_param_set_str(p, "ntp2", "");
        zux_param_set_int(p, "isTimeChanged", c.changed);
        r = zux_test_call(kCoreProcess, "zux_http_DateTimeCfgVskHtmSet", p);
        // Here 0 stands for failure and ZUX_HTTP_REPLY_DONE for success, the reverse of the CLI
        // handlers, where 0 is success.
        EXPECT_EQ(r.rc, c.rc) << c.timezone << " " << c.date << " " << c.time;
        j = parseReply(r.output);
        ASSERT_NE(j, nullptr) << "the reply always follows";
        EXPECT_EQ(cJSON_IsTrue(cJSON_GetObjectItem(j, "success")), c.rc == ZUX_HTTP_REPLY_DONE);
        cJSON_Delete(j);
        if (c.rc && c.changed) {
            // 10:30 local less 5:30 is 05:00 UTC.
            EXPECT_EQ(nowUtc(), utc(2025, 7, 4, 5, 0));
        }
        if (std::string(c.date).size() != 10 || c.timezone == 100000 || c.timezone == -1) {
            // The update rate shows whether the form reached the record: the factory value is 12
            // and an accepted form leaves 24.
            EXPECT_EQ(record().updateRate, 12) << "nothing stored";
        }
    }
    EXPECT_EQ(record().ntpServer, 0u) << "a name counts as no server";
    EXPECT_EQ(record().updateRate, 24);
}

TEST_F(SysTimeCli, WebDaylightSavingReplyRemembersTheLastForm) {
    // Returns the code together with the parsed tree. The caller frees the tree before the
    // variable is assigned again.
    auto reply = [](const char *name, ZuxParams *p = nullptr) {
        auto r = zux_test_call(kCoreProcess, name, p);
        return std::make_pair(r.rc, parseReply(r.output));
    };
    auto [rc, j] = reply("zux_http_DstCfgVskHtmGet");
    ASSERT_NE(j, nullptr);
    EXPECT_EQ(keys(j),
              "timeout,success,data{dstStatus,dstMode,modeCountry,recurringTimeOffset,startCount,startWeekday,"
              "startMonth,startHour,startMin,endCount,endWeekday,endMonth,endHour,endMin,dateTimeOffset,"
              "startDateYear,startDateDay,startDateMonth,startDateHour,startDateMin,endDateYear,endDateDay,"
              "endDateMonth,endDateHour,endDateMin}");
    std::string initial;
    // Starts at the second member, because dstStatus is a boolean and is checked by type further
    // down. The rest are numbers, so a single string covers their values in the order of the keys
    // above.
    for (const cJSON *i = cJSON_GetObjectItem(j, "data")->child->next; i; i = i->next)
        initial += std::to_string(i->valueint) + " ";
    EXPECT_EQ(initial, "0 1 60 5 0 3 1 0 5 0 10 1 0 60 2014 1 3 1 0 2014 1 10 1 0 ");
    cJSON_Delete(j);

    ZuxParamsHolder p;
    // Second Sunday of March 2:00 to first Sunday of November 2:00. The offset of 45 and the end
    // month of 11 differ from the initial 60 and 10, so later checks can tell remembered values
    // from defaults.
    const std::pair<const char *, int> form[] = {
        {"dstStatus", 1}, {"dstMode", 1}, {"recurringTimeOffset", 45}, {"startCount", 2}, {"startWeekday", 0},
        {"startMonth", 3}, {"startHour", 2}, {"startMin", 0}, {"endCount", 1}, {"endWeekday", 0},
        {"endMonth", 11}, {"endHour", 2}, {"endMin", 0}};
    for (const auto &[k, v] : form) zux_param_set_int(p, k, v);
    std::tie(rc, j) = reply("zux_http_DstCfgVskHtmSet", p);
    EXPECT_EQ(rc, ZUX_HTTP_REPLY_DONE);
    EXPECT_EQ(record().rule.mode, DST_MODE_RECURRING);
    cJSON_Delete(j);

    // Sends the status alone. The reply must still carry the mode, offset and end month of the
    // previous form, although the rule is no longer in force.
    ZuxParamsHolder off;
    zux_param_set_int(off, "dstStatus", 0);
    std::tie(rc, j) = reply("zux_http_DstCfgVskHtmSet", off);
    EXPECT_EQ(rc, ZUX_HTTP_REPLY_DONE);
    const cJSON *d = cJSON_GetObjectItem(j, "data");
    EXPECT_TRUE(cJSON_IsFalse(cJSON_GetObjectItem(d, "dstStatus")));
    EXPECT_EQ(cJSON_GetObjectItem(d, "dstMode")->valueint, 1);
    EXPECT_EQ(cJSON_GetObjectItem(d, "recurringTimeOffset")->valueint, 45);
    EXPECT_EQ(cJSON_GetObjectItem(d, "endMonth")->valueint, 11);
    cJSON_Delete(j);

    ZuxParamsHolder bad;
    // An unknown mode is refused, but a reply that parses still comes back with success set to
    // false.
    zux_param_set_int(bad, "dstMode", 7);
    std::tie(rc, j) = reply("zux_http_DstCfgVskHtmSet", bad);
    EXPECT_EQ(rc, 0);
    EXPECT_TRUE(cJSON_IsFalse(cJSON_GetObjectItem(j, "success")));
    cJSON_Delete(j);
}

// The settings arrive as one JSON text with the date as YYYY/MM/DD, and the zone uses the web
// scale, so 1050 gives 330. A refused date also leaves the zone at 480, whereas the web form keeps
// its zone in that case. Numbers given as strings and missing members are refused.
TEST_F(SysTimeCli, ControllerSettings) {
    struct Case {
        const char *json;
        int rc;
        int32_t zone;
    } cases[] = {
        {R"({"timeZone":1050,"date":"2025/07/04","time":"10:30:00"})", 0, 330},
        {R"({"timeZone":1050,"date":"2040/07/04","time":"10:30:00"})", -1, 480},  // date refused
        {R"({"timeZone":100000,"date":"2025/07/04","time":"10:30:00"})", -1, 480},
        {R"({"timeZone":"1050","date":"2025/07/04","time":"10:30:00"})", -1, 480},
        {R"({"timeZone":1050,"date":"2025/07/04"})", -1, 480},
        {R"(not json)", -1, 480},
    };
    for (const auto &c : cases) {
        ASSERT_EQ(ucSysTimeInit(), 0);
        clock_test::freeze(utc(2024, 1, 1));
        ZuxParamsHolder p;
        zux_param_set_jumbo_str(p, "timeSetting", c.json);
        auto r = zux_test_call(kCoreProcess, "zux_velacs_DateTimeCfgSet", p);
        EXPECT_EQ(r.rc, c.rc) << c.json;
        EXPECT_EQ(r.output, "");
        EXPECT_EQ(record().zone, c.zone) << c.json;
        EXPECT_EQ(nowUtc(), c.rc == 0 ? utc(2025, 7, 4, 5) : utc(2024, 1, 1)) << c.json;
    }

    // A rule has to be in force first, so that the refused request can be shown to keep it and the
    // next one has something to remove.
    configure({"system-time dst predefined USA"});
    ZuxParamsHolder on;
    zux_param_set_jumbo_str(on, "daylightSaveing", R"({"dstEnable":true})");
    // The message goes to the process's standard output and not to the handler's reply, so it has
    // to be captured there.
    testing::internal::CaptureStdout();
    EXPECT_EQ(zux_test_call(kCoreProcess, "zux_velacs_DstCfgSet", on).rc, -1);
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "*****FIXME zux_velacs_DstCfgSet for velacs, should not enable dst******\n");
    EXPECT_EQ(record().dstEnable, 1) << "nothing changed";
    ZuxParamsHolder offp;
    zux_param_set_jumbo_str(offp, "daylightSaveing", R"({"dstEnable":false})");
    syslog_test::clear();
    EXPECT_EQ(zux_test_call(kCoreProcess, "zux_velacs_DstCfgSet", offp).rc, 0);
    EXPECT_EQ(record().dstEnable, 0);
    // The same log code as "no system-time dst", so the removal is logged alike from both front
    // ends.
    EXPECT_EQ(logged(), std::vector<uint32_t>{0x60810006});
}

}  // namespace

namespace {

TEST_F(SysTimeCli, StartUpRegistersInOrderAndStartsTheTask) {
    // The task starts once per process: run after the SNTP tests in one
    // process, it is running already and its start is not logged again.
    const bool taskStartsHere = !coretest::timeTaskRuns();
    // Discards the handlers and subscriptions registered by SetUp, so what is found below comes
    // from swSysTimeInit alone.
    zux_test_reset();
    do_zux_process_init();
    cli_core_test::resetRegistry();
    notify_test::reset();
    // Removed first, so that finding it set afterwards proves the start-up put it there.
    unsetenv("TZ");
    ASSERT_EQ(swSysTimeInit(), 0);
    EXPECT_STREQ(getenv("TZ"), "UTC");
    std::vector<std::string> names;
    for (const auto &r : zux_registered(kCoreProcess))
        if (r.modId == 12) names.push_back(r.name);
    // The vectors are compared in order, so moving, adding or dropping a registration fails as
    // well as renaming one.
    EXPECT_EQ(names, (std::vector<std::string>{
                         "zux_sysTime_config_get", "zux_cli_showSysTime", "zux_cli_showSysTimeDst",
                         "zux_cli_showSysTimeNtp", "zux_cli_sysTimeManual", "zux_cli_sysTimeNtp",
                         "zux_cli_sysTimeDstDate", "zux_cli_sysTimeDstPredefined", "zux_cli_noSysTimeDst",
                         "zux_cli_sysTimeDstRecurring", "zux_cli_TimeMinutesOffset"}));
    EXPECT_NE(cli_core_test::registryOrder().find("zux_sysTime_config_get"), std::string::npos);
    bool subscribed = false;
    for (const auto &s : notify_test::subscriptions())
        subscribed |= s.event == 46 && s.handler == swSysTimeMgmtIpNotify && s.priority == 10;
    EXPECT_TRUE(subscribed);
    bool thread = false;
    for (size_t i = 0; i < pal_test::threadCount(); ++i) {
        auto t = pal_test::threadAt(i);
        thread |= std::string(t.name) == "sysTimeTask" && t.stackBytes == 4096 && t.priority == 220;
    }
    EXPECT_TRUE(thread);
    const auto codes = logged();
    // Looks at the last two records, since other start-up steps may log before them.
    if (taskStartsHere) {  // else the earlier test saw its start logged
        ASSERT_GE(codes.size(), 2u);
        EXPECT_EQ(codes[codes.size() - 2], 0x70800009u);
        EXPECT_EQ(codes.back(), 0x70800001u);
    }
    // SetUp froze the clock in June 2024, so the year 2014 can only come from initialisation.
    EXPECT_EQ(nowUtc(), utc(2014, 1, 1)) << "the clock starts at 2014-01-01";
    EXPECT_GT(pal_test::bytesInUse("sysTime"), 0u);
}

// An error word carries a reason, a layer and a function number, and the helpers take it apart.
// The getter and the setter are told apart by numbers 11 and 12.
TEST_F(SysTimeCli, StoreAndServerAddressChecks) {
    uint32_t rc = ucSysTimeGetConfig(nullptr);
    EXPECT_EQ(shrErrReason(rc), 0x01u);
    EXPECT_EQ(shrErrLayer(rc), uint32_t(SHR_LAYER_STORE));
    EXPECT_EQ(shrErrFuncOf(rc), 11u);
    EXPECT_EQ(shrErrFuncOf(ucSysTimeSetConfig(nullptr)), 12u);
    EXPECT_EQ(ucSysTimeGetUpdateRate(), 12);
    // The rows put the bad address on either side, and one bad address refuses the pair. First
    // octets 0, 127 and 224 are refused, while 1 and 223 are the accepted ends.
    struct Case {
        uint8_t a[4], b[4];
        int rc;
    } cases[] = {
        {{10, 0, 0, 1}, {192, 168, 0, 1}, 0},  {{0, 0, 0, 1}, {10, 0, 0, 1}, -1},
        {{10, 0, 0, 1}, {127, 0, 0, 1}, -1},   {{224, 0, 0, 1}, {10, 0, 0, 1}, -1},
        {{223, 255, 255, 255}, {1, 0, 0, 0}, 0},
    };
    // The casts to int make the octets print as numbers, because a uint8_t would be streamed as a
    // character.
    for (const auto &c : cases) EXPECT_EQ(sysTimeCheckServerAddr(c.a, c.b), c.rc) << int(c.a[0]) << "/" << int(c.b[0]);
}

}  // namespace
