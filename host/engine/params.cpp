// Request parameter blocks: named, typed values. A block has no fixed size,
// so long command lines and controller documents fit whole.
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cctype>
#include <cstring>

#include "engine/engine_internal.h"

namespace {

// A block of a few parameters (a CLI line's) is searched through; the
// name index is built once it holds many (a controller document's).
constexpr size_t kIndexFrom = 16;

// An empty index means the block is still small and is searched in order; otherwise the index
// covers every item. The pointer returned points into items, so adding a parameter may invalidate
// it.
const ZuxParam *l_find(const ZuxParams *block, std::string_view name) {
    if (block->index.empty()) {
        for (const auto &p : block->items)
            if (p.name == name) return &p;
        return nullptr;
    }
    auto it = block->index.find(std::string(name));
    return it == block->index.end() ? nullptr : &block->items[it->second];
}

// Every setter writes through here. It returns a slot of the given type with its value cleared,
// reusing the one of that name, so names stay unique in a block.
ZuxParam *l_slot(ZuxParams *block, std::string_view name, ZuxType type) {
    if (const ZuxParam *found = l_find(block, name)) {
        // The distance from the start of items turns the const pointer into a position, which
        // gives a writable reference.
        ZuxParam &p = block->items[static_cast<size_t>(found - block->items.data())];
        // The whole parameter is replaced so that no value of an earlier type stays behind. Its
        // name and position are kept, so the index entry remains right.
        p = ZuxParam{std::move(p.name), type};
        return &p;
    }
    block->items.push_back(ZuxParam{std::string(name), type});
    // The sixteenth item builds the index for all sixteen, and later ones add their own entry.
    // Entries hold positions, not pointers, because push_back may move the items.
    if (!block->index.empty())
        block->index.emplace(block->items.back().name, block->items.size() - 1);
    else if (block->items.size() >= kIndexFrom)
        for (size_t i = 0; i < block->items.size(); i++) block->index.emplace(block->items[i].name, i);
    return &block->items.back();
}

bool l_isText(const ZuxParam &p) { return p.type == ZuxType::Str || p.type == ZuxType::Jumbo; }

// A NUL inside a text would end it early for the handler (`admin%00x` read as
// `admin`): such a value is no text; the binary getters still read it.
bool l_cutByNul(const ZuxParam &p) { return l_isText(p) && p.bytes.find('\0') != std::string::npos; }

// Strict decimal: optional sign, digits, nothing else.
bool l_decimal(const std::string &s, long long lo, long long hi, long long *out) {
    if (s.empty()) return false;
    const char *b = s.c_str();
    // strtoll skips leading white space, so " 1" would pass without this check.
    if (std::strchr("+-0123456789", *b) == nullptr) return false;
    // strtoll sets errno on overflow but does not clear it on success, so an old error would
    // refuse a good number.
    errno = 0;
    char *end = nullptr;
    long long v = std::strtoll(b, &end, 10);
    // A lone sign leaves end at b, and "12ab" leaves it at the a. The caller's range comes last:
    // 2147483648 fits a uint but not an int.
    if (errno || end == b || *end != '\0' || v < lo || v > hi) return false;
    *out = v;
    return true;
}

// Six pairs of hex digits and five separators make 17 characters; pair i starts at i * 3, so the
// fourth pair of 00:11:22:aa:BB:cc is read at offset 9. On failure mac may be partly written.
int l_parseMac(const char *t, uint8_t mac[6]) {
    if (std::strlen(t) != 17) return -1;
    for (int i = 0; i < 6; i++) {
        const char *g = t + i * 3;
        if (!std::isxdigit(static_cast<unsigned char>(g[0])) || !std::isxdigit(static_cast<unsigned char>(g[1])))
            return -1;
        if (i < 5 && g[2] != ':' && g[2] != '-') return -1;
        mac[i] = static_cast<uint8_t>(std::strtoul(std::string(g, 2).c_str(), nullptr, 16));
    }
    return 0;
}

}  // namespace

