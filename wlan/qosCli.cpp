/*
 * Provides the command line for the WMM settings of a radio: commands that change flags and EDCA
 * values, a show command, and the lines of the running configuration. A change reads the radio's
 * whole WmmCfg, alters one part and writes all of it back, and it is skipped when nothing differs.
 * Handlers in radio mode find their radio through radioPort, the show command through a typed
 * 1/B/N word. The running configuration prints the same words the commands accept, so command text
 * and printed lines have to change together. qosCliRegister must run to make all this known to the
 * CLI.
 */
#include "wlan/qosCli.h"

#include <cstdio>
#include <string>

#include "core/cli_core.h"
#include "core/logCodes.h"
#include "core/cmdRow.h"
#include "pal/product.h"
#include "wlan/swQos.h"
#include "wlan/swRadio.h"

// The numbers are indexes into cfg.ap, cfg.sta and kQueueWords, so voice=3 selects element 3 of
// each. Keep them in step with kQueueWords.
#define QUEUE "{queue:enum(best-effort=0|background=1|video=2|voice=3)}"
// Both limits are part of one command, which is why EdcaField::Cw sets two members at once.
#define CW "cw cwmin {cwmin:uint(0-32767)} cwmax {cwmax:uint(0-32767)}"

namespace {

CmdTable l_cmds;

// Indexed by queue number and spelled as in QUEUE, so that a printed configuration line is again a
// valid command.
constexpr const char *kQueueWords[WMM_QUEUE_NUM] = {"best-effort", "background", "video", "voice"};

// The radio index of the block's radio; a RadioId the product lacks is
// refused rather than taken for another radio's index.
int l_radioIndex(ZuxEnv *env, ZuxParams *args, WmmCfg &cfg) {
    // The range is checked before the cast to uint8_t; without that 0x150 would be cut to 0x50 and
    // could pass for another radio.
    int32_t port = 0;
    const int idx = zux_param_get_int(args, "radioPort", &port) == 0 && port >= 0 && port <= 0xFF
                        ? ucRadioIdToIndex(uint8_t(port))
                        : -1;
    if (idx < 0) {
        zux_print(env, " Invalid radio index.\r\n");
        return -1;
    }
    // Callers pass an uninitialised cfg, so it is cleared here before the index is set for the
    // read. After a nonzero return they must not use it.
    cfg = WmmCfg{};
    cfg.radioIdx = uint32_t(idx);
    return swQosGetWmmCfg(&cfg);
}

int l_queue(ZuxEnv *env, ZuxParams *args) {
    // A missing parameter leaves -1 and fails the same test as a number out of range, so a result
    // of 0 or more can index the EDCA arrays directly.
    int32_t q = -1;
    zux_param_get_int(args, "queue", &q);
    if (q < 0 || q >= WMM_QUEUE_NUM) {
        zux_print(env, " Invalid queue.\r\n");
        return -1;
    }
    return q;
}

uint16_t l_u16(ZuxParams *args, const char *name) {
    // A missing parameter reads as 0. The grammar limits the values to 65535 at most, so the cast
    // loses nothing from a typed command.
    uint32_t v = 0;
    zux_param_get_uint(args, name, &v);
    return uint16_t(v);
}

// One EDCA field of one queue, in the access point's or the stations' set.
enum class EdcaField { Aifs, Cw, Txop };

// The field and the set are fixed at compile time, so six small handlers share this body. txopName
// matters only for Txop; the other variants discard the line that reads it, which is why they can
// pass nullptr.
template <EdcaField F, bool Ap>
int l_edca(ZuxEnv *env, ZuxParams *args, const char *txopName) {
    WmmCfg cfg;
    if (l_radioIndex(env, args, cfg) != 0) return -1;
    const int q = l_queue(env, args);
    if (q < 0) return -1;
    // p has to be a reference: the change must land in cfg, which is what gets written back.
    // before is a copy, taken ahead of the change for the comparison below.
    WmmEdcaParam &p = Ap ? cfg.ap[q] : cfg.sta[q];
    const WmmEdcaParam before = p;
    if constexpr (F == EdcaField::Aifs) p.aifs = l_u16(args, "aifs");
    if constexpr (F == EdcaField::Cw) p.cwmin = l_u16(args, "cwmin"), p.cwmax = l_u16(args, "cwmax");
    if constexpr (F == EdcaField::Txop) p.txop = l_u16(args, txopName);
    // Setting the value already in force succeeds without a write and without a log event.
    if (p.aifs == before.aifs && p.cwmin == before.cwmin && p.cwmax == before.cwmax && p.txop == before.txop) return 0;
    if (swQosSetWmmCfg(&cfg) != 0) {
        zux_print(env, " Set qos AP-EDCA parameters failed.\r\n");
        if (Ap)
            logEvent<LOG_QOS_FAIL_SET_WMM_AP>();
        else
            logEvent<LOG_QOS_FAIL_SET_WMM_STATION>();
        return -1;
    }
    if (Ap)
        logEvent<LOG_QOS_SET_WMM_AP_EDCA>();
    else
        logEvent<LOG_QOS_SET_WMM_STATION_EDCA>();
    return 0;
}

// A flag of the record; on success the log code of its new state.
template <uint32_t On, uint32_t Off>
int l_flag(ZuxEnv *env, WmmCfg &cfg, uint32_t WmmCfg::*field, uint32_t value) {
    // This works because l_onOff yields only 0 or 1, so a repeated command matches the stored flag
    // and causes neither a write nor a log event.
    if (cfg.*field == value) return 0;
    // The pointer to member lets one body serve wmmEnable, noAckEnable and uapsdEnable.
    cfg.*field = value;
    if (swQosSetWmmCfg(&cfg) != 0) {
        zux_print(env, " Set qos failed.\r\n");
        return -1;
    }
    if (value)
        logEvent<On>();
    else
        logEvent<Off>();
    return 0;
}

// The value comes from the command row itself, such as {uapsd=1} or {uapsd=0}, not from typed
// text. A missing parameter counts as off.
uint32_t l_onOff(ZuxParams *args, const char *name) {
    int32_t v = 0;
    zux_param_get_int(args, name, &v);
    return v != 0 ? 1 : 0;
}

template <typename... A>
void l_print(ZuxEnv *env, const char *fmt, A... a) {
    char line[200];
    // snprintf cuts a line that would pass 199 characters instead of writing beyond the buffer.
    std::snprintf(line, sizeof line, fmt, a...);
    zux_print(env, line);
}

// The lines of one EDCA set ("ap-edca" or "sta-edca") that differ from the factory's.
void l_edcaLines(ZuxEnv *env, const char *set, const WmmEdcaParam *have, const WmmEdcaParam *factory, bool ap) {
    // Values equal to the factory's print nothing. If only the AIFS of queue 2 differs and is 7,
    // the ap-edca set gives the single line "wmm ap-edca video aifs 7".
    for (int q = 0; q < WMM_QUEUE_NUM; ++q) {
        const WmmEdcaParam &h = have[q], &f = factory[q];
        if (h.aifs != f.aifs) l_print(env, "wmm %s %s aifs %d", set, kQueueWords[q], h.aifs);
        // Either limit differing prints both, since the command takes cwmin and cwmax together.
        if (h.cwmin != f.cwmin || h.cwmax != f.cwmax)
            l_print(env, "wmm %s %s cw cwmin %d cwmax %d", set, kQueueWords[q], h.cwmin, h.cwmax);
        // The same member is called maxburst in the access point's commands and txoplimit in the
        // stations', so the keyword follows the set.
        if (h.txop != f.txop) l_print(env, ap ? "wmm %s %s maxburst %d" : "wmm %s %s txoplimit %d", set, kQueueWords[q], h.txop);
    }
}

const char *l_enabled(uint32_t v) { return v ? "Enabled" : "Disabled"; }

void l_showSet(ZuxEnv *env, const char *title, const WmmEdcaParam *set) {
    // Rows stand in display order, voice first, which is not the order of the arrays. The queue
    // member therefore picks the element, and the number in "Data 0(Voice)" is only a label.
    static constexpr struct {
        const char *name;
        int queue;
    } kRows[] = {{"Data 0(Voice)", WMM_QUEUE_VO},
                 {"Data 1(Video)", WMM_QUEUE_VI},
                 {"Data 2(Best Effort)", WMM_QUEUE_BE},
                 {"Data 3(Background)", WMM_QUEUE_BK}};
    zux_print(env, title);
    zux_printf(env, "%-20s\t%-5s\t%-8s\t%-8s\t%-10s\r\n", "Queue", "AIFS", "Min-CW", "Max-CW", "Max-Burst");
    zux_printf(env, "%-20s\t%-5s\t%-8s\t%-8s\t%-10s\r\n", "-----", "----", "------", "------", "---------");
    for (const auto &r : kRows) {
        const WmmEdcaParam &p = set[r.queue];
        zux_printf(env, "%-20s\t%-5d\t%-8d\t%-8d\t%-10d\r\n", r.name, p.aifs, p.cwmin, p.cwmax, p.txop);
    }
}

// "1/B/N" -> the radio index, -1 for a radio the product lacks.
int l_radioIndexWord(const char *word, int32_t *value) {
    // Only a word that does not parse fails here. A well-formed word for a radio the product lacks
    // returns 0 with -1 as its value, which zux_cli_showQos then refuses.
    int32_t id;
    if (radioIdParse(word, &id) != 0) return -1;
    *value = ucRadioIdToIndex(uint32_t(id));
    return 0;
}

}  // namespace

