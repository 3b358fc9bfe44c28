// Running configuration: the output environment of one build, the producer
// registry, the build itself, and the saved configuration file with its
// boot replay through the CLI server.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>

#include "engine/zux.h"
#include "core/palLock.h"
#include "pal/pal.h"

constexpr size_t kConfigBufSize = 1572864;  // text and its terminating NUL
constexpr int kRunningConfigSlots = 64;
constexpr size_t kProducerNameMax = 63;
constexpr int kCoreProcess = 2;       // this daemon in the engine
constexpr int kCliServerProcess = 3;  // the CLI server

// State of one build; zero-filled by its owner before use. To save a given
// text a caller fills only length and pConfigData.
struct ConfigEnv {
    uint32_t indent;       // 1 while a per-radio block is open
    int32_t length;        // bytes written, without the NUL
    uint32_t pending;      // bit 0: hold the next line back; bit 1: a line is held
    uint32_t truncated;    // 1 once an append did not fit
    char *pConfigData;     // kConfigBufSize bytes, the caller's
    char *pWrite;          // pConfigData + length
    char heldLine[200];
};
static_assert(offsetof(ConfigEnv, indent) == 0 && offsetof(ConfigEnv, length) == 4 &&
              offsetof(ConfigEnv, pending) == 8 && offsetof(ConfigEnv, truncated) == 12);

struct RunningConfigProducer {
    RunningConfigProducer *next;
    int32_t key;      // -priority
    int32_t mod_id;   // stored only
    int32_t process;
    uint32_t inUse;
    char name[kProducerNameMax + 1];
};

using ConfigOutputFn = void (*)(ConfigEnv *env, const char *text);

int ucPreGetConfig(ConfigEnv *env);
void ucModuleOutput(ConfigEnv *env, const char *text);
void ucModuleOutputBuf(ConfigEnv *env, const char *text);
void ucEnterSecondCommand(ConfigEnv *env, const char *line, ConfigOutputFn out);
void ucOutSecondCommand(ConfigEnv *env, const char *line, ConfigOutputFn out);
void ucEnterFirstCommand(ConfigEnv *env);

int cli_running_config_register(int process, int mod_id, const char *name, int priority);
int zux_cli_running_config_register(ZuxEnv *ptr_env, ZuxParams *ptr_args);
void cli_dump_running_config_register();
// The caller holds the build mutex and has called ucPreGetConfig.
int cli_build_running_config(ConfigEnv *env, int unit, ConfigOutputFn out);

// Configuration file and replay.
struct ConfigLineCursor {
    char *pos;  // next unread byte
    char *end;  // past the last byte
};

int cli_core_init();
void cli_core_mutex_init();
int ucWriteFileIfChanged(const char *path, const char *text, size_t length);
int ucSave(ConfigEnv *env);
// A copy of the saved file, freed with pal_free; null when unreadable.
char *ucGetConfig(int *size);
char *ucConfigGetNextLine(ConfigLineCursor *cursor);
void ucRestoreSpecialDefaultConfig();
void ucLoadStartupConfig();
int cli_save_running_config(ZuxEnv *ptr_env, ZuxParams *ptr_args);
int ucSaveRunningConfig();
int cli_show_running_config(ZuxEnv *ptr_env, ZuxParams *ptr_args);

// The two "cfg mutex" mutexes (0 before cli_core_init and in calibration
// mode); CliCoreLock holds one, ok() false when there was none to take.
PalMutex cliCoreBuildMutex();
PalMutex cliCoreSaveMutex();
using CliCoreLock = PalLock;

// Absolute paths of the saved configuration; tests move them under a root.
namespace cli_core_path {
std::string config();        // /mnt/rwfs/data/conf/config.qn
std::string showTemp();      // /tmp/conf/cfg_mem.tmp
std::string marker();        // /mnt/rwfs/cs_cfg_version
std::string spainDefault();  // /mnt/quolnet/data/spain_config.default
std::string spainBackup();   // /mnt/rwfs/data/conf/spain_config.backup
}  // namespace cli_core_path

namespace cli_core_test {
// Prefixes every path above; "" (the start) is the device's own layout.
void setPathRoot(const std::string &root);
// Forgets every producer (slots are otherwise never freed).
void resetRegistry();
// Destroys both "cfg mutex" mutexes, as in calibration mode.
void dropMutexes();
// Producer names in list order.
std::string registryOrder();
}  // namespace cli_core_test
