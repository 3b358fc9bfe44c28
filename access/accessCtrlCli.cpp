/*
 * Turns typed commands into changes of access-control entries, prints the entries back, and
 * produces the command lines that rebuild them in the running configuration. Editing commands work
 * on a local copy: l_lookUp fetches the whole entry by name, the handler alters that copy, and
 * swAccessCtrlEntryMod writes it back under the name it was found by. Nothing changes in the store
 * until that last call. Addresses are handled in host byte order here, with the prefix length kept
 * beside them. The two command tables are handed over in accessCtrlCliRegister, the producer's
 * first.
 */
#include <arpa/inet.h>

#include <cstdio>
#include <cstring>
#include <memory>
#include <string>

#include "access/swAccessCtrl.h"
#include "core/cli_core.h"
#include "core/cmdRow.h"
#include "core/dbg.h"
#include "core/debugSwitch.h"
#include "pal/conv.h"
#include "access/accessCtrlDbg.h"

namespace {

CmdTable l_cmds;
CmdTable l_producer;  // registered before the commands, as it always was

// A text parameter of at most max characters; null when absent or longer.
const char *l_text(ZuxParams *args, const char *name, size_t max) {
    // The scan stops after max + 1 characters, which is enough to tell a fitting text from a
    // longer one: with max 32, a name of 32 characters yields 32 and passes, while one of 40
    // yields 33 and gives null.
    void *p = nullptr;
    uint16_t len = 0;
    if (zux_param_get_ptr(args, name, &p, &len) != 0 || !p) return nullptr;
    const char *t = static_cast<const char *>(p);
    return strnlen(t, max + 1) <= max ? t : nullptr;
}

// Shown after a failed look-up so that the user can pick an existing name. The table starts
// zeroed, so a read that fills in nothing ends in the "no entries" message.
void l_names(ZuxEnv *env) {
    std::unique_ptr<AccessCtrlEntryTable> t(new AccessCtrlEntryTable{});
    swAccessCtrlGetAllEntries(t.get());
    if (t->count == 0) {
        zux_printf(env, "There are no accessCtrl entries now.\n");
        return;
    }
    zux_printf(env, "Access control entries name:\n");
    for (uint32_t i = 0; i < t->count; ++i) zux_printf(env, "\t%s\n", t->entries[i].name);
}

// The entry named by "accessCtrlName"; prints why when there is none.
bool l_lookUp(ZuxEnv *env, ZuxParams *args, AccessCtrlEntry &e, std::string &name) {
    // The copy of the name below brings no terminator with it; the zeroed bytes behind it end the
    // string.
    std::memset(&e, 0, sizeof e);
    const char *n = l_text(args, "accessCtrlName", 32);
    // Set even when the look-up fails, because the message prints it; an absent or overlong name
    // shows as empty. Callers also need it apart from e.name, which a rename overwrites before the
    // entry is written back.
    name = n ? n : "";
    if (n) std::memcpy(e.name, n, std::strlen(n));
    if (n && swAccessCtrlGetEntryByName(&e) == 0) return true;
    zux_printf(env, "Could not found %s\n", name.c_str());
    l_names(env);
    return false;
}

bool l_ipMask(ZuxParams *args, uint32_t *ip, int32_t *prefix) {
    uint32_t net = 0;
    if (zux_param_get_uint(args, "ip", &net) != 0 || zux_param_get_int(args, "mask", prefix) != 0) return false;
    if (*prefix < 0 || *prefix > 32) return false;
    *ip = ntohl(net);
    return true;
}

// Prefix length to netmask: 24 gives 0xFFFFFF00. Zero needs its own case because shifting a 32-bit
// value by 32 is undefined in C++.
uint32_t l_mask(int32_t p) { return p <= 0 ? 0 : p >= 32 ? 0xFFFFFFFFu : 0xFFFFFFFFu << (32 - p); }

// Shared by the subnet and except-subnet commands; except picks which of the entry's two lists
// grows. The parameters are checked before the look-up, so a bad mask prints nothing.
int l_addSubnet(ZuxEnv *env, ZuxParams *args, bool except) {
    uint32_t ip = 0;
    int32_t prefix = 0;
    if (!l_ipMask(args, &ip, &prefix)) return -1;
    AccessCtrlEntry e;
    std::string name;
    if (!l_lookUp(env, args, e, name)) return -1;
    AccessCtrlSubnetList &l = except ? e.exceptSubnets : e.subnets;
    // Has to come before the append below, which writes at index count: once count equals
    // ACCESS_CTRL_SUBNET_MAX that index lies past the array.
    if (l.count >= uint32_t(ACCESS_CTRL_SUBNET_MAX)) {
        ACL_DBG("items rules are full\n\r\n");
        return -1;
    }
    l.items[l.count++] = {ip, uint32_t(prefix)};
    return swAccessCtrlEntryMod(&e, name.c_str());
}

// The format must take exactly five ints, four octets and the prefix, since callers pass their own
// layout. For 0xC0A80100 and 24 the values are 192, 168, 1, 0 and 24.
void l_dotted(ZuxEnv *env, const char *format, uint32_t a, uint32_t prefix) {
    zux_printf(env, format, int(a >> 24), int((a >> 16) & 0xFF), int((a >> 8) & 0xFF), int(a & 0xFF), int(prefix));
}

// Counterpart of l_addSubnet: finds one item in the chosen list, removes it from the local copy
// and writes the entry back. When nothing matches, the entry stays as it was and the current items
// are printed.
int l_delSubnet(ZuxEnv *env, ZuxParams *args, bool except) {
    uint32_t ip = 0;
    int32_t prefix = 0;
    if (!l_ipMask(args, &ip, &prefix)) return -1;
    AccessCtrlEntry e;
    std::string name;
    if (!l_lookUp(env, args, e, name)) return -1;
    AccessCtrlSubnetList &l = except ? e.exceptSubnets : e.subnets;
    if (l.count == 0) {
        ACL_DBG("items rules empty\n\r\n");
        return -1;
    }
    ip &= l_mask(prefix);
    for (uint32_t i = 0; i < l.count; ++i) {
        if (l.items[i].address != ip || l.items[i].prefix != uint32_t(prefix)) continue;
        // Closes the gap while keeping the order. Removing the first of three items moves the
        // second to slot 0 and the third to slot 1; the next line then lowers count to 2 and
        // clears slot 2.
        for (uint32_t k = i; k + 1 < l.count; ++k) l.items[k] = l.items[k + 1];
        std::memset(&l.items[--l.count], 0, sizeof l.items[0]);
        return swAccessCtrlEntryMod(&e, name.c_str());
    }
    l_dotted(env, "item not found %d.%d.%d.%d %d\n", ip, uint32_t(prefix));
    if (l.count == 0) {
        zux_printf(env, "There are no items now.\n");
    } else {
        zux_printf(env, "The items are:\n");
        for (uint32_t i = 0; i < l.count; ++i) l_dotted(env, "\t%3d.%3d.%3d.%3d/%2d\n", l.items[i].address, l.items[i].prefix);
    }
    return -1;
}

// Prints two items to a line: the break follows items 1, 3, 5 and so on, counted from 0. The
// closing newline ends the title line of an empty list and the half-filled line of an odd one.
void l_showList(ZuxEnv *env, const char *title, const AccessCtrlSubnetList &l) {
    zux_printf(env, "%s", title);
    for (uint32_t i = 0; i < l.count; ++i) {
        l_dotted(env, "\t%3d.%3d.%3d.%3d/%2d", l.items[i].address, l.items[i].prefix);
        if (i % 2 == 1) zux_printf(env, "\n");
    }
    zux_printf(env, "\n");
}

// The entry's name as one CLI word, quoted when it holds a blank or a quote.
std::string l_word(const char *name) {
    char out[80];
    conv2CliStr(name, -1, out, sizeof out);
    return out;
}

}  // namespace

