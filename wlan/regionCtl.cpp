/*
 * Lets the controller read and set the region, answering with a bare object that holds only the
 * code. Checking and applying are left to the helpers shared with the web handlers.
 */
#include "wlan/regionCtl.h"

#include <cjson/cJSON.h>

#include "core/cmdRow.h"
#include "core/jsonPrint.h"
#include "wlan/regionWeb.h"
#include "wlan/swRegion.h"

namespace {

CmdTable l_cmds;

void l_reply(ZuxEnv *env, int code) {
    cJSON *root = cJSON_CreateObject();
    if (!root) return;
    cJSON_AddItemToObject(root, "region", cJSON_CreateNumber(code));
    httpJsonPrint(env, root);
    // Printing does not take over the object, so it is freed here.
    cJSON_Delete(root);
}

}  // namespace

int zux_xcs_region_get_code(ZuxEnv *env, ZuxParams *) {
    RegionInfo region{};
    // A region that cannot be read is reported as 0, still with result 0.
    l_reply(env, swRegionGetConfig(&region) == 0 ? region.regionCode : 0);
    return 0;
}
ZUX_HANDLER_DOC(l_cmds, zux_xcs_region_get_code, "", "0");

// The controller may change a fixed region. A refused change answers -1, so
// it is not taken for applied.
int zux_xcs_region_set_code(ZuxEnv *env, ZuxParams *args) {
    const int code = regionRequestedCode(args);
    const bool ok = regionSetFromFrontEnd(code) == 0;
    // Printed for a refused change too; a missing or oversized code shows as 0.
    l_reply(env, code < 0 ? 0 : code);
    return ok ? ZUX_HTTP_REPLY_DONE : -1;
}
ZUX_HANDLER_DOC(l_cmds, zux_xcs_region_set_code, "regionCode:int", "17893 applied; -1 regionCode missing or refused");

int zuxXcsRegionInit() { return cmdRegister(ZUX_MOD_DEFAULT, l_cmds); }
