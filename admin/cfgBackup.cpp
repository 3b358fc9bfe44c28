/*
 * Sends the saved configuration to the browser and takes an uploaded one in its place. An upload
 * needs two requests in order: zux_http_ConfRestore only stores the body at uploadPath(), then
 * zux_http_ConfCheck has restoreFile() read and delete that file, run check() over the text and
 * save it, and reboots the device on success. The file on disk is all that links the two requests.
 */
#include "admin/cfgBackup.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cjson/cJSON.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <memory>
#include <vector>

#include "core/cli_core.h"
#include "core/cmdRow.h"
#include "core/jsonPrint.h"
#include "core/logCodes.h"
#include "engine/cli_grammar.h"
#include "pal/product.h"
#include "platform/swSys.h"
#include "platform/swSysReset.h"

namespace {

CmdTable l_cmds;

// Must stay a multiple of the 1024-byte piece restoreFile() reads (here 1536 pieces): its loop
// tests the size before a piece, so an uneven limit could be overrun by part of one.
constexpr long kUploadLimit = 1572864;
constexpr const char *kConfigTail = "/mnt/rwfs/data/conf/config.qn";

// The configuration path must end with kConfigTail; what precedes it is the root.
// /r/mnt/rwfs/data/conf/config.qn gives /r, and the bare tail gives an empty root, which puts
// uploads in /tmp/conf.
std::string l_root() {
    std::string c = cli_core_path::config();
    return c.substr(0, c.size() - std::strlen(kConfigTail));
}

void l_reply(ZuxEnv *env, bool ok, int errCode, bool restore) {
    cJSON *j = cJSON_CreateObject();
    cJSON_AddBoolToObject(j, "success", ok);
    cJSON_AddNumberToObject(j, "errCode", errCode);
    cJSON_AddFalseToObject(j, "timeout");
    if (restore) {
        cJSON_AddNumberToObject(j, "restoreTime", 5);
        cJSON_AddNumberToObject(j, "rebootTime", 50);
    }
    httpJsonPrint(env, j);
    cJSON_Delete(j);
}

// Blank lines are kept, so index plus one is the line number check() reports. A newline at the
// very end of the text adds no further line.
std::vector<std::string> l_lines(const std::string &text) {
    std::vector<std::string> out;
    size_t b = 0;
    while (b < text.size()) {
        size_t e = text.find('\n', b);
        if (e == std::string::npos) e = text.size();
        std::string l = text.substr(b, e - b);
        while (!l.empty() && (l.back() == '\r' || l.back() == ' ' || l.back() == '\t')) l.pop_back();
        out.push_back(l);
        b = e + 1;
    }
    return out;
}

int zux_http_ConfigVskBin(ZuxEnv *env, ZuxParams *) {
    struct stat st {};
    if (stat(cli_core_path::config().c_str(), &st) != 0 ||
        zux_httpBlockPutFileContent(env, cli_core_path::config().c_str()) != 0)
        zux_printf(env, "!%.199s", getDevModleName());
    logEvent<LOG_SYSMNG_BACKUP_SYSTEM_CFG_FILE>();
    return ZUX_HTTP_FILE_SENT;
}
ZUX_HANDLER_DOC(l_cmds, zux_http_ConfigVskBin, "", "2 the saved configuration sent as a file (or \"!\" and the model name when there is none)");

int zux_http_ConfRestore(ZuxEnv *env, ZuxParams *) {
    std::string path = cfgBackup::uploadPath();
    ::mkdir((l_root() + "/tmp/conf").c_str(), 0700);
    // Made 0600 before the body goes in: it holds every stored secret.
    int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0600);
    bool ok = fd >= 0;
    if (fd >= 0) ::close(fd);
    // Skipped when the file could not be opened. A failed or partial store is removed below, so
    // that zux_http_ConfCheck cannot pick it up.
    ok = ok && zux_httpPostDataSaveToFile(env, path.c_str(), kUploadLimit, 0) == 0;
    if (!ok) ::unlink(path.c_str());
    l_reply(env, ok, 0, true);
    return 0;
}
ZUX_HANDLER_DOC(l_cmds, zux_http_ConfRestore, "file:file", "0 (the reply says whether the upload was stored)");

int zux_http_ConfCheck(ZuxEnv *env, ZuxParams *) {
    std::string why;
    const bool ok = cfgBackup::restoreFile(cfgBackup::uploadPath(), &why) == 0;
    if (!ok && !why.empty()) std::printf("config upload refused: %s\n", why.c_str());
    l_reply(env, ok, ok ? 0 : 5001, false);
    std::printf("prepare to reboot system\n");
    // Comes after the reply, and only once the new configuration is saved, since the next start is
    // what reads it.
    if (ok) zux_velacs_rebootSys(env, nullptr);
    return 0;
}
ZUX_HANDLER_DOC(l_cmds, zux_http_ConfCheck, "", "0 (the reply says whether the stored upload was taken, errCode 5001 if not; taken, the device reboots)");