// Reached by name through the running configuration registry, see qosCliRegister. Each radio gives
// one block: its interface line, the settings that differ, and a closing "#". A radio that cannot
// be read ends the run with the earlier blocks already printed.
int zux_cli_qos_config_get(ZuxEnv *env, ZuxParams *args) {
    int32_t type = -1;
    if (zux_param_get_int(args, "config_type", &type) != 0 || type != 1) return -1;
    for (int i = 0; i < getRadioNum(); ++i) {
        WmmCfg cfg{};
        cfg.radioIdx = uint32_t(i);
        if (swQosGetWmmCfg(&cfg) != 0) {
            zux_print(env, " Get wmm config failed.\r\n");
            return -1;
        }
        const uint8_t id = ucRadioIndexToId(i);
        char head[40];
        // Rebuilds the 1/B/N form: B is 0 for the 2.4 GHz band and 1 otherwise, N the low half of
        // the id plus one. A 2.4 GHz id with low half 0 becomes 1/0/1.
        std::snprintf(head, sizeof head, "interface dot11radio 1/%d/%d", (id & 0xF0) == RADIO_ID_2G ? 0 : 1,
                      (id & 0x0F) + 1);
        zux_print(env, head);
        // The flags are measured against fixed states, not against ucQosFactory: no line means WMM
        // on, U-APSD on and no-ack off.
        if (cfg.wmmEnable == 0) zux_print(env, "no wmm enable");
        if (cfg.uapsdEnable == 0) zux_print(env, "no wmm uapsd");
        if (cfg.noAckEnable != 0) zux_print(env, "wmm no-ack");
        const WmmCfg factory = ucQosFactory(uint32_t(i));
        l_edcaLines(env, "ap-edca", cfg.ap, factory.ap, true);
        l_edcaLines(env, "sta-edca", cfg.sta, factory.sta, false);
        zux_print(env, "#");
    }
    return 0;
}
ZUX_HANDLER_DOC(l_cmds, zux_cli_qos_config_get, "config_type:int", "0 its lines of the running configuration printed; -1 config_type missing or not 1, or a radio's settings unreadable");