int zux_cli_accessCtrl(ZuxEnv *env, ZuxParams *args) {
    const char *n = l_text(args, "accessCtrlName", 32);
    if (!n || !accessCtrlNameValid(n)) return -1;
    AccessCtrlEntry e;
    std::memset(&e, 0, sizeof e);
    std::memcpy(e.name, n, std::strlen(n));
    // A successful look-up means that the name is taken, so here 0 is the refusal.
    if (swAccessCtrlGetEntryByName(&e) == 0) {
        zux_printf(env, "%s has been already created\n", n);
        return -1;
    }
    // The look-up received this same record, so it is rebuilt before the add. A new entry
    // therefore starts with mode 0, which is block, and with both subnet lists empty.
    std::memset(&e, 0, sizeof e);
    std::memcpy(e.name, n, std::strlen(n));
    return swAccessCtrlEntryAdd(&e);
}
CLI_CMD(l_cmds, zux_cli_accessCtrl, CliMode::Config, "access-ctrl {?zux_cli_helpAccessCtrlEntryName} {accessCtrlName:text(32)}",
        "Create an access-control entry");

// Passes the name straight to the delete without l_lookUp, so an unknown name does not print the
// list of entries.
int zux_cli_noAccessCtrl(ZuxEnv *, ZuxParams *args) {
    const char *n = l_text(args, "accessCtrlName", 32);
    return n ? swAccessCtrlEntryDel(n) : -1;
}
CLI_CMD(l_cmds, zux_cli_noAccessCtrl, CliMode::Config, "no access-ctrl {?zux_cli_helpAccessCtrlEntryName} {accessCtrlName:text(32)}",
        "Delete an access-control entry");

