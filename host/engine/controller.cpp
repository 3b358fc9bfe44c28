// Controller request decoding (cJSON).
#include "engine/controller.h"

#include <cjson/cJSON.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <memory>

namespace {
struct JsonFree {
    void operator()(cJSON *j) const { cJSON_Delete(j); }
};
struct TextFree {
    void operator()(char *t) const { cJSON_free(t); }
};
bool l_startsWith(const std::string &s, const char *p) { return s.rfind(p, 0) == 0; }
}  // namespace

bool controller_name_allowed(const std::string &name) {
    return l_startsWith(name, "zux_velacs_") || l_startsWith(name, "zux_Velacs") || l_startsWith(name, "zux_xcs_");
}

bool web_name_allowed(const std::string &name) {
    return l_startsWith(name, "zux_http_") || l_startsWith(name, "zux_Http");
}

int controller_decode(const char *body, size_t length, std::string &func, ZuxParams *params, std::string &err) {
    std::unique_ptr<cJSON, JsonFree> root(cJSON_ParseWithLength(body, length));
    if (!root || !cJSON_IsObject(root.get())) {
        err = "malformed JSON: expected an object";
        return -1;
    }
    const cJSON *f = cJSON_GetObjectItemCaseSensitive(root.get(), "func");
    if (!cJSON_IsString(f) || !f->valuestring || !*f->valuestring) {
        err = "missing \"func\"";
        return -1;
    }
    func = f->valuestring;
    const cJSON *p = cJSON_GetObjectItemCaseSensitive(root.get(), "params");
    if (!p || cJSON_IsNull(p)) return 0;
    if (!cJSON_IsObject(p)) {
        err = "\"params\" must be an object";
        return -1;
    }
    for (const cJSON *it = p->child; it; it = it->next) {
        if (!it->string) continue;
        const char *name = it->string;
        if (cJSON_IsString(it)) {
            zux_param_set_jumbo_str(params, name, it->valuestring ? it->valuestring : "");
        } else if (cJSON_IsBool(it)) {
            zux_param_set_int(params, name, cJSON_IsTrue(it) ? 1 : 0);
        } else if (cJSON_IsNumber(it)) {
            double d = it->valuedouble;
            if (std::isfinite(d) && d == std::floor(d) && d >= -2147483648.0 && d <= 2147483647.0) {
                zux_param_set_int(params, name, static_cast<int32_t>(d));
            } else if (std::isfinite(d) && d == std::floor(d) && d >= 0 && d <= 4294967295.0) {
                zux_param_set_uint(params, name, static_cast<uint32_t>(d));
            } else {
                char buf[64];
                std::snprintf(buf, sizeof buf, "%.17g", d);
                zux_param_set_str(params, name, buf);
            }
        } else if (cJSON_IsObject(it) || cJSON_IsArray(it)) {
            std::unique_ptr<char, TextFree> text(cJSON_PrintUnformatted(it));
            if (!text) {
                err = "out of memory";
                return -1;
            }
            zux_param_set_jumbo_str(params, name, text.get());
        }
        // null: as if absent
    }
    return 0;
}