int zux_cli_qosEnable(ZuxEnv *env, ZuxParams *args) {
    WmmCfg cfg;
    if (l_radioIndex(env, args, cfg) != 0) return -1;
    const uint32_t on = l_onOff(args, "qos-enable");
    // The radio mode matters only when WMM is really about to go from on to off; turning it on, or
    // off again, skips the lookup.
    if (!on && cfg.wmmEnable) {
        int32_t port = 0;
        zux_param_get_int(args, "radioPort", &port);
        RadioConfig radio{};
        // The cast is exact because l_radioIndex has already accepted this radioPort as 0 to 0xFF.
        radio.radioID = uint8_t(port);
        if (swRadioGetConfig(&radio) == 0) {
            // 802.11n and 802.11ac operation relies on WMM, so these modes keep it on. The refusal
            // prints its reason and returns 0 with nothing written.
            if (radio.mode == RADIO_MODE_11N) {
                zux_print(env, " WMM can not be disabled when the wireless mode is 802.11n only.\r\n");
                return 0;
            }
            if (radio.mode == RADIO_MODE_11AC || radio.mode == RADIO_MODE_11NAC) {
                zux_print(env, " WMM can not be disabled when the wireless mode is 802.11ac only or 802.11n/ac mixed.\r\n");
                return 0;
            }
        }
    }
    return l_flag<LOG_QOS_ENABLE_WMM, LOG_QOS_DISABLE_WMM>(env, cfg, &WmmCfg::wmmEnable, on);
}
// Both forms run the same handler; the preset value in braces is what tells it on from off.
CLI_CMD(l_cmds, zux_cli_qosEnable, CliMode::Radio, "wmm enable {qos-enable=1}", "Turn WMM on");
CLI_CMD(l_cmds, zux_cli_qosEnable, CliMode::Radio, "no wmm enable {qos-enable=0}", "Turn WMM off");

