// Running-configuration builder and producer registry.
#include "core/cli_core.h"

#include <cstdio>
#include <cstring>

#include "pal/product.h"
#include "wlan/radioId.h"

namespace {

// A fixed pool; the list from g_head links the used slots by rising priority. Both are guarded by
// the build mutex.
RunningConfigProducer g_slots[kRunningConfigSlots];
RunningConfigProducer *g_head = nullptr;

// Undoes the negation that registration stores in key.
int l_priority(const RunningConfigProducer *p) { return -p->key; }

// Engine block with the pass's parameters; the radio pass adds "radioIndex".
void l_runPass(ConfigEnv *env, int configType, int unit, ConfigOutputFn out, int &last, int hashWhen) {
    // Runs the producers in list order, each with a fresh parameter block. last keeps the final
    // result, or its old value when the list is empty.
    for (RunningConfigProducer *p = g_head; p; p = p->next) {
        ZuxParamsHolder block;
        zux_param_set_int(block, "config_type", configType);
        zux_param_set_int(block, "unit", unit);
        last = zux_execute(env, 0, p->process, p->name, block);
        // hashWhen 0 closes with "#" after any result that is not negative, 1 only after a result
        // of exactly 1, and -1 never. A result of 0 thus gets a "#" in the first pass but not in
        // the second.
        if ((hashWhen == 0 && last >= 0) || (hashWhen == 1 && last == 1)) ucOutSecondCommand(env, "#", out);
    }
}

// fn and line are the caller's, so the message points at the function that got the null.
bool l_argsOk(const char *fn, int line, const ConfigEnv *env, const char *text) {
    if (!env) std::printf("%s:%d pEnv ailed.\r\n", fn, line);
    else if (!text) std::printf("%s:%d str ailed.\r\n", fn, line);
    return env && text;
}

}  // namespace

void ucModuleOutputBuf(ConfigEnv *env, const char *text) {
    if (!l_argsOk(__func__, __LINE__, env, text)) return;
    // pWrite is null in a zero-filled env until ucPreGetConfig sets it.
    if (!env->pWrite) {
        std::printf("%s:%d pEnv->pConfigData ailed.\r\n", __func__, __LINE__);
        return;
    }
    // After one append that did not fit, shorter ones are dropped too, so the text has no gap in
    // the middle.
    if (env->truncated) return;
    const size_t n = std::strlen(text);
    // One byte is kept for the NUL, which is copied along each time and overwritten by the next
    // append. The buffer is thus a valid string after every call.
    if (size_t(env->length) + n <= kConfigBufSize - 1) {
        std::memcpy(env->pWrite, text, n + 1);
        env->pWrite += n;
        env->length += int32_t(n);
        return;
    }
    env->truncated = 1;
    std::printf("Warning!! Current config size exceed limit and may be truncated.\r\nIt's not able to save config.\r\n");
}

void ucModuleOutput(ConfigEnv *env, const char *text) {
    if (!l_argsOk(__func__, __LINE__, env, text)) return;
    // Holds this line back, cut to 199 characters. Setting pending to 2 clears bit 0, so the next
    // line is written and releases this one first. A held line with no successor is never written.
    if (env->pending & 1) {
        std::snprintf(env->heldLine, sizeof env->heldLine, "%s", text);
        env->pending = 2;
        return;
    }
    if (env->pending & 2) {
        // The held line goes out without the indent, whatever indent says now.
        ucModuleOutputBuf(env, env->heldLine);
        ucModuleOutputBuf(env, "\r\n");
        env->pending = 0;
    }
    if (env->indent) ucModuleOutputBuf(env, "  ");
    ucModuleOutputBuf(env, text);
    ucModuleOutputBuf(env, "\r\n");
}

// Resets only the position and the length. A truncated flag left from an earlier build blocks the
// heading and gives -1, so the env must come zero-filled.
int ucPreGetConfig(ConfigEnv *env) {
    if (!env || !env->pConfigData) return -1;
    env->pWrite = env->pConfigData;
    env->length = 0;
    const char *model = getDevModleName();
    std::string line = std::string("!") + (model ? model : "") + "\r\n";
    ucModuleOutputBuf(env, line.c_str());
    return env->truncated ? -1 : 0;
}

void ucEnterSecondCommand(ConfigEnv *env, const char *line, ConfigOutputFn out) {
    // The heading goes out before indent is set, so it stands at the margin while the lines after
    // it are indented.
    out(env, line);
    if (env) env->indent = 1;
}

void ucOutSecondCommand(ConfigEnv *env, const char *line, ConfigOutputFn out) {
    // Cleared first, so that the closing line stands at the margin.
    if (env) env->indent = 0;
    out(env, line);
}

void ucEnterFirstCommand(ConfigEnv *env) {
    if (env) env->indent = 0;
}

