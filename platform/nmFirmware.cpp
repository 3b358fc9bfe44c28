/*
 * Carries a checked upgrade image into the flash and tells a poller how far the write has got. The
 * check leaves the new partition table in g_nvrammngr.next; swUpgradeThread has its data written,
 * makes the layout current and then drops what the check left. block_Upgrade instead fetches an
 * image by TFTP and writes a single partition of it. The writers advance the byte counters in
 * g_nvrammngr, and nm_upgradeProgress derives its figures from them. Both paths call
 * swCheckFirmCleanup after writing and reboot when the write succeeded.
 */
#include "platform/nmFirmware.h"

#include <arpa/inet.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <thread>

#include "core/logCodes.h"
#include "device/runner.h"
#include "engine/zux.h"
#include "pal/clock.h"
#include "pal/product.h"
#include "platform/flashDev.h"
#include "platform/nmFirmCheck.h"
#include "platform/nmProductInfo.h"
#include "platform/swLed.h"
#include "platform/swSysReset.h"

namespace {

#define NM_ERROR(fmt, ...) std::printf("[NM_Error](%s) %05d: " fmt, __func__, __LINE__, ##__VA_ARGS__)

// Held throughout swUpgradeThread, so upgrades started there run one after another.
std::mutex g_upgradeMutex;

// Guards g_progress and g_progressStarted, which carry state over from one poll to the next.
std::mutex g_progressLock;
UpgradeProgress g_progress{};
bool g_progressStarted = false;

// The limit of 63 characters leaves room for the NUL in block_Upgrade's fileName[64]. A slash
// passes, so fw/image.bin is accepted; an empty or null name, a space or a quote is refused.
bool isTftpName(const char *name) {
    const size_t n = name ? std::strlen(name) : 0;
    if (n < 1 || n > 63) return false;
    for (size_t i = 0; i < n; ++i) {
        const char c = name[i];
        const bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' ||
                        c == '-' || c == '_' || c == '/';
        if (!ok) return false;
    }
    return true;
}

bool isDotted(const char *text) {
    struct in_addr a {};
    return text && std::strlen(text) <= 15 && inet_pton(AF_INET, text, &a) == 1;
}

}  // namespace

// Makes two passes over the table's NM_PTN_MAX entries: the first checks and adds up, the second
// writes. Types 1 and 2 carry data to write; a used entry still at 0 becomes 3, which the second
// pass skips. A write error ends the call, with the partitions before it already written.
int nm_updateDataToNvram(upgradeInfo *table) {
    // Everything is validated before the first write.
    uint64_t total = 0;
    for (int i = 0; i < NM_PTN_MAX; ++i) {
        upgradeInfo &e = table[i];
        // Unused entries are checked too, so the whole table must be initialised, not just its
        // used rows.
        if (e.dataType < 0 || e.dataType > 3) {
            NM_ERROR("invalid upgradeInfo dataType found.\r\n");
            return -1;
        }
        if (e.usedFlag != 1) continue;
        if (e.dataType == 0) e.dataType = 3;
        if ((e.dataType == 1 || e.dataType == 2) && (!e.start || e.len > e.size)) {
            NM_ERROR("no enough space in this partition.\r\n");
            return -1;
        }
        total += e.len;
    }
    g_nvrammngr.totalBytes = static_cast<uint32_t>(total);
    g_nvrammngr.writtenBytes = 0;
    // Shared by all the partitions, so the rows of marks run on from one to the next.
    NmProgress progress;
    for (int i = 0; i < NM_PTN_MAX; ++i) {
        const upgradeInfo &e = table[i];
        if (e.usedFlag != 1 || (e.dataType != 1 && e.dataType != 2)) continue;
        const uint32_t flag = std::strcmp(e.name, "partition-table") == 0 ? 1 : 0;
        // Up to 64 KiB goes out as one write; 0x10001 bytes at an aligned base become fragments of
        // 0x10000 and 1. nm_lib_writeFragments advances writtenBytes itself, so the count is added
        // here for the short case alone.
        if (e.len <= 0x10000) {
            if (write_to_configflash(e.base, e.len, const_cast<uint8_t *>(e.start), flag) != 0) {
                NM_ERROR("WRITE TO NVRAM FAILED!!!!!!!!.\r\n");
                return -1;
            }
            g_nvrammngr.writtenBytes += e.len;
            progress.mark();
        } else if (nm_lib_writeFragments(e.base, e.start, e.len, i, progress, flag) != 0) {
            return -1;
        }
    }
    std::printf("\r\nDone.\r\n");
    return 0;
}

int nm_upgradeFwupFile() {
    // Cleared first, so a poll before the byte total is set can't report an earlier success.
    nm_setUpgradeFinished(0);
    int rc = nm_updateDataToNvram(g_nvrammngr.next);
    if (rc != 0)
        NM_ERROR("updateDataToNvram failed.\r\n");
    else
        nm_setCurPtnTable(g_nvrammngr.next, g_nvrammngr.current);
    nm_clearUpgradeState();
    // Set after the counters are cleared, because nm_upgradeProgress looks at this flag when
    // totalBytes is 0.
    nm_setUpgradeFinished(rc == 0 ? 1 : 0);
    return rc == 0 ? 0 : -1;
}

int swUpgradeThread(int32_t checkResult) {
    std::lock_guard<std::mutex> lock(g_upgradeMutex);
    // A failed check has cleaned up already; a refused one owns nothing.
    if (checkResult != 0) return checkResult;
    setCpuAffinity(0);
    ledGreenSet(0);
    ledYellowFlash();
    int rc = nm_upgradeFwupFile();
    logEvent<LOG_FW_UPDATED_DATA_FLASH_RETURN>(rc);
    ledYellowSet(0);
    ledGreenSet(1);
    // Waits until the write is over, since the table's start pointers refer to bytes the check
    // holds.
    swCheckFirmCleanup();
    plat_sleep(2);
    if (rc == 0) zux_velacs_rebootSys(nullptr, nullptr);
    return rc;
}