int zux_cli_qosNoAck(ZuxEnv *env, ZuxParams *args) {
    WmmCfg cfg;
    if (l_radioIndex(env, args, cfg) != 0) return -1;
    return l_flag<LOG_QOS_ENABLE_WMM_ACKNOWLEDGEMENT, LOG_QOS_DISABLE_WMM_ACKNOWLEDGEMENT>(env, cfg, &WmmCfg::noAckEnable,
                                                                                        l_onOff(args, "noAck"));
}
CLI_CMD(l_cmds, zux_cli_qosNoAck, CliMode::Radio, "wmm no-ack {noAck=1}", "Turn no-acknowledgement on");
CLI_CMD(l_cmds, zux_cli_qosNoAck, CliMode::Radio, "no wmm no-ack {noAck=0}", "Turn no-acknowledgement off");

int zux_cli_qosUapsd(ZuxEnv *env, ZuxParams *args) {
    WmmCfg cfg;
    if (l_radioIndex(env, args, cfg) != 0) return -1;
    // The log codes go in the order on, off, as l_flag expects.
    return l_flag<LOG_QOS_ENABLE_WMM_UAPSD, LOG_QOS_DISABLE_WMM_UAPSD>(env, cfg, &WmmCfg::uapsdEnable,
                                                                      l_onOff(args, "uapsd"));
}
CLI_CMD(l_cmds, zux_cli_qosUapsd, CliMode::Radio, "wmm uapsd {uapsd=1}", "Turn U-APSD on");
CLI_CMD(l_cmds, zux_cli_qosUapsd, CliMode::Radio, "no wmm uapsd {uapsd=0}", "Turn U-APSD off");

int zux_cli_qosApEdcaAifs(ZuxEnv *env, ZuxParams *args) { return l_edca<EdcaField::Aifs, true>(env, args, nullptr); }
CLI_CMD(l_cmds, zux_cli_qosApEdcaAifs, CliMode::Radio, "wmm ap-edca " QUEUE " aifs {aifs:uint(1-15)}",
        "AIFS of the access point's queue");