int cli_running_config_register(int process, int mod_id, const char *name, int priority) {
    // A name too long is refused, not cut, because zux_execute later finds the producer by it.
    if (!name || std::strlen(name) > kProducerNameMax) return -1;
    CliCoreLock lock(cliCoreBuildMutex());
    if (!lock.ok()) return -1;  // calibration mode: no registry
    // One producer per name: a second would print its lines twice.
    for (const auto &s : g_slots)
        if (s.inUse && std::strcmp(s.name, name) == 0) return -1;
    RunningConfigProducer *slot = nullptr;
    for (auto &s : g_slots)
        if (!s.inUse) {
            slot = &s;
            break;
        }
    if (!slot) {
        std::printf("[%s:%d]Not enough memory!\n", __func__, __LINE__);
        return -1;
    }
    slot->mod_id = mod_id;
    slot->key = -priority;
    slot->process = process;
    slot->next = nullptr;
    std::snprintf(slot->name, sizeof slot->name, "%s", name);
    slot->inUse = 1;

    // A new producer goes before those of equal priority: with 10 and 20 listed, another 20 lands
    // between them. The head is a case of its own since it has no predecessor to relink.
    if (!g_head || l_priority(g_head) >= priority) {
        slot->next = g_head;
        g_head = slot;
        return 0;
    }
    RunningConfigProducer *at = g_head;
    while (at->next && l_priority(at->next) < priority) at = at->next;
    slot->next = at->next;
    at->next = slot;
    return 0;
}

int zux_cli_running_config_register(ZuxEnv *ptr_env, ZuxParams *ptr_args) {
    int32_t process = 0, modId = 0, priority = 0;
    void *name = nullptr;
    uint16_t nameLength = 0;
    // The first parameter that cannot be read stops the chain, and its code is returned.
    int rc = zux_param_get_int(ptr_args, "process", &process);
    if (rc == 0) rc = zux_param_get_int(ptr_args, "mod_id", &modId);
    if (rc == 0) rc = zux_param_get_int(ptr_args, "priority", &priority);
    if (rc == 0) rc = zux_param_get_ptr(ptr_args, "func_name", &name, &nameLength);
    if (rc != 0) {
        std::printf("[%s] zux_cli_running_config_register failed!\n", "zux_cli_running_config_register");
        return rc;
    }
    // The value is the sender's text; never read past what it holds.
    const char *text = static_cast<const char *>(name);
    const std::string copy(text, text ? strnlen(text, nameLength) : 0);
    cli_running_config_register(process, modId, text ? copy.c_str() : nullptr, priority);
    return 0;
}

void cli_dump_running_config_register() {
    CliCoreLock lock(cliCoreBuildMutex());
    // Prints the stored key, so priority 10 shows as -10.
    for (RunningConfigProducer *p = g_head; p; p = p->next) std::printf("%d %s\r\n", p->key, p->name);
}

int cli_build_running_config(ConfigEnv *env, int unit, ConfigOutputFn out) {
    if (!env) return -1;
    // The engine holds env from before the first producer runs until the last has finished; the
    // memory stays the caller's.
    zux_add_conn_env(0, env);
    ucOutSecondCommand(env, "#", out);

    // Returned at the end: the result of the last producer run, or 0 when none is registered.
    int last = 0;
    l_runPass(env, 0, unit, out, last, 0);
    l_runPass(env, 1, unit, out, last, 1);

    // All producers run once per radio inside one block, with indent on, and their results do not
    // affect the single "#" that closes it.
    for (int i = 0; i < getRadioNum(); ++i) {
        char head[40];
        std::snprintf(head, sizeof head, "interface dot11radio %s", RadioIdText(ucRadioIndexToId(i)).text);
        ucEnterSecondCommand(env, head, out);
        for (RunningConfigProducer *p = g_head; p; p = p->next) {
            ZuxParamsHolder block;
            zux_param_set_int(block, "config_type", 6);
            zux_param_set_int(block, "unit", unit);
            zux_param_set_int(block, "radioIndex", i);
            last = zux_execute(env, 0, p->process, p->name, block);
        }
        ucOutSecondCommand(env, "#", out);
    }

    // With -1 no producer here is followed by "#"; "end" comes right after their lines.
    l_runPass(env, 7, unit, out, last, -1);
    ucOutSecondCommand(env, "end", out);
    zux_delete_conn_env(0, env);
    return last;
}

namespace cli_core_test {
void resetRegistry() {
    CliCoreLock lock(cliCoreBuildMutex());
    // Slots and head are cleared under one lock, so no build can follow a link into an emptied
    // slot.
    for (auto &s : g_slots) s = RunningConfigProducer{};
    g_head = nullptr;
}

std::string registryOrder() {
    CliCoreLock lock(cliCoreBuildMutex());
    std::string s;
    for (RunningConfigProducer *p = g_head; p; p = p->next) {
        if (!s.empty()) s += ' ';
        s += p->name;
    }
    return s;
}
}  // namespace cli_core_test
