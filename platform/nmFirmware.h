// Product data and firmware module: its start-up step, and the upgrade that
// writes a checked image into the flash.
#pragma once
#include <cstdint>

#include "platform/nmFirmCheck.h"
#include "platform/nmPartition.h"

struct ZuxEnv;
struct ZuxParams;

// The web page's view of an upgrade.
struct UpgradeProgress {
    int32_t cur_state;
    int32_t percent;
    int32_t is_vacupg;
    int32_t total_num;
    int32_t succ_num;
};

int nm_init();
// Writes the image that the check with this result left; the result of the
// upgrade (the check's own code when it failed). Reboots after a good write.
int swUpgradeThread(int32_t checkResult);
// Starts swUpgradeThread detached with the check's own result.
int swUpgradeThreadStart(int32_t checkResult);
int nm_upgradeFwupFile();
int nm_updateDataToNvram(upgradeInfo *table);
// Fetches a file by TFTP into the upload file; 0, or -1 for a refused name
// or server or a failed transfer.
int nm_tftpGetFile(const char *server, const char *fileName);
// The image fetched by TFTP and checked; a failed transfer is the check's
// FIRM_CHECK_FILE_ERROR. A good check holds the module, as swCheckFirm does.
void nm_tftpFetchAndCheck(const char *server, const char *fileName, FirmCheckResult *result);
int block_Upgrade(const char *partition, ZuxParams *args);
int qnSystemEx(const char *command, int echo, int wait);
// The progress reply's numbers, as zux_HttpProgressGet computes them.
UpgradeProgress nm_upgradeProgress();

// Front-end registrations (firmwareWeb.cpp, firmwareCtl.cpp, firmwareCli.cpp).
int firmwareWebRegister();
int firmwareCtlRegister();
int firmwareCliRegister();
