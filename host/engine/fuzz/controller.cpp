// Fuzz target: controller request bodies through the JSON decoding and
// every parameter getter.
#include <cstddef>
#include <cstdint>
#include <string>

#include "engine/controller.h"
#include "engine/engine_internal.h"

// Decodes the input as a controller request body and reads each resulting parameter through six
// getters, whatever its type. Their results are ignored: the run looks for crashes and for
// refusals without a reason.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    ZuxParamsHolder p;
    std::string func, err;
    if (controller_decode(reinterpret_cast<const char *>(data), size, func, p, err) != 0) {
        if (err.empty()) __builtin_trap();  // a refusal always says why
        return 0;
    }
    for (const ZuxParam &e : p.p->items) {
        const char *n = e.name.c_str();
        int32_t i;
        uint32_t u;
        // Small enough that longer texts are cut.
        char small[8];
        // Six bytes let a text parameter reach the MAC parsing.
        uint8_t mem[6];
        std::string big;
        void *ptr;
        uint16_t len;
        zux_param_get_int(p, n, &i);
        zux_param_get_uint(p, n, &u);
        zux_param_get_str(p, n, small);
        zux_param_get_jumbo_str(p, n, big);
        zux_param_get_mem(p, n, &mem);
        zux_param_get_ptr(p, n, &ptr, &len);
    }
    return 0;
}
