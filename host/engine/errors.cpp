// CLI helpers of the engine: result-code texts (the daemon registers them),
// help lines and questions to the session.
#include <cstdlib>
#include <map>
#include <mutex>
#include <string>

#include "engine/engine_host.h"
#include "engine/engine_internal.h"

namespace {

// Stores texts for result codes, prints a failed code with its text to the environment a command
// runs in, and reads answers to questions from that environment's input. Registering, resetting
// and looking up share one map, so each takes g_lock. Module and reason alone pick a text: the
// other bits of a code are printed but not matched.
std::mutex g_lock;
std::map<int, std::string> g_texts;  // (module << 8 | reason) -> text

int l_key(int module, int reason) { return (module & 0xFF) << 8 | (reason & 0xFF); }

}  // namespace

int zux_cli_error_register_reason(int module, int reason, const char *text) {
    // A reason of zero marks success in zux_cli_error, which returns before the lookup, so a text
    // stored there could not be shown.
    if (!text || (reason & 0xFF) == 0) return -1;
    std::lock_guard lk(g_lock);
    g_texts[l_key(module, reason)] = text;
    return 0;
}

int zux_cli_error_register(uint32_t code, const char *text) {
    return zux_cli_error_register_reason(static_cast<int>(code >> 20 & 0xFF), static_cast<int>(code & 0xFF), text);
}

void zux_cli_error_reset() {
    std::lock_guard lk(g_lock);
    g_texts.clear();
}

int zux_cli_error(ZuxEnv *ptr_env, int code, int result) {
    const uint32_t c = static_cast<uint32_t>(code);
    if ((c & 0xFF) == 0) return result;  // a success code
    // As a code, -1 would read as module 0xFF and reason 0xFF, so it gets its own message first.
    if (code == -1) {
        zux_print(ptr_env, "% Command failed.\r\n");
        return result;
    }
    // Copied under the lock, so that printing runs without holding it.
    std::string text;
    {
        std::lock_guard lk(g_lock);
        auto it = g_texts.find(l_key(static_cast<int>(c >> 20 & 0xFF), static_cast<int>(c & 0xFF)));
        if (it != g_texts.end()) text = it->second;
    }
    if (text.empty())
        zux_printf(ptr_env, "%% Error 0x%08X.\r\n", c);
    else
        zux_printf(ptr_env, "%% Error 0x%08X: %s\r\n", c, text.c_str());
    return result;
}

int zux_HELP_PrintHelpHandler(ZuxEnv *ptr_env, const char *keyword, const char *help) {
    return zux_printf(ptr_env, "  %-24s %s\r\n", keyword ? keyword : "", help ? help : "");
}

static bool l_readAnswer(ZuxEnv *env, const char *prompt, std::string &line) {
    if (prompt) zux_print(env, prompt);
    // The prompt is already out by now, even when there is no input to read.
    if (!env || env->magic != kZuxEnvMagic || !env->sink || !env->sink->readLine) return false;
    if (!env->sink->readLine(line)) return false;
    while (!line.empty() && (line.back() == '\r' || line.back() == ' ')) line.pop_back();
    size_t b = line.find_first_not_of(' ');
    line.erase(0, b == std::string::npos ? line.size() : b);
    return true;
}

int zux_cli_YesOrNo(ZuxEnv *ptr_env, const char *prompt) {
    std::string a;
    if (!l_readAnswer(ptr_env, prompt, a)) return 0;
    return (a == "y" || a == "Y" || a == "yes" || a == "Yes" || a == "YES") ? 1 : 0;
}

int zux_cli_GetInputChar(ZuxEnv *ptr_env, const char *prompt) {
    std::string a;
    if (!l_readAnswer(ptr_env, prompt, a) || a.empty()) return -1;
    char *end = nullptr;
    long v = std::strtol(a.c_str(), &end, 10);
    // Negative numbers are refused, which keeps -1 free to mean no answer.
    if (*end != '\0' || v < 0 || v > 0x7FFFFFFF) return -1;
    return static_cast<int>(v);
}
