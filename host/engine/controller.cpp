// Controller request decoding (cJSON), strict: what the function gets is
// exactly what the peer sent.
#include "engine/controller.h"

#include <cjson/cJSON.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string_view>
#include <unordered_set>

#include "engine/engine_internal.h"

// A request body becomes a function name and typed parameters in two stages that share one parsed
// cJSON tree. controller_parse checks the body's shape and hands the tree to the caller, who owns
// it; controller_params then walks the tree's "params" into a block the caller supplies.
// controller_decode runs both in a row. The name tests are separate and are not called by the
// parser, so a caller has to apply them between the stages.
struct ControllerRequest {
    cJSON *root = nullptr;
};

// Defined here because the header only declares the struct. The root is still null when parsing
// failed, which cJSON_Delete accepts.
void ControllerRequestFree::operator()(ControllerRequest *r) const {
    if (r) cJSON_Delete(r->root);
    delete r;
}

namespace {
struct TextFree {
    void operator()(char *t) const { cJSON_free(t); }
};
bool l_startsWith(const std::string &s, const char *p) { return s.rfind(p, 0) == 0; }

bool l_hasControl(const char *s) {
    // Without the cast, UTF-8 bytes from 0x80 up would be negative where char is signed and would
    // count as control characters.
    for (; *s; s++)
        if (static_cast<unsigned char>(*s) < 0x20 || *s == 0x7f) return true;
    return false;
}

// cJSON ends a string at a decoded NUL: a "\u0000" would cut a name or a
// value without a trace, so the request is refused instead.
bool l_hasNulEscape(const char *body, size_t length) {
    std::string_view b(body, length);
    for (size_t p = b.find("\\u"); p != std::string_view::npos; p = b.find("\\u", p + 2)) {
        // An escaped backslash before it makes it plain text.
        size_t slashes = 0;
        while (p > slashes && b[p - 1 - slashes] == '\\') slashes++;
        // An odd count means this backslash is itself escaped. Two backslashes before u0000 are
        // plain text and pass; with three, the last one starts a real NUL escape.
        if (slashes % 2) continue;
        if (b.substr(p + 2, 4) == "0000") return true;
    }
    return false;
}

// Looks only at the object's direct members and compares names exactly. The views point into the
// tree, so nothing is copied.
bool l_duplicateKey(const cJSON *object, std::string &which) {
    std::unordered_set<std::string_view> seen;
    for (const cJSON *it = object->child; it; it = it->next) {
        if (!it->string) continue;
        if (!seen.insert(it->string).second) {
            which = it->string;
            return true;
        }
    }
    return false;
}
}  // namespace

// Handlers a front end serves although their names lack its prefixes: the
// modules named them so.
const std::unordered_set<std::string_view> kControllerOthers = {"zux_velacsLedGreenSet"};
const std::unordered_set<std::string_view> kWebOthers = {"zux_IsSpecialVersion"};

// Prefixes are case-sensitive: zux_velacsLedGreenSet has no underscore after "velacs" and passes
// only through the set.
bool controller_name_allowed(const std::string &name) {
    return l_startsWith(name, "zux_velacs_") || l_startsWith(name, "zux_Velacs") || l_startsWith(name, "zux_xcs_") ||
           kControllerOthers.count(name) > 0;
}

bool web_name_allowed(const std::string &name) {
    return l_startsWith(name, "zux_http_") || l_startsWith(name, "zux_Http") || kWebOthers.count(name) > 0;
}

ControllerRequestPtr controller_parse(const char *body, size_t length, std::string &func, std::string &err) {
    // Has to look at the raw body, since a cut string cannot be recognised once parsed.
    if (l_hasNulEscape(body, length)) {
        err = "a NUL character (\\u0000) in the request";
        return nullptr;
    }
    const char *end = nullptr;
    // Owns the tree from here on, so each early return below frees it.
    ControllerRequestPtr req(new ControllerRequest);
    req->root = cJSON_ParseWithLengthOpts(body, length, &end, false);
    if (!req->root || !cJSON_IsObject(req->root)) {
        err = "malformed JSON: expected an object";
        return nullptr;
    }
    // The parser stops at the end of the first value and reports the place in end. Blanks and NUL
    // bytes may follow, so a length that counts a terminator is accepted; a second object is not.
    for (const char *p = end; p && p < body + length; p++)
        if (!std::strchr(" \t\r\n", *p) && *p != '\0') {
            err = "malformed JSON: text after the object";
            return nullptr;
        }
    std::string dup;
    // cJSON lookups return the first match, so a repeated "func" or "params" would otherwise go
    // unnoticed.
    if (l_duplicateKey(req->root, dup)) {
        err = "duplicate key \"" + dup + "\"";
        return nullptr;
    }
    const cJSON *f = cJSON_GetObjectItemCaseSensitive(req->root, "func");
    if (!cJSON_IsString(f) || !f->valuestring || !*f->valuestring) {
        err = "missing \"func\"";
        return nullptr;
    }
    if (l_hasControl(f->valuestring)) {
        err = "\"func\" holds a control character";
        return nullptr;
    }
    const cJSON *p = cJSON_GetObjectItemCaseSensitive(req->root, "params");
    if (p && !cJSON_IsNull(p) && !cJSON_IsObject(p)) {
        err = "\"params\" must be an object";
        return nullptr;
    }
    // Written only on success; a refused request leaves the caller's func as it was.
    func = f->valuestring;
    return req;
}

// Expects a request that controller_parse returned, which guarantees that "params" is absent, null
// or an object. Parameters set before a failure stay in the block.
int controller_params(const ControllerRequest *req, ZuxParams *params, std::string &err) {
    const cJSON *p = cJSON_GetObjectItemCaseSensitive(req->root, "params");
    if (!p || cJSON_IsNull(p)) return 0;
    size_t count = 0;
    std::unordered_set<std::string_view> seen;
    for (const cJSON *it = p->child; it; it = it->next) {
        if (!it->string) continue;
        const char *name = it->string;
        // Counted before the type is known, so null members use up the limit although they set
        // nothing.
        if (++count > zux_engine::kMaxRequestParams) {
            err = "too many parameters (at most " + std::to_string(zux_engine::kMaxRequestParams) + ")";
            return -1;
        }
        if (!seen.insert(name).second) {
            err = std::string("duplicate key \"") + name + "\"";
            return -1;
        }
        if (!*name || l_hasControl(name)) {
            err = "a parameter name is empty or holds a control character";
            return -1;
        }
        if (cJSON_IsString(it)) {
            zux_param_set_jumbo_str(params, name, it->valuestring ? it->valuestring : "");
        } else if (cJSON_IsBool(it)) {
            zux_param_set_int(params, name, cJSON_IsTrue(it) ? 1 : 0);
        } else if (cJSON_IsNumber(it)) {
            double d = it->valuedouble;
            // Whole numbers take the narrowest fit: -5 is stored as int, 3000000000 as uint. 1.5
            // and 4294967296 fit neither and become text, with 17 significant digits so that the
            // double can be read back unchanged.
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
            // Freed through cJSON when the block ends, on the error return as well.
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

int controller_decode(const char *body, size_t length, std::string &func, ZuxParams *params, std::string &err) {
    // The temporary tree lives until controller_params returns. If only that step fails, func is
    // already set.
    ControllerRequestPtr req = controller_parse(body, length, func, err);
    if (!req) return -1;
    return controller_params(req.get(), params, err);
}
