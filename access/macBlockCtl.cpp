#include <cstdio>
#include <memory>

#include "access/swMacBlock.h"
#include "core/cmdRow.h"
#include "core/dbg.h"
#include "core/debugSwitch.h"
#include "pal/conv.h"

namespace {
CmdTable l_cmds;
}

// The controller reads no list from here: it gets success and no reply.
int zux_velacs_macblock_get(ZuxEnv *, ZuxParams *) {
    std::unique_ptr<MacBlockList> l(new (std::nothrow) MacBlockList{});
    if (!l) return -1;
    swMacBlockGet(l.get());
    AP_DEBUG(stdout, debugMacblock, "<macblock>[debug]%s(%d): ", "mac block list count %u\n", unsigned(l->count));
    return 0;
}
ZUX_HANDLER_DOC(l_cmds, zux_velacs_macblock_get, "", "0 (no reply); -1 no memory");

int zux_velacs_macblock_set(ZuxEnv *, ZuxParams *args) {
    int32_t op = 0;  // not given: an add
    zux_param_get_int(args, "operation", &op);
    // Any other value would store nothing yet cut the address's clients off.
    if (op != 0 && op != 1) return -1;
    char text[32] = {};
    zux_param_get_str(args, "mac", text);
    MacBlockEntry e{};
    e.operation = op;
    if (str2ether(text, e.mac) != 0) return -1;
    return swMacBlockSet(&e);
}
ZUX_HANDLER_DOC(l_cmds, zux_velacs_macblock_set, "mac:text operation:int", "0; -1 a malformed mac, an operation other than 0 (add) or 1 (delete), or a full list");

int macBlockVelacsRegister() { return cmdRegister(ZUX_MOD_DEFAULT, l_cmds); }