namespace zux_engine {

const ZuxParam *find(const ZuxParams *p, const char *name) {
    if (!p || !name) return nullptr;
    return l_find(p, name);
}

void copyInto(ZuxParams *dst, const ZuxParams *src) {
    if (!dst || !src) return;
    // A parameter of the same name in dst is replaced, type included; the others in dst stay.
    for (auto &e : src->items) *l_slot(dst, e.name, e.type) = e;
}

void setText(ZuxParams *block, std::string_view name, std::string_view value) {
    // The explicit length keeps NUL bytes, which assigning a C string would cut off.
    l_slot(block, name, ZuxType::Jumbo)->bytes.assign(value.data(), value.size());
}

int parseMac(const char *text, uint8_t mac[6]) { return l_parseMac(text, mac); }

}  // namespace zux_engine

ZuxParams *zux_params_new() { return new ZuxParams(); }
void zux_params_free(ZuxParams *p) { delete p; }

int zux_param_set_int(ZuxParams *block, const char *name, int32_t value) {
    if (!block || !name) return -1;
    l_slot(block, name, ZuxType::Int)->i32 = value;
    return 0;
}

int zux_param_set_uint(ZuxParams *block, const char *name, uint32_t value) {
    if (!block || !name) return -1;
    // Stored as the same 32 bits: 4294967295 is held as -1 and cast back when read as unsigned.
    l_slot(block, name, ZuxType::Uint)->i32 = static_cast<int32_t>(value);
    return 0;
}

int zux_param_set_str(ZuxParams *block, const char *name, const char *value) {
    if (!block || !name || !value) return -1;
    l_slot(block, name, ZuxType::Str)->bytes = value;
    return 0;
}

int zux_param_set_jumbo_str(ZuxParams *block, const char *name, const char *value) {
    if (!block || !name || !value) return -1;
    l_slot(block, name, ZuxType::Jumbo)->bytes = value;
    return 0;
}

int zux_param_set_mem(ZuxParams *block, const char *name, const void *bytes, size_t length) {
    if (!block || !name || (!bytes && length)) return -1;
    l_slot(block, name, ZuxType::Mem)->bytes.assign(static_cast<const char *>(bytes), length);
    return 0;
}

int zux_param_set_ptr(ZuxParams *block, const char *name, void *pointer) {
    if (!block || !name) return -1;
    // Only the address is kept, so the caller must keep the object alive while the block may be
    // read.
    l_slot(block, name, ZuxType::Ptr)->ptr = pointer;
    return 0;
}

// Returns 0 with the value, -1 when the parameter or the destination is absent, and -2 when it
// holds no fitting number. The destination is written only on success, so a caller can preset a
// default.
int zux_param_get_int(ZuxParams *args, const char *name, int32_t *value) {
    const ZuxParam *p = zux_engine::find(args, name);
    if (!p || !value) return -1;
    if (p->type == ZuxType::Int || p->type == ZuxType::Uint) {
        *value = p->i32;
        return 0;
    }
    long long v;
    // Numbers may arrive as text from a front end; they are parsed at each read and the stored
    // parameter stays text.
    if (l_isText(*p) && l_decimal(p->bytes, INT32_MIN, INT32_MAX, &v)) {
        *value = static_cast<int32_t>(v);
        return 0;
    }
    return -2;  // present, but not a number
}

int zux_param_get_uint(ZuxParams *args, const char *name, uint32_t *value) {
    const ZuxParam *p = zux_engine::find(args, name);
    if (!p || !value) return -1;
    if (p->type == ZuxType::Int || p->type == ZuxType::Uint) {
        *value = static_cast<uint32_t>(p->i32);
        return 0;
    }
    long long v;
    // The lower bound of 0 refuses "-5" instead of wrapping it to a large number.
    if (l_isText(*p) && l_decimal(p->bytes, 0, UINT32_MAX, &v)) {
        *value = static_cast<uint32_t>(v);
        return 0;
    }
    return -2;
}

int zux_param_get_str_n(ZuxParams *args, const char *name, char *dst, size_t size) {
    const ZuxParam *p = zux_engine::find(args, name);
    // A size of zero has no room for the NUL, and size - 1 below would wrap around.
    if (!p || !dst || size == 0) return -1;
    if (l_cutByNul(*p)) return -2;
    std::string text;
    switch (p->type) {
    case ZuxType::Int: text = std::to_string(p->i32); break;
    case ZuxType::Uint: text = std::to_string(static_cast<uint32_t>(p->i32)); break;
    case ZuxType::Str:
    case ZuxType::Jumbo: text = p->bytes; break;
    case ZuxType::Mem: text.assign(p->bytes.c_str()); break;  // up to the first NUL
    case ZuxType::Ptr: return -2;
    }
    // A longer text is cut and still returns 0: "abcdefghij" into five bytes gives "abcd" and the
    // NUL.
    size_t n = text.size() < size - 1 ? text.size() : size - 1;
    std::memcpy(dst, text.data(), n);
    dst[n] = '\0';
    return 0;
}

