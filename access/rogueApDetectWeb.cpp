/*
 * Answers the web pages of the rogue AP detection: status, scan, both tables, changes to the
 * trusted list, and its import and export as a file. Most handlers call a swRogueApDetect function
 * and wrap its result in the JSON head from l_head. An import spans several requests: fileOp
 * stores the mode, import saves the upload and applies it in that mode, and importState reports
 * how it went. Those requests share g_importMode and g_lastImport, which are atomic and keep their
 * values between requests.
 */
#include <cjson/cJSON.h>
#include <stdlib.h>
#include <unistd.h>

#include <sys/stat.h>

#include <atomic>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>

#include "access/rogueApDetectFront.h"
#include "access/swRogueApDetect.h"
#include "core/cmdRow.h"
#include "core/jsonPrint.h"

namespace {

CmdTable l_cmds;

// The largest upload the import takes: a full list with room for CR LF ends.
constexpr long kImportLimit = 8192;

// Mode 1 applies until a fileOp request sets another; a mode once set also holds for later
// imports.
std::atomic<int> g_importMode{1};
// Result of the latest import, refused uploads included; 0 before the first one.
std::atomic<int> g_lastImport{0};

using Json = JsonOwner;

Json l_head(bool withError, int error, bool success) {
    Json root(cJSON_CreateObject());
    // "error" is optional because the scanState and fileOp replies go without it.
    if (withError) cJSON_AddNumberToObject(root.get(), "error", error);
    cJSON_AddBoolToObject(root.get(), "success", success);
    // "timeout" is the text "false", while "success" is a real boolean; a page that reads them has
    // to tell the two apart.
    cJSON_AddStringToObject(root.get(), "timeout", "false");
    return root;
}

void l_send(ZuxEnv *env, const Json &root) { httpJsonPrint(env, root.get()); }

void l_status(ZuxEnv *env, int rc, int32_t value) {
    Json root = l_head(true, rc, rc == 0);
    cJSON *data = cJSON_AddObjectToObject(root.get(), "data");
    // Only 1 reads as "on", so a refused value such as 7 comes back as "off", with "success"
    // false.
    cJSON_AddStringToObject(data, "ra_status", value == 1 ? "on" : "off");
    l_send(env, root);
}

void l_refresh(ZuxEnv *env, bool withError, int error, int rc, bool refresh) {
    Json root = l_head(withError, error, rc == 0);
    cJSON *data = cJSON_AddObjectToObject(root.get(), "data");
    cJSON_AddBoolToObject(data, "refresh", refresh);
    l_send(env, root);
}

// Folds any failure code into -1, so the page sees just 0 or -1.
void l_result(ZuxEnv *env, int rc) { l_send(env, l_head(true, rc == 0 ? 0 : -1, rc == 0)); }

}  // namespace

int zux_Http_RAD_getStatus(ZuxEnv *env, ZuxParams *) {
    l_status(env, 0, swRogueApDetect_getStatus());
    return 0;
}
ZUX_HANDLER_DOC(l_cmds, zux_Http_RAD_getStatus, "", "0");

int zux_Http_RAD_setStatus(ZuxEnv *env, ZuxParams *args) {
    int32_t v = -1;
    zux_param_get_int(args, "status", &v);
    // Stays -1 for a refused or missing status. The reply then carries the failure, while the
    // return value is the same as on success.
    int rc = -1;
    // Only off and on.
    if (v == 0 || v == 1) {
        rc = swRogueApDetect_setStatus(v);
        if (rc != 0) std::printf("[%s:%d]save config to flash failed.\r\n", __func__, __LINE__);
    }
    l_status(env, rc, v);
    return ZUX_HTTP_REPLY_DONE;
}
ZUX_HANDLER_DOC(l_cmds, zux_Http_RAD_setStatus, "status:int", "17893 (the reply says a status other than 0 or 1 or a failed save)");

int zux_Http_RAD_scan(ZuxEnv *env, ZuxParams *) {
    const int rc = swRogueApDetect_VACScan();
    if (rc != 0) std::printf("[%s:%d]swRogueApDetect_VACScan() failed.\r\n", __func__, __LINE__);
    // "error" is 0 here in either case; a failed scan shows in "success" and in the return code.
    Json root = l_head(true, 0, rc == 0);
    cJSON *data = cJSON_AddObjectToObject(root.get(), "data");
    cJSON_AddNumberToObject(data, "scanTime", 15);
    l_send(env, root);
    return rc;
}
ZUX_HANDLER_DOC(l_cmds, zux_Http_RAD_scan, "", "0");