int swUpgradeThreadStart(int32_t checkResult) {
    try {
        std::thread([checkResult] { swUpgradeThread(checkResult); }).detach();
    } catch (...) {
        // std::thread throws when it can't start a thread. swUpgradeThread's own cleanup would
        // then never run, so a good check is cleaned up here.
        if (checkResult == 0) swCheckFirmCleanup();
        return -1;
    }
    return 0;
}

int nm_tftpGetFile(const char *server, const char *fileName) {
    if (!isDotted(server) || !isTftpName(fileName)) return -1;
    std::printf("start to update file,please wait ");
    std::printf("cmdline: tftp -g -l %s -r %s %s\r\n", nm_uploadPath(), fileName, server);
    // An argument vector, not a shell line: the name is one argument.
    int rc = dev_run_argv({"tftp", "-g", "-l", nm_uploadPath(), "-r", fileName, server});
    std::printf("update file finish ,result:%d\n", rc);
    return rc == 0 ? 0 : -1;
}

void nm_tftpFetchAndCheck(const char *server, const char *fileName, FirmCheckResult *r) {
    // A failed transfer checks nothing: no older upload stands in for it.
    if (nm_tftpGetFile(server, fileName) != 0) {
        unlink(nm_uploadPath());
        std::memset(r, 0, sizeof *r);
        r->errCode = FIRM_CHECK_FILE_ERROR;
        return;
    }
    swCheckFirm(r);
}

// The data comes from the new table, but nm_api_writePtnToNvram looks the address up by name in
// the current one, which is why the index is reloaded first. The layout itself doesn't change.
int block_Upgrade(const char *partition, ZuxParams *args) {
    nm_lib_loadPtnIndex();
    char ip[16] = "", fileName[64] = "";
    zux_param_get_str(args, "ip", ip);
    zux_param_get_str(args, "filename", fileName);
    FirmCheckResult r;
    nm_tftpFetchAndCheck(ip, fileName, &r);
    if (r.errCode != 0) return r.errCode;
    const upgradeInfo *e = nm_lib_ptnNameToEntry(g_nvrammngr.next, partition);
    // A checked file that carries nothing for the partition writes nothing.
    if (!e || e->dataType != 1 || !e->start) {
        nm_clearUpgradeState();
        swCheckFirmCleanup();
        return FIRM_CHECK_BAD_FILE;
    }
    std::printf("start to write file to flash,block:%s\n", partition);
    setCpuAffinity(0);
    ledGreenSet(0);
    ledYellowFlash();
    // e points into g_nvrammngr.next, so the table must outlive this call.
    int rc = nm_api_writePtnToNvram(partition, e->start, e->len);
    ledYellowSet(0);
    ledGreenSet(1);
    std::printf(" write file ,ret=%d\n", rc);
    nm_clearUpgradeState();
    swCheckFirmCleanup();
    if (rc == 0) zux_velacs_rebootSys(nullptr, nullptr);
    return rc;
}

// With wait set, returns the raw wait status: a command that exits with 1 gives 256. Without it, 0
// means just that the fork succeeded. The command gets an empty environment and can't rely on the
// daemon's variables.
int qnSystemEx(const char *command, int echo, int wait) {
    if (!command) {
        std::printf("qnSystemEx(): excute null command !\r\n");
        return -1;
    }
    pid_t pid = fork();
    if (pid < 0) {
        std::printf("qnSystemEx(): create new process error !\r\n");
        return -1;
    }
    if (pid == 0) {
        if (echo) std::printf("cmdline: %s\r\n", command);
        // execve discards unflushed stdio buffers, and the echoed line with them.
        std::fflush(stdout);
        char *const argv[] = {const_cast<char *>("sh"), const_cast<char *>("-c"), const_cast<char *>(command), nullptr};
        char *const envp[] = {nullptr};
        execve("/bin/sh", argv, envp);
        // Reached when execve fails. _exit skips the exit handlers and buffers inherited from the
        // parent.
        _exit(127);
    }
    if (!wait) return 0;
    int status = 0;
    while (waitpid(pid, &status, 0) < 0) {
        if (errno != EINTR) return -1;
    }
    return status;
}

UpgradeProgress nm_upgradeProgress() {
    std::lock_guard<std::mutex> g(g_progressLock);
    if (!g_progressStarted) {
        g_progress = UpgradeProgress{};
        g_progressStarted = true;
    }
    const uint32_t total = g_nvrammngr.totalBytes.load(), written = g_nvrammngr.writtenBytes.load();
    if (total != 0) {
        // Multiplied in 64 bits, as 32 would overflow from 42949673 bytes on. 1000000 of 3000000
        // bytes gives 33.
        g_progress.percent = static_cast<int32_t>(static_cast<uint64_t>(written) * 100 / total);
    } else if (nm_upgradeFinished() == 1) {
        g_progress.percent = 100;
        g_progress.cur_state = 6;
        // Reported once: the next poll starts from zero again.
        nm_setUpgradeFinished(0);
        g_progressStarted = false;
    } else {
        g_progress.cur_state = 5;
    }
    g_progress.total_num = static_cast<int32_t>(total);
    g_progress.succ_num = static_cast<int32_t>(written);
    return g_progress;
}

int nm_init() {
    // Must come first: nm_restoreRegion finds its partitions by name in the table loaded here.
    nm_api_init();
    firmwareCtlRegister();
    firmwareWebRegister();
    firmwareCliRegister();
    nm_restoreRegion();
    return 0;
}
