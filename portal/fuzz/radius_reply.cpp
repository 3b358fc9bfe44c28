// Fuzz target: a datagram from the RADIUS server through the decoder, the
// Response Authenticator check against a request, and the printer.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>

#include "portal/radiusMsg.h"

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
    std::freopen("/dev/null", "w", stdout);  // the decoder's and printer's lines
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    RadiusMsg *reply = radius_msg_decode(data, size);
    if (!reply) return 0;
    RadiusMsg *request = radius_msg_create(RADIUS_CODE_ACCESS_REQUEST, reply->hdr->identifier);
    if (request) {
        std::memset(request->hdr->authenticator, 0x5a, 16);
        radius_msg_add_attr(request, RADIUS_ATTR_USER_NAME, "alice", 5);
        radius_msg_check_resp_auth(reply, reinterpret_cast<const uint8_t *>("testing123"), 10, request);
    }
    radius_msg_print(reply);
    // Growing a decoded message moves its attribute pointers.
    radius_msg_add_attr(reply, 26, data, size > 253 ? 253 : size);
    radius_msg_print(reply);
    radius_msg_free(request);
    radius_msg_free(reply);
    return 0;
}
