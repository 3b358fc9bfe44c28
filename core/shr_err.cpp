/*
 * Keeps, for each layer and module, the number of the function entered last, and builds result
 * codes from it. A function records itself with shrErrEnter; shrErrCode later reads that cell and
 * packs the number with a reason. A fixed table gives the text for a module and reason, both for
 * direct lookup and for registration with the management engine.
 */
#include "core/shr_err.h"

#include <atomic>

#include "engine/zux.h"

// Four-byte alignment is required because the words are accessed through std::atomic_ref.
alignas(4) uint32_t shr_err_fun_id[SHR_LAYERS * SHR_MODULES * SHR_CELL_BYTES / 4];
static_assert(sizeof(shr_err_fun_id) == 30240);

namespace {

// Cells are written and read by any thread without a lock; one whole word
// each way is enough (the number only serves diagnosis).
std::atomic_ref<uint32_t> cell(uint32_t layer, uint32_t module) {
    // Both indexes wrap, so a large layer or module shares a cell with a lower one instead of
    // leaving the array. Layer 2, module 0x0C gives byte 2 * 3780 + 12 * 60 = 8280, which is word
    // 2070.
    uint32_t byte = (layer % SHR_LAYERS) * SHR_MODULES * SHR_CELL_BYTES + (module % SHR_MODULES) * SHR_CELL_BYTES;
    return std::atomic_ref<uint32_t>(shr_err_fun_id[byte / 4]);
}

struct ErrText {
    uint32_t module;
    uint32_t reason;
    const char *text;
};

// Searched from the top, so the first of two entries with the same module and reason would win.
constexpr ErrText kTexts[] = {
    {SHR_MOD_TIME, 0x01, "Missing argument, or the time could not be set."},
    {SHR_MOD_TIME, 0x21, "Month must be 1-12."},
    {SHR_MOD_TIME, 0x22, "Day must be 1-31 and the date must exist."},
    {SHR_MOD_TIME, 0x23, "Year must be 2000-2037."},
    {SHR_MOD_TIME, 0x24, "Hour must be 0-23."},
    {SHR_MOD_TIME, 0x25, "Minute must be 0-59."},
    {SHR_MOD_TIME, 0x26, "Second must be 0-59."},
    {SHR_MOD_TIME, 0x2C, "No time received from the SNTP server."},
    {SHR_MOD_TIME, 0x33, "Daylight saving period must be longer than one day."},

    {SHR_MOD_SYS, 0x01, "Missing argument, or the setting was refused."},
    {SHR_MOD_SYS, 0x23, "Saving the running configuration failed."},
    {SHR_MOD_SYS, 0x26, "The factory reset could not be run."},
    {SHR_MOD_SYS, 0x27, "Reading the saved configuration failed."},
    {SHR_MOD_SYS, 0x2E, "No valid image was chosen."},
    {SHR_MOD_SYS, 0x31, "The TFTP server address is invalid."},
    {SHR_MOD_SYS, 0x34, "The file name is invalid."},
    {SHR_MOD_SYS, 0x35, "Text too long (at most 65 characters)."},
    {SHR_MOD_SYS, 0x36, "The file name is too long or empty."},
    {SHR_MOD_SYS, 0x3B, "Failed to encrypt the password."},
    {SHR_MOD_SYS, 0x3C, "The encrypted password is invalid."},
    {SHR_MOD_SYS, 0x3D, "The console line number must be 0."},
    {SHR_MOD_SYS, 0x3E, "The line number is out of range [0-15]."},
    {SHR_MOD_SYS, 0x3F, "The end line number is less than the start line number."},

    {SHR_MOD_USER, 1, "Missing argument, or the account setting was refused."},
    {SHR_MOD_USER, 36, "The user already exists."},
    {SHR_MOD_USER, 39, "The user table is full."},
    {SHR_MOD_USER, 54, "The old password is incorrect."},
    {SHR_MOD_USER, 56, "The user does not exist."},
    {SHR_MOD_USER, 59, "The only user cannot be deleted."},
    {SHR_MOD_USER, 61, "The only enabled admin cannot be deleted."},
    {SHR_MOD_USER, 62, "The only enabled admin cannot be disabled or lowered."},

    {SHR_MOD_DHCPC, 0x01, "Missing argument, or the DHCP client setting was refused."},

    {SHR_MOD_SSH, 0x01, "Missing argument, or the SSH setting was refused."},
    {SHR_MOD_SSH, 0x82, "The SSH key length is out of range."},
};

}  // namespace

void shrErrEnter(uint32_t layer, uint32_t module, uint32_t func) {
    cell(layer, module).store(func, std::memory_order_relaxed);
}

uint32_t shrErrFunc(uint32_t layer, uint32_t module) {
    return cell(layer, module).load(std::memory_order_relaxed) & 0xFF;
}

// The number comes from the cell, so a nested call or another thread entering the same layer and
// module in between changes it. With layer 2, module 0x0C, number 15 and reason 0x22 the code is
// 0xA0C00F22.
uint32_t shrErrCode(uint32_t layer, uint32_t module, uint32_t reason) {
    return shrErrMake(layer, module, shrErrFunc(layer, module), reason);
}

const char *shrErrText(uint32_t code) {
    for (const auto &t : kTexts)
        if (t.module == shrErrModule(code) && t.reason == shrErrReason(code)) return t.text;
    return nullptr;
}

// A refused text does not stop the others; the results are ORed, so zero means that each call
// returned zero.
int shrErrCliTextsRegister() {
    int rc = 0;
    for (const auto &t : kTexts)
        rc |= zux_cli_error_register_reason(static_cast<int>(t.module), static_cast<int>(t.reason), t.text);
    return rc;
}