int zux_param_get_jumbo_str_n(ZuxParams *args, const char *name, char *dst, size_t size) {
    return zux_param_get_str_n(args, name, dst, size);
}

int zux_param_get_jumbo_str(ZuxParams *args, const char *name, std::string &dst) {
    const ZuxParam *p = zux_engine::find(args, name);
    if (!p) return -1;
    if (p->type == ZuxType::Ptr || l_cutByNul(*p)) return -2;
    if (p->type == ZuxType::Int || p->type == ZuxType::Uint) {
        // The longest number, -2147483648, takes 11 characters and a NUL.
        char buf[16];
        zux_param_get_str_n(args, name, buf, sizeof buf);
        dst = buf;
        return 0;
    }
    dst = p->type == ZuxType::Mem ? std::string(p->bytes.c_str()) : p->bytes;
    return 0;
}

int zux_param_get_mem_n(ZuxParams *args, const char *name, void *dst, size_t size) {
    const ZuxParam *p = zux_engine::find(args, name);
    if (!p || !dst) return -1;
    switch (p->type) {
    case ZuxType::Mem:
        if (p->bytes.size() > size) return -2;  // never cut a record
        // A shorter record leaves the rest of the destination as it was, unlike a text, whose rest
        // is zeroed.
        std::memcpy(dst, p->bytes.data(), p->bytes.size());
        return 0;
    case ZuxType::Str:
    case ZuxType::Jumbo: {
        uint8_t mac[6];
        // Web and controller MACs arrive as text; a six-byte destination is a MAC.
        if (size == 6 && l_parseMac(p->bytes.c_str(), mac) == 0) {
            // Parsed into a local array first, so a text that is no MAC leaves the destination
            // untouched for the plain copy below.
            std::memcpy(dst, mac, 6);
            return 0;
        }
        // A record sent as text keeps its bytes; it may fill the destination
        // exactly (no room for a terminator), and the rest is zeroed.
        if (p->bytes.size() > size) return -2;
        std::memcpy(dst, p->bytes.data(), p->bytes.size());
        std::memset(static_cast<char *>(dst) + p->bytes.size(), 0, size - p->bytes.size());
        return 0;
    }
    case ZuxType::Int:
    case ZuxType::Uint:
        if (size < sizeof(int32_t)) return -2;
        std::memcpy(dst, &p->i32, sizeof(int32_t));
        return 0;
    case ZuxType::Ptr:
        if (size < sizeof(void *)) return -2;
        // Copies the stored address itself, not what it points to.
        std::memcpy(dst, &p->ptr, sizeof(void *));
        return 0;
    }
    return -1;
}

// Hands out a pointer into the block, or the stored pointer for Ptr, without copying. A pointer
// into the block holds only until the block is changed or freed.
int zux_param_get_ptr(ZuxParams *args, const char *name, void **pointer, uint16_t *length) {
    auto *p = const_cast<ZuxParam *>(zux_engine::find(args, name));
    if (!p || !pointer) return -1;
    size_t len = 0;
    switch (p->type) {
    case ZuxType::Str:
    case ZuxType::Jumbo:
        *pointer = p->bytes.data();  // NUL-terminated by std::string
        // The NUL is counted for texts, so "abcdefghij" gives 11, while a Mem record counts just
        // its bytes.
        len = p->bytes.size() + 1;
        break;
    case ZuxType::Mem:
        *pointer = p->bytes.data();
        len = p->bytes.size();
        break;
    case ZuxType::Int:
    case ZuxType::Uint:
        *pointer = &p->i32;
        len = sizeof(int32_t);
        break;
    case ZuxType::Ptr:
        *pointer = p->ptr;
        // The size of the object behind a stored pointer is not known here, so the length is 0.
        len = 0;
        break;
    }
    // The length has 16 bits: anything longer is reported as 65535, though the pointer still
    // reaches the whole value.
    if (length) *length = static_cast<uint16_t>(len > UINT16_MAX ? UINT16_MAX : len);
    return 0;
}