int zux_Http_RAD_scanState(ZuxEnv *env, ZuxParams *) {
    int32_t state = 0;
    const int rc = swRogueApDetect_getScanState(&state);
    if (rc != 0) std::printf("[%s:%d]Get scan state failed.\r\n", __func__, __LINE__);
    // "refresh" turns true at state 2 alone; any other state gives false.
    l_refresh(env, false, 0, rc, state == 2);
    return rc;
}
ZUX_HANDLER_DOC(l_cmds, zux_Http_RAD_scanState, "", "0; -1 no scan state");

int zux_Http_RAD_getRATable(ZuxEnv *env, ZuxParams *) {
    std::unique_ptr<RogueApCache> t(new RogueApCache{});
    int rc = 0;
    // With detection off rc stays 0 and t is empty, so the page gets a successful reply without
    // rows.
    if (swRogueApDetect_getStatus() != 0) {
        rc = swRogueApDetect_getRATable(t.get());
        if (rc != 0) std::printf("[%s:%d]swRogueApDetect_getRATable() failed.\r\n", __func__, __LINE__);
    }
    Json root = l_head(true, rc, rc == 0);
    cJSON *data = cJSON_AddArrayToObject(root.get(), "data");
    if (rc == 0 && !rogueApAddRaRows(data, *t, false)) return rc;
    l_send(env, root);
    return rc;
}
ZUX_HANDLER_DOC(l_cmds, zux_Http_RAD_getRATable, "", "0; -1 the table cannot be read");

int zux_Http_RAD_getTATable(ZuxEnv *env, ZuxParams *) {
    std::unique_ptr<TrustedApView> t(new TrustedApView{});
    const int rc = swRogueApDetect_getTATable(t.get());
    if (rc != 0) std::printf("[%s:%d]swRogueApDetect_getTATable() failed.\r\n", __func__, __LINE__);
    Json root = l_head(true, rc, rc == 0);
    cJSON *data = cJSON_AddArrayToObject(root.get(), "data");
    if (rc == 0 && !rogueApAddTaRows(data, *t, false)) return rc;
    l_send(env, root);
    return rc;
}
ZUX_HANDLER_DOC(l_cmds, zux_Http_RAD_getTATable, "", "0; -1 the table cannot be read");

int zux_Http_RAD_addTAEntry(ZuxEnv *env, ZuxParams *args) {
    uint8_t mac[6];
    int rc = rogueApBssidParam(args, "bssid_add", mac);
    // mac holds an address only if the parameter was parsed, so the list is changed only then. The
    // message below covers both kinds of failure.
    if (rc == 0) rc = swRogueApDetect_addEntry(mac);
    if (rc != 0) std::printf("[%s:%d]RogueApDetect add entry failed.\r\n", __func__, __LINE__);
    l_result(env, rc);
    return ZUX_HTTP_REPLY_DONE;
}
ZUX_HANDLER_DOC(l_cmds, zux_Http_RAD_addTAEntry, "bssid_add:mac", "17893 (the reply says a malformed bssid_add or a refused entry)");

int zux_Http_RAD_delTAEntry(ZuxEnv *env, ZuxParams *args) {
    uint8_t mac[6];
    int rc = rogueApBssidParam(args, "bssid_del", mac);
    if (rc == 0) rc = swRogueApDetect_delEntry(mac);
    if (rc != 0) std::printf("[%s:%d]RogueApDetect del entry failed.\r\n", __func__, __LINE__);
    l_result(env, rc);
    return ZUX_HTTP_REPLY_DONE;
}
ZUX_HANDLER_DOC(l_cmds, zux_Http_RAD_delTAEntry, "bssid_del:mac", "17893 (the reply says a malformed bssid_del or a refused delete)");

int zux_Http_RAD_fileOp(ZuxEnv *env, ZuxParams *args) {
    int32_t mode = 0;
    const int rc = zux_param_get_int(args, "fileOpMode", &mode);
    // Stored only when the parameter could be read, so a bad request leaves the earlier mode in
    // force.
    if (rc == 0) g_importMode = mode;
    Json root = l_head(false, 0, rc == 0);
    cJSON *data = cJSON_AddObjectToObject(root.get(), "data");
    cJSON_AddNumberToObject(data, "importTime", 10);
    l_send(env, root);
    return rc;
}
ZUX_HANDLER_DOC(l_cmds, zux_Http_RAD_fileOp, "fileOpMode:int", "0; -1 fileOpMode missing; -2 fileOpMode not a number");

