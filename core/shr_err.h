// Result codes: failure flag (bit 31), layer (28-30), module (20-27),
// function number (8-15) and reason (0-7). A code is a success exactly when
// its reason is 0; a plain -1 is a failure (reason 0xFF).
#pragma once
#include <cstdint>

enum : uint32_t {
    SHR_LAYER_APPLY = 2,
    SHR_LAYER_STORE = 3,
    SHR_LAYER_CLI = 4,
};

enum : uint32_t {
    SHR_MOD_USER = 0x09,
    SHR_MOD_TIME = 0x0C,
    SHR_MOD_DHCPC = 0x11,
    SHR_MOD_SYS = 0x13,
    SHR_MOD_SSH = 0x22,
};

// The process-wide function-number cells: 8 layers of 63 cells of 60 bytes;
// the cell of (layer, module) starts at byte layer * 3780 + module * 60 and
// its first word holds the function of that cell entered last.
inline constexpr uint32_t SHR_LAYERS = 8;
inline constexpr uint32_t SHR_MODULES = 63;
inline constexpr uint32_t SHR_CELL_BYTES = 60;
extern "C" uint32_t shr_err_fun_id[SHR_LAYERS * SHR_MODULES * SHR_CELL_BYTES / 4];

constexpr uint32_t shrErrMake(uint32_t layer, uint32_t module, uint32_t func, uint32_t reason) {
    reason &= 0xFF;
    return (reason ? 0x80000000u : 0u) | (layer & 7) << 28 | (module & 0xFF) << 20 | (func & 0xFF) << 8 | reason;
}
constexpr uint32_t shrErrReason(uint32_t code) { return code & 0xFF; }
constexpr uint32_t shrErrFuncOf(uint32_t code) { return code >> 8 & 0xFF; }
constexpr uint32_t shrErrModule(uint32_t code) { return code >> 20 & 0xFF; }
constexpr uint32_t shrErrLayer(uint32_t code) { return code >> 28 & 7; }
constexpr bool shrErrOk(uint32_t code) { return shrErrReason(code) == 0; }
constexpr bool shrErrFailed(uint32_t code) { return !shrErrOk(code); }

// On entry to a function: its number into its cell.
void shrErrEnter(uint32_t layer, uint32_t module, uint32_t func);
// The number last entered in the cell.
uint32_t shrErrFunc(uint32_t layer, uint32_t module);
// The code of (layer, module) with the cell's number and the reason.
uint32_t shrErrCode(uint32_t layer, uint32_t module, uint32_t reason);
// A callee's failure passed on with the caller's layer and module.
inline uint32_t shrErrPass(uint32_t layer, uint32_t module, uint32_t calleeCode) {
    return shrErrCode(layer, module, shrErrReason(calleeCode));
}

// Text zux_cli_error prints for a failing code of the core's modules (by
// module and reason), or null.
const char *shrErrText(uint32_t code);
// Registers the texts with the management engine's error printer (start-up).
int shrErrCliTextsRegister();
