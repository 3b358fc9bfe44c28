// Firmware image checks: an upgrade file's size, signature, digest, the new
// partition layout it carries, the product it is for and its version. A
// good check leaves the file's bytes, held in the daemon, and the new
// partition table for the upgrade.
#pragma once
#include <cstdint>

#include "platform/nmPartition.h"

enum FirmCheckCode : int32_t {
    FIRM_CHECK_OK = 0,
    FIRM_CHECK_BAD_FILE = 50001,
    FIRM_CHECK_SAME_VERSION = 50002,
    FIRM_CHECK_NOT_SUPPORTED = 50003,
    FIRM_CHECK_BUSY = 50004,  // another check or upgrade holds the module
    FIRM_CHECK_FILE_ERROR = -1,
};

struct FirmCheckResult {
    int32_t errCode;
    char softVer[64];
};

constexpr uint32_t kFirmSignedMin = 6164;       // header, filler and a 2048-byte fwup text
constexpr uint32_t kFirmSignedMax = 16783380;   // 16 MiB more
constexpr uint32_t kFirmSignatureLength = 128;
constexpr uint32_t kFirmFileMax = kFirmSignedMax + kFirmSignatureLength;
constexpr uint32_t kFwupAreaOffset = 4116;
constexpr uint32_t kFwupTextLength = 2048;
constexpr uint32_t kInstalledVersionOffset = 0x146008;

void swCheckFirm(FirmCheckResult *result);
int nm_buildUpgradeStruct(const uint8_t *area, uint32_t length);
int nm_getDataFromFwupFile(upgradeInfo *table, const char *fwupText, const uint8_t *area, uint32_t length);
int nm_getDataFromNvram(upgradeInfo *next, const upgradeInfo *current);
int nm_checkUpdateContent(upgradeInfo *table, const uint8_t *area, uint32_t length, int32_t *code);
int nm_checkSupportList(const uint8_t *data, uint32_t length);
int nm_needRegionCheck();
void swCheckFirmCleanup();
int swStateTake();
// The 16-byte image-check value, from the product file (fwup_md5_key).
const uint8_t *nm_getFwupMd5Key();
// Frees what a check or upgrade left: the moved partitions' copies, the new
// table and the progress counters.
void nm_clearUpgradeState();
// 1 after a successful upgrade, 0 after a failed one and at each build.
int nm_upgradeFinished();
void nm_setUpgradeFinished(int finished);
// The version words of the checked image (soft-version content).
const uint8_t *nm_newSoftVersion();

namespace nmFirmCheck_test {
// Where the upload is read from ("/tmp/httpUploadFile.bin" on the device).
void setUploadPath(const char *path);
}  // namespace nmFirmCheck_test
const char *nm_uploadPath();