int zux_cli_accessCtrlRename(ZuxEnv *env, ZuxParams *args) {
    void *p = nullptr;
    uint16_t len = 0;
    if (zux_param_get_ptr(args, "newName", &p, &len) != 0 || !p) return -1;
    AccessCtrlEntry e;
    std::string name;
    if (!l_lookUp(env, args, e, name)) return -1;
    const char *newName = static_cast<const char *>(p);
    if (!accessCtrlNameValid(newName)) return -1;
    // Clears the old name first, as the copy brings no terminator: renaming "guests" to "lab"
    // would otherwise leave "labsts".
    std::memset(e.name, 0, sizeof e.name);
    std::memcpy(e.name, newName, std::strlen(newName));
    // e.name already holds the new name, so the entry is addressed by the old one that l_lookUp
    // saved.
    return swAccessCtrlEntryMod(&e, name.c_str());
}
CLI_CMD(l_cmds, zux_cli_accessCtrlRename, CliMode::Config,
        "access-ctrl {?zux_cli_helpAccessCtrlEntryName} {accessCtrlName:text(32)} rename {newName:text(32)}", "Rename an access-control entry");

// Both words of the command arrive as the integer "mode", 1 for allow and 0 for block. The rest of
// the entry is written back as it was read.
int zux_cli_accessCtrlMode(ZuxEnv *env, ZuxParams *args) {
    int32_t mode = -1;
    if (zux_param_get_int(args, "mode", &mode) != 0 || (mode != 0 && mode != 1)) return -1;
    AccessCtrlEntry e;
    std::string name;
    if (!l_lookUp(env, args, e, name)) return -1;
    e.mode = uint32_t(mode);
    return swAccessCtrlEntryMod(&e, name.c_str());
}
CLI_CMD(l_cmds, zux_cli_accessCtrlMode, CliMode::Config,
        "access-ctrl {?zux_cli_helpAccessCtrlEntryName} {accessCtrlName:text(32)} mode (allow {mode=1} | block {mode=0})",
        "Allow or block the entry's subnets");

int zux_cli_accessCtrlSubnet(ZuxEnv *env, ZuxParams *args) { return l_addSubnet(env, args, false); }
CLI_CMD(l_cmds, zux_cli_accessCtrlSubnet, CliMode::Config,
        "access-ctrl {?zux_cli_helpAccessCtrlEntryName} {accessCtrlName:text(32)} subnet {ip:ipaddr} {mask:int(0-32)}", "Add a subnet (address, prefix)");

int zux_cli_noAccessCtrlSubnet(ZuxEnv *env, ZuxParams *args) { return l_delSubnet(env, args, false); }
CLI_CMD(l_cmds, zux_cli_noAccessCtrlSubnet, CliMode::Config,
        "no access-ctrl {?zux_cli_helpAccessCtrlEntryName} {accessCtrlName:text(32)} subnet {ip:ipaddr} {mask:int(0-32)}", "Remove a subnet");

int zux_cli_accessCtrlExceptSubnet(ZuxEnv *env, ZuxParams *args) { return l_addSubnet(env, args, true); }
CLI_CMD(l_cmds, zux_cli_accessCtrlExceptSubnet, CliMode::Config,
        "access-ctrl {?zux_cli_helpAccessCtrlEntryName} {accessCtrlName:text(32)} except-subnet {ip:ipaddr} {mask:int(0-32)}",
        "Add an excepted subnet (address, prefix)");

int zux_cli_noAccessCtrlExceptSubnet(ZuxEnv *env, ZuxParams *args) { return l_delSubnet(env, args, true); }
CLI_CMD(l_cmds, zux_cli_noAccessCtrlExceptSubnet, CliMode::Config,
        "no access-ctrl {?zux_cli_helpAccessCtrlEntryName} {accessCtrlName:text(32)} except-subnet {ip:ipaddr} {mask:int(0-32)}",
        "Remove an excepted subnet");