int zux_cli_qosApEdcaCW(ZuxEnv *env, ZuxParams *args) { return l_edca<EdcaField::Cw, true>(env, args, nullptr); }
CLI_CMD(l_cmds, zux_cli_qosApEdcaCW, CliMode::Radio, "wmm ap-edca " QUEUE " " CW, "Contention window of the access point's queue");
int zux_cli_qosApEdcaMaxburst(ZuxEnv *env, ZuxParams *args) {
    // The name must match the parameter in the row below; otherwise l_u16 would find nothing and
    // set the burst to 0.
    return l_edca<EdcaField::Txop, true>(env, args, "maxburst");
}
CLI_CMD(l_cmds, zux_cli_qosApEdcaMaxburst, CliMode::Radio, "wmm ap-edca " QUEUE " maxburst {maxburst:uint(0-65535)}",
        "Burst of the access point's queue");
int zux_cli_qosStaEdcaAifs(ZuxEnv *env, ZuxParams *args) { return l_edca<EdcaField::Aifs, false>(env, args, nullptr); }
CLI_CMD(l_cmds, zux_cli_qosStaEdcaAifs, CliMode::Radio, "wmm sta-edca " QUEUE " aifs {aifs:uint(1-15)}",
        "AIFS announced to stations");
int zux_cli_qosStaEdcaCW(ZuxEnv *env, ZuxParams *args) { return l_edca<EdcaField::Cw, false>(env, args, nullptr); }
CLI_CMD(l_cmds, zux_cli_qosStaEdcaCW, CliMode::Radio, "wmm sta-edca " QUEUE " " CW, "Contention window announced to stations");
int zux_cli_qosStaEdcaTxoplimit(ZuxEnv *env, ZuxParams *args) {
    return l_edca<EdcaField::Txop, false>(env, args, "txoplimit");
}
CLI_CMD(l_cmds, zux_cli_qosStaEdcaTxoplimit, CliMode::Radio, "wmm sta-edca " QUEUE " txoplimit {txoplimit:uint(0-65535)}",
        "TXOP limit announced to stations");

int zux_cli_showQos(ZuxEnv *env, ZuxParams *args) {
    int32_t idx = -1;
    zux_param_get_int(args, "radioIdx", &idx);
    // Catches a missing parameter as well as the -1 that l_radioIndexWord stores for a radio the
    // product lacks.
    if (idx < 0 || idx >= getRadioNum()) {
        zux_print(env, " Invalid radio index.\r\n");
        return -1;
    }
    WmmCfg cfg{};
    cfg.radioIdx = uint32_t(idx);
    if (swQosGetWmmCfg(&cfg) != 0) {
        zux_print(env, " Get QoS configuration failed.\r\n");
        return -1;
    }
    zux_printf(env, "\r\nWi-Fi Multimedia(WMM): %s\r\n\r\n", l_enabled(cfg.wmmEnable));
    l_showSet(env, "AP EDCA Parameters:\r\n", cfg.ap);
    zux_print(env, "\r\n");
    l_showSet(env, "Station EDCA Parameters:\r\n", cfg.sta);
    zux_printf(env, "\r\nNo Acknowledgement:\t\t\t\t%s\r\n", l_enabled(cfg.noAckEnable));
    zux_printf(env, "Unscheduled Automatic Power Save Delivery:\t%s\r\n\r\n", l_enabled(cfg.uapsdEnable));
    return 0;
}
CLI_CMD(l_cmds, zux_cli_showQos, CliMode::Exec, "show wmm dot11radio {radioIdx:dot11radioIndex}",
        "Show the WMM settings of a radio");

#undef QUEUE
#undef CW

int qosCliRegister() {
    // The converter is registered ahead of the table because the show command's row uses the type
    // dot11radioIndex.
    int rc = cli_grammar_converter("dot11radioIndex", l_radioIndexWord, "1/B/N (B 0 for 2.4 GHz, 1 for 5 GHz; N the radio from 1)");
    // Joined with |= so that the commands are registered even if the converter failed, and either
    // failure still shows in the result.
    rc |= cmdRegister(ZUX_MOD_DEFAULT, l_cmds);
    // The registry holds one producer per name; a second start-up keeps the first.
    cli_running_config_register(kCoreProcess, 4, "zux_cli_qos_config_get", 50);
    // Only the converter and the command table count towards the result; the outcome of the
    // running configuration call is not looked at.
    return rc ? -1 : 0;
}
