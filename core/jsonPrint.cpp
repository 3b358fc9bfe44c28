// The formatted text is cJSON_Print's, byte for byte, written in one pass
// into one buffer; whole numbers, most of what handlers print, are written
// without the formatted-print and re-read that cJSON spends on each.
#include "core/jsonPrint.h"

#include <cjson/cJSON.h>

#include <charconv>
#include <cfloat>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "engine/zux.h"

namespace {

void l_number(std::string &out, double d) {
    if (std::isnan(d) || std::isinf(d)) {
        out += "null";
        return;
    }
    // Clamps first, because converting a double outside int's range is undefined. 3e9 becomes
    // INT_MAX, differs from d, and so takes the general path, which prints 3000000000.
    const int whole = d >= double(INT_MAX) ? INT_MAX : d <= double(INT_MIN) ? INT_MIN : int(d);
    char buf[32];
    if (d == double(whole) && !(d == 0 && std::signbit(d))) {  // cJSON writes -0 as "-0"
        auto r = std::to_chars(buf, buf + sizeof buf, whole);
        out.append(buf, r.ptr);
        return;
    }
    // As cJSON does: 15 digits when they give the number back, else 17.
    int n = std::snprintf(buf, sizeof buf, "%1.15g", d);
    const double back = std::strtod(buf, nullptr);
    const double larger = std::fabs(back) > std::fabs(d) ? std::fabs(back) : std::fabs(d);
    // 0.1 reads back within the tolerance and stays "0.1". One third does not: 0.333333333333333
    // is off by about 3.3e-16 against an allowance of 7.4e-17, so it gets 17 digits.
    if (!(std::fabs(back - d) <= larger * DBL_EPSILON)) n = std::snprintf(buf, sizeof buf, "%1.17g", d);
    out.append(buf, size_t(n > 0 ? n : 0));
}

void l_string(std::string &out, const char *s) {
    out += '"';
    // A null string prints as "". The bytes are read as unsigned so that those of 0x80 and above,
    // as in UTF-8 text, are copied as they are; as negative chars they would pass the test for
    // control characters below.
    for (const unsigned char *p = reinterpret_cast<const unsigned char *>(s ? s : ""); *p; p++) {
        switch (*p) {
        case '"': out += "\\\""; break;
        case '\\': out += "\\\\"; break;
        case '\b': out += "\\b"; break;
        case '\f': out += "\\f"; break;
        case '\n': out += "\\n"; break;
        case '\r': out += "\\r"; break;
        case '\t': out += "\\t"; break;
        default:
            if (*p < 32) {
                char u[8];
                std::snprintf(u, sizeof u, "\\u%04x", *p);
                out += u;
            } else {
                out += char(*p);
            }
        }
    }
    out += '"';
}

// Appends one value and, by recursion, its children; depth is the number of tabs before the
// closing brace of an object. False means an unknown type or a raw item without text, and out then
// holds a partial result.
bool l_value(std::string &out, const cJSON *item, size_t depth) {
    // The low byte is the type; cJSON keeps its reference and constant-key flags in the bits
    // above.
    switch (item->type & 0xFF) {
    case cJSON_NULL: out += "null"; return true;
    case cJSON_False: out += "false"; return true;
    case cJSON_True: out += "true"; return true;
    case cJSON_Number: l_number(out, item->valuedouble); return true;
    case cJSON_Raw:
        if (!item->valuestring) return false;
        out += item->valuestring;
        return true;
    case cJSON_String: l_string(out, item->valuestring); return true;
    // Arrays stay on one line, but depth still grows, so objects inside them indent one level
    // further.
    case cJSON_Array:
        out += '[';
        for (const cJSON *c = item->child; c; c = c->next) {
            if (!l_value(out, c, depth + 1)) return false;
            if (c->next) out += ", ";
        }
        out += ']';
        return true;
    case cJSON_Object:
        out += "{\n";
        for (const cJSON *c = item->child; c; c = c->next) {
            // A member of the top object gets one tab. An object without members prints as a
            // brace, a newline and a brace.
            out.append(depth + 1, '\t');
            l_string(out, c->string);
            out += ":\t";
            if (!l_value(out, c, depth + 1)) return false;
            if (c->next) out += ',';
            out += '\n';
        }
        out.append(depth, '\t');
        out += '}';
        return true;
    default: return false;
    }
}

}  // namespace

void httpJsonPrint(ZuxEnv *ptr_env, const cJSON *tree) {
    if (!ptr_env || !tree) return;
    std::string text;
    text.reserve(1024);
    // The text is complete before any of it is sent, so a failed tree prints nothing.
    if (!l_value(text, tree, 0)) return;
    zux_print(ptr_env, text.c_str());
}

// Defined here so that the header needs only a forward declaration of cJSON.
void JsonDelete::operator()(cJSON *tree) const { cJSON_Delete(tree); }