// Unlike the name listings, a failed read is reported as -1 here and not shown as an empty table.
int zux_cli_showAccessCtrlEntries(ZuxEnv *env, ZuxParams *) {
    std::unique_ptr<AccessCtrlEntryTable> t(new AccessCtrlEntryTable{});
    if (swAccessCtrlGetAllEntries(t.get()) != 0) return -1;
    for (uint32_t i = 0; i < t->count; ++i) {
        const AccessCtrlEntry &e = t->entries[i];
        zux_printf(env, "type:\t%s\tname:\t%s\n", e.mode == 1 ? "Allow" : "Block", e.name);
        l_showList(env, "\tSubnet:", e.subnets);
        l_showList(env, "\tExcept Subnet:", e.exceptSubnets);
    }
    return 0;
}
CLI_CMD(l_cmds, zux_cli_showAccessCtrlEntries, CliMode::Privileged, "show access-ctrl", "Show the access-control entries");

int zux_cli_showAccessCtrlSSID(ZuxEnv *env, ZuxParams *) { return swAccessCtrlShowSsidRules(env); }
CLI_CMD(l_cmds, zux_cli_showAccessCtrlSSID, CliMode::Privileged, "show access-ctrl ssid",
        "Show the SSIDs bound to access-control entries");

// The command patterns above refer to this handler by its name in text, so renaming it means
// changing those strings too.
int zux_cli_helpAccessCtrlEntryName(ZuxEnv *env, ZuxParams *) {
    std::unique_ptr<AccessCtrlEntryTable> t(new AccessCtrlEntryTable{});
    swAccessCtrlGetAllEntries(t.get());
    if (t->count == 0) {
        zux_printf(env, "There are no accessCtrl entries now.\n");
        return 0;
    }
    zux_printf(env, "Access control entries name:\n");
    for (uint32_t i = 0; i < t->count; ++i) zux_HELP_PrintHelpHandler(env, t->entries[i].name, "");
    return 0;
}
ZUX_HANDLER_DOC(l_cmds, zux_cli_helpAccessCtrlEntryName, "", "0 (the help lines of ?: the access control entries' names, or that there are none)");

// Prints, for each entry, the commands that would create it again. The line that creates the entry
// has to come first, because the mode and subnet commands look the entry up by name.
int zux_accessCtrl_config_get(ZuxEnv *env, ZuxParams *args) {
    int32_t type = -1;
    if (zux_param_get_int(args, "config_type", &type) != 0) return -1;
    if (type == 4 || type == 5) {
        int32_t id = 0;
        zux_param_get_int(args, type == 4 ? "vid" : "lagId", &id);
        return -1;
    }
    if (type != 1) return -1;
    std::unique_ptr<AccessCtrlEntryTable> t(new AccessCtrlEntryTable{});
    if (swAccessCtrlGetAllEntries(t.get()) != 0) return -1;
    char line[200];
    for (uint32_t i = 0; i < t->count; ++i) {
        const AccessCtrlEntry &e = t->entries[i];
        const std::string n = l_word(e.name);
        std::snprintf(line, sizeof line, "access-ctrl %s", n.c_str());
        zux_print(env, line);
        // Block gets no line, since a freshly created entry already has mode 0.
        if (e.mode == 1) {
            std::snprintf(line, sizeof line, "access-ctrl %s mode allow", n.c_str());
            zux_print(env, line);
        }
        for (int pass = 0; pass < 2; ++pass) {
            const AccessCtrlSubnetList &l = pass == 0 ? e.subnets : e.exceptSubnets;
            for (uint32_t k = 0; k < l.count; ++k) {
                const uint32_t a = l.items[k].address;
                std::snprintf(line, sizeof line, "access-ctrl %s %s %d.%d.%d.%d %d", n.c_str(),
                              pass == 0 ? "subnet" : "except-subnet", int(a >> 24), int((a >> 16) & 0xFF),
                              int((a >> 8) & 0xFF), int(a & 0xFF), int(l.items[k].prefix));
                zux_print(env, line);
            }
        }
    }
    return 1;
}
ZUX_HANDLER_DOC(l_producer, zux_accessCtrl_config_get, "config_type:int", "1 its lines of the running configuration printed; -1 config_type missing or not 1 (4 and 5, a VLAN's and a link aggregation's lines, have none), or the entries unreadable");

// The producer is registered by its name as text, which must stay equal to the function's name.
// The second cmdRegister runs even when the first fails, and a non-zero result from either one
// makes the whole -1.
int accessCtrlCliRegister() {
    int rc = cmdRegister(ZUX_MOD_ACCESS_CTRL, l_producer);
    cli_running_config_register(kCoreProcess, ZUX_MOD_ACCESS_CTRL, "zux_accessCtrl_config_get", 40);
    rc |= cmdRegister(ZUX_MOD_DEFAULT, l_cmds);
    return rc ? -1 : 0;
}