// The request's upload is stored first; one that is missing or larger than
// a full list is refused and leaves the trusted list as it was.
int zux_Http_RAD_import(ZuxEnv *env, ZuxParams *) {
    struct stat st {};
    // The order matters: stat runs only after this upload was stored, so a file left by an earlier
    // import is not taken for it. An empty file is refused too.
    int rc = zux_httpPostDataSaveToFile(env, ROGUE_AP_IMPORT_FILE, kImportLimit, 0) == 0 &&
                     stat(ROGUE_AP_IMPORT_FILE, &st) == 0 && st.st_size > 0
                 ? 0
                 : -1;
    if (rc != 0)
        std::printf("[%s:%d]the upload is missing or larger than %ld bytes.\r\n", __func__, __LINE__, kImportLimit);
    else
        rc = swRogueApDetect_importTATable(g_importMode);
    if (rc != 0) std::printf("[%s:%d]swRogueApDetect_setTATable() failed.\r\n", __func__, __LINE__);
    // Kept on success and failure alike, for importState to report. A failed import still gets its
    // JSON reply, but returns rc instead of ZUX_HTTP_REPLY_DONE.
    g_lastImport = rc;
    Json root = l_head(true, rc, rc == 0);
    l_send(env, root);
    return rc != 0 ? rc : ZUX_HTTP_REPLY_DONE;
}
ZUX_HANDLER_DOC(l_cmds, zux_Http_RAD_import, "file:file", "17893 imported; -1 the upload missing, empty or larger than a full list, or refused");

// Each export writes a file of its own, in a folder of its own so that the
// download keeps the name "rougeap", and removes both without a shell.
int zux_Http_RAD_export(ZuxEnv *env, ZuxParams *) {
    std::unique_ptr<RogueApTATable> t(new RogueApTATable{});
    int rc = swRogueApDetect_exportTATable(t.get());
    if (rc != 0) {
        std::printf("[%s:%d]swRogueApDetect_getTATable() failed.\r\n", __func__, __LINE__);
        return rc;
    }
    const std::string text = swRogueApDetect_listText(*t);
    // mkdtemp replaces the six X in place, so this has to be a writable array and not a pointer to
    // a literal. The folder it makes is new and open to its owner only.
    char dir[] = "/tmp/rougeapXXXXXX";
    if (!mkdtemp(dir)) {
        std::printf("[%s:%d]%s open failed.\r\n", __func__, __LINE__, "/tmp/rougeap");
        return -1;
    }
    const std::string path = std::string(dir) + "/rougeap";
    FILE *f = std::fopen(path.c_str(), "w+");
    if (!f) {
        std::printf("[%s:%d]%s open failed.\r\n", __func__, __LINE__, path.c_str());
        rc = -1;
    } else {
        // An empty list counts as written, since 0 bytes of 0 match, and is sent as an empty file.
        const bool written = std::fwrite(text.data(), 1, text.size(), f) == text.size();
        // fclose comes first so that the file is closed even after a short write. Its result
        // counts because buffered bytes may reach the disk, or fail to, only here. Closing also
        // makes the content complete before it is sent by path.
        if (std::fclose(f) != 0 || !written) {
            std::printf("[%s:%d]%s write failed.\r\n", __func__, __LINE__, path.c_str());
            rc = -1;
        } else {
            rc = zux_httpBlockPutFileContent(env, path.c_str());
            if (rc != 0) std::printf("[%s:%d]zux_httpBlockPutFileContent() failed.\r\n", __func__, __LINE__);
        }
    }
    // Reached on success and failure once the folder exists. The file goes first, as rmdir removes
    // only an empty folder; if the file was never made, unlink just fails and rmdir still works.
    unlink(path.c_str());
    rmdir(dir);
    return rc;
}
ZUX_HANDLER_DOC(l_cmds, zux_Http_RAD_export, "", "0 the list sent as the file rougeap; -1 the list or the file could not be made");

int zux_Http_RAD_importState(ZuxEnv *env, ZuxParams *) {
    int32_t state = 0;
    const int rc = swRogueApDetect_getImportState(&state);
    if (rc != 0) std::printf("[%s:%d]Get import state failed.\r\n", __func__, __LINE__);
    // Two results in one reply: "error" is that of the last import, while "success" says whether
    // the state could be read.
    l_refresh(env, true, g_lastImport, rc, state == 2);
    return rc;
}
ZUX_HANDLER_DOC(l_cmds, zux_Http_RAD_importState, "", "0; -1 no import state");

int rogueApDetectHttpRegister() { return cmdRegister(ZUX_MOD_DEFAULT, l_cmds); }
