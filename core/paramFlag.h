// A flag parameter of a web or controller request: it takes 0 or 1 (a JSON
// boolean arrives as one of them). Any other value, or a text that is no
// number, refuses the request rather than being stored as "on".
#pragma once
#include <cstdint>

#include "engine/zux.h"

// False when the parameter is there and not 0 or 1; a missing one keeps field.
template <typename T>
inline bool paramFlag(ZuxParams *args, const char *name, T &field) {
    int32_t v;
    const int rc = zux_param_get_int(args, name, &v);
    if (rc == -1) return true;
    if (rc != 0 || (v != 0 && v != 1)) return false;
    field = T(v);
    return true;
}
