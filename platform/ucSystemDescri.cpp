/*
 * Holds one system description on the heap, guarded by a mutex, and hands it out or replaces it as
 * a whole copy. Init creates both and fills the texts with the device's defaults; the reset calls
 * restore one text each. Until it has succeeded in allocating the store, Get and Set return 1 and
 * the resets return 0.
 */
#include "platform/ucSystemDescri.h"

#include <cstring>

#include "core/logCodes.h"
#include "core/palLock.h"
#include "pal/pal.h"
#include "pal/product.h"
#include "pal/syslog.h"

namespace {

PalMutex g_mutex;
SysDescription *g_store;

// Copies at most 65 characters into the zeroed 66, so a NUL always remains; a null text leaves the
// field empty.
void setText(char (&field)[66], const char *text) {
    std::memset(field, 0, sizeof field);
    if (text) std::strncpy(field, text, SYS_TEXT_MAX);
}

// Runs fn on the store under its mutex; the value given when there is no store.
template <typename Fn>
int withStore(int noStore, Fn fn) {
    if (!g_store) return noStore;
    PalLock g(g_mutex);
    return fn(*g_store);
}

}  // namespace

int ucSystemDescriInit() {
    // Creates only what is absent, so a failed init can be repeated. Repeating a successful one
    // puts all three texts back to their defaults.
    if (!g_mutex) g_mutex = pal_mutex_create("ucsystem_mutex");
    if (!g_store) g_store = static_cast<SysDescription *>(pal_calloc(1, getMemSize(sizeof(SysDescription), 1), "sysManage"));
    if (!g_mutex || !g_store) {
        logEvent<LOG_SYSMNG_INIT_FAIL>();
        return -1;
    }
    withStore(0, [](SysDescription &s) {
        setText(s.sysName, getDevModleName());
        setText(s.sysLocation, getDevModleLocation());
        setText(s.sysContact, getSysContact());
        return 0;
    });
    return 0;
}

int ucSystemDescriGet(SysDescription *out) {
    if (!out) return 1;
    return withStore(1, [out](SysDescription &s) {
        *out = s;
        return 0;
    });
}

int ucSystemDescriSet(const SysDescription *in) {
    if (!in) return 1;
    return withStore(1, [in](SysDescription &s) {
        // Compares every byte, including those after each NUL; equal or not, the result is 0.
        if (std::memcmp(&s, in, sizeof s) != 0) s = *in;
        return 0;
    });
}

int ucSystemDescriResetName() {
    return withStore(0, [](SysDescription &s) {
        setText(s.sysName, getDevModleName());
        // Here 1 means the text was reset, unlike Get and Set, where 1 is failure.
        return 1;
    });
}

int ucSystemDescriResetLocation() {
    return withStore(0, [](SysDescription &s) {
        setText(s.sysLocation, getDevModleLocation());
        return 1;
    });
}

int ucSystemDescriResetContact() {
    return withStore(0, [](SysDescription &s) {
        setText(s.sysContact, getSysContact());
        return 1;
    });
}
