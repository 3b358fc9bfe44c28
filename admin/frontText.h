// Text parameters of the administration front ends.
#pragma once
#include <algorithm>
#include <cstring>
#include <string>

#include "engine/zux.h"

// A text parameter given in place, up to its first NUL; absent gives false.
inline bool adminPtrText(ZuxParams *args, const char *name, std::string &out) {
    void *p = nullptr;
    uint16_t len = 0;
    if (zux_param_get_ptr(args, name, &p, &len) != 0 || !p) return false;
    out.assign(static_cast<const char *>(p), strnlen(static_cast<const char *>(p), len));
    return true;
}

// A secret's characters overwritten before the string is emptied.
inline void adminWipe(std::string &s) {
    std::fill(s.begin(), s.end(), '\0');
    s.clear();
}
