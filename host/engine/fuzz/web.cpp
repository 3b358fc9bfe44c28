// Fuzz target: web request bodies through the form and multipart parsers
// and the parameter getters. The first byte picks the parser; for multipart
// the bytes up to the first newline are the boundary.
#include <cstddef>
#include <cstdint>
#include <string>

#include "engine/engine_internal.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    if (size == 0) return 0;
    std::string in(reinterpret_cast<const char *>(data) + 1, size - 1);
    ZuxParamsHolder p;
    bool ok;
    std::string upload;
    if (data[0] & 1) {
        size_t nl = in.find('\n');
        std::string boundary = in.substr(0, nl);
        std::string body = nl == std::string::npos ? "" : in.substr(nl + 1);
        ok = zux_engine::parseMultipart("multipart/form-data; boundary=" + boundary, body, p, upload);
        if (upload.size() > body.size()) __builtin_trap();
    } else {
        ok = zux_engine::parseForm(in, p);
    }
    if (p.p->items.size() > zux_engine::kMaxRequestParams + (ok ? 0 : 1)) __builtin_trap();
    for (const ZuxParam &e : p.p->items) {
        if (zux_engine::find(p, e.name.c_str()) != &e) __builtin_trap();  // the index finds each one
        char small[8];
        uint8_t rec[32];
        std::string big;
        zux_param_get_str(p, e.name.c_str(), small);
        zux_param_get_jumbo_str(p, e.name.c_str(), big);
        zux_param_get_mem(p, e.name.c_str(), &rec);
    }
    return 0;
}
