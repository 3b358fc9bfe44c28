// Process start-up: mode selection, registration with the engine as process
// 2 with the core's handlers, the fixed order of module inits, the two
// start-up flags.
#pragma once
#include <span>
#include <string>
#include <vector>

#include "engine/zux.h"

// One start-up step; run is null for a module that is not built yet.
struct CoreInitStep {
    const char *name;
    void (*run)();
};
struct CoreClearStep {
    const char *name;
    int (*run)();
};

std::span<const CoreInitStep> coreNormalModeSteps();
std::span<const CoreInitStep> coreCalibrationModeSteps();
std::span<const CoreClearStep> coreClearSteps();
// Every clear of the table, whatever the ones before it returned; their
// results or'ed.
int coreRunClearSteps(std::span<const CoreClearStep> steps);

// 1 for normal mode, 0 for calibration mode.
int coreSelectMode();
void do_zux_process_init();
int coreRegisterZuxFunctions();
[[noreturn]] void coreNormalModeInit();
[[noreturn]] void coreCalibrationModeInit();
// Interrupts 163 and 169 to the second CPU on multi-processor products, the
// daemon to the first.
void coreCpuPlacement();

int cli_get_config_load_finished();
int cli_get_system_init_finished();

int zux_is_system_init_finished(ZuxEnv *ptr_env, ZuxParams *ptr_args);
int zux_clear_running_config(ZuxEnv *ptr_env, ZuxParams *ptr_args);

namespace core_test {
// Runs the steps of the table from the one named first to the one named
// last, both included.
void runSteps(std::span<const CoreInitStep> steps, const char *first, const char *last);
void resetFlags();
}  // namespace core_test