int zux_http_set_saveConfig(ZuxEnv *, ZuxParams *) { return ucSaveRunningConfig(); }
ZUX_HANDLER_DOC(l_cmds, zux_http_set_saveConfig, "", "0 saved; -1 the configuration could not be built or written");

}  // namespace

namespace cfgBackup {

std::string uploadPath() { return l_root() + "/tmp/conf/cfg_http_mem.tmp"; }

std::string fetchPath() {
    ::mkdir((l_root() + "/tmp/conf").c_str(), 0700);
    return l_root() + "/tmp/conf/cfg_tftp.tmp";
}

int restoreFile(const std::string &path, std::string *why) {
    why->clear();
    std::string text;
    bool whole = false;
    {
        std::ifstream f(path, std::ios::binary);
        char piece[1024];
        // A short last read sets the fail state yet still delivers bytes, so they are appended
        // before the break: 2500 bytes arrive as 1024, 1024 and 452.
        while (f && text.size() < size_t(kUploadLimit) && f.read(piece, sizeof piece).gcount() > 0) {
            text.append(piece, size_t(f.gcount()));
            if (!f) break;
        }
        // At exactly the limit the loop stops with the stream still good, and peek tells a file
        // that ends there from a longer one. A file that did not open counts as whole and falls to
        // the empty test.
        whole = !f.is_open() || f.peek() == EOF;
    }
    ::unlink(path.c_str());
    if (text.empty()) return -1;  // nothing readable: no log, as for a missing upload
    if (!whole) *why = "larger than the limit";
    if (!whole || check(text, why) != 0) {
        logEvent<LOG_SYSMNG_FAIL_RESTORE_SYSTEM_CFG>();
        return -1;
    }
    ConfigEnv ce{};
    ce.length = int32_t(text.size());
    // check() drops a closing NUL from its own copy only, so the uploaded bytes are saved as they
    // came. text must outlive ucSave(), as ce just points into it.
    ce.pConfigData = text.data();
    if (ucSave(&ce) != 0) {
        *why = "the configuration could not be saved";
        return -1;
    }
    logEvent<LOG_SYSMNG_RESTORE_SYSTEM_CFG_FILE>();
    return 0;
}

int check(const std::string &raw, std::string *why) {
    std::string text = raw;
    if (!text.empty() && text.back() == '\0') text.pop_back();  // a saved file ends with its NUL
    for (unsigned char c : text) {
        if ((c < 0x20 && c != '\n' && c != '\r' && c != '\t') || c == 0x7f) {
            *why = "not a text file";
            return -1;
        }
    }
    std::vector<std::string> lines = l_lines(text);
    std::vector<char> first(lines.empty() ? 1 : lines[0].size() + 1);
    if (!lines.empty()) std::memcpy(first.data(), lines[0].c_str(), lines[0].size() + 1);
    if (lines.empty() || swSysCheckConfigHeader(first.data(), getDevModleName()) != 1) {
        *why = "the first line does not name this model";
        return -1;
    }
    while (!lines.empty() && lines.back().empty()) lines.pop_back();
    if (lines.empty() || lines.back() != "end") {
        *why = "cut short (no \"end\" line)";
        return -1;
    }
    // Every line must read as a command where the replay would meet it.
    std::vector<CliMode> stack{CliMode::Config};
    for (size_t i = 1; i + 1 < lines.size(); i++) {
        std::string l = lines[i];
        size_t b = l.find_first_not_of(" \t");
        if (b == std::string::npos || l[b] == '!') continue;
        l.erase(0, b);
        if (l[0] == '#') {
            stack.resize(1);
            continue;
        }
        bool matched = false;
        // Tries the innermost open mode first, then the ones around it. After a "line vty" line
        // the stack is Config, LineVty; a line that reads only in Config fails at depth 2, matches
        // at depth 1, and the resize closes the block.
        for (size_t depth = stack.size(); depth >= 1 && !matched; depth--) {
            CliMatch m = cli_grammar_match(stack[depth - 1], l);
            if (m.status != CliMatchStatus::Ok) continue;
            stack.resize(depth);
            CliEntryInfo e = cli_grammar_entry(m.entry);
            if (e.block) stack.push_back(e.enters);
            matched = true;
        }
        if (!matched) {
            *why = "line " + std::to_string(i + 1) + " is not a command: " + l.substr(0, 80);
            return -1;
        }
    }
    return 0;
}

}  // namespace cfgBackup

int cfgBackupHttpRegister() {
    cmdRegister(ZUX_MOD_DEFAULT, l_cmds);
    return 0;
}
