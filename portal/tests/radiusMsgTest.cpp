// RADIUS messages: building, hiding the password, decoding, the Response
// Authenticator check and printing.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "portal/radiusMsg.h"
#include "radiusPeer.h"

namespace {

using radius_peer::Bytes;

// Builds RADIUS messages in memory or decodes them from bytes, and compares the results with wire
// bytes written as hex text. hex turns two digits into one byte and drops an odd last digit; Msg
// owns a message and frees it through radius_msg_free. The header and attribute pointers reach
// into the message's buffer, so the tests can check lengths and offsets directly. Building has an
// order: the authenticator goes in before the password is hidden, and the length is set after the
// last attribute.
Bytes hex(const std::string &h) {
    Bytes b;
    for (size_t i = 0; i + 1 < h.size(); i += 2) b.push_back(uint8_t(std::stoi(h.substr(i, 2), nullptr, 16)));
    return b;
}

[[maybe_unused]] Bytes wire(const RadiusMsg *m) { return Bytes(m->buf, m->buf + m->used); }

// Lets unique_ptr release a message through the library's own function instead of delete.
// unique_ptr does not call it for null, so a failed decode can be held in a Msg too.
struct MsgDeleter {
    void operator()(RadiusMsg *m) const { radius_msg_free(m); }
};
using Msg = std::unique_ptr<RadiusMsg, MsgDeleter>;

// RFC 2865 section 7.1.
const Bytes kRfcAuth = hex("0f403f9473978057bd83d5cb98f4227a");
const std::string kRfcSecret = "xyzzy5461";

TEST(RadiusMsg, HidesThePasswordAsTheRfcExample) {
    Msg m(radius_msg_create(RADIUS_CODE_ACCESS_REQUEST, 0));
    ASSERT_TRUE(m);
    // A fixed authenticator in place of a random one, since the hidden password depends on it and
    // is compared with known bytes. It must be there before the password is added.
    std::memcpy(m->hdr->authenticator, kRfcAuth.data(), 16);
    ASSERT_TRUE(radius_msg_add_attr(m.get(), RADIUS_ATTR_USER_NAME, "nemo", 4));
    uint8_t *a = radius_msg_add_hidden_password(m.get(), reinterpret_cast<const uint8_t *>("arctangent"), 10,
                                                reinterpret_cast<const uint8_t *>(kRfcSecret.data()), kRfcSecret.size());
    ASSERT_TRUE(a);
    // Type 2, then length 0x12, which is 18: two bytes of head and one 16-byte block for the 10
    // characters.
    EXPECT_EQ(Bytes(a, a + 18), hex("02120dbe708d93d413ce3196e43f782a0aee"));
    radius_msg_set_length(m.get());
    EXPECT_EQ(m->hdr->length[0], 0);
    EXPECT_EQ(m->hdr->length[1], 20 + 6 + 18);
}

TEST(RadiusMsg, PasswordLengthsPadToBlocksAndUnhide) {
    const std::string secret = "testing123";
    struct Case {
        size_t length;
        size_t valueLength;  // 0: refused
    };
    // The value is padded with zeros to whole 16-byte blocks: 17 characters need 32 bytes, and an
    // empty password still takes one block. 128 is the longest accepted.
    for (Case c : {Case{0, 16}, {10, 16}, {16, 16}, {17, 32}, {32, 32}, {128, 128}, {129, 0}}) {
        Msg m(radius_msg_create(RADIUS_CODE_ACCESS_REQUEST, 7));
        ASSERT_EQ(radius_msg_set_req_auth(m.get(), nullptr, 0), 0);
        std::string pw;
        for (size_t i = 0; i < c.length; ++i) pw.push_back(char('a' + i % 26));
        uint8_t *a = radius_msg_add_hidden_password(m.get(), reinterpret_cast<const uint8_t *>(pw.data()), pw.size(),
                                                    reinterpret_cast<const uint8_t *>(secret.data()), secret.size());
        if (c.valueLength == 0) {
            EXPECT_EQ(a, nullptr) << c.length;
            continue;
        }
        ASSERT_TRUE(a) << c.length;
        // The attribute's length byte counts its own two head bytes, so 17 characters give 32 + 2
        // = 34.
        EXPECT_EQ(a[1], c.valueLength + 2) << c.length;
        // unhide cuts at the first zero byte to drop the padding, which works because these
        // passwords are made of letters only.
        EXPECT_EQ(radius_peer::unhide(Bytes(a + 2, a + a[1]), secret, m->hdr->authenticator), pw) << c.length;
    }
}

TEST(RadiusMsg, RequestAuthenticatorsAreRandomNotDerivedFromTheMac) {
    const uint8_t mac[6] = {0, 0x11, 0x22, 0x33, 0x44, 0x55};
    Msg a(radius_msg_create(1, 1)), b(radius_msg_create(1, 1));
    ASSERT_EQ(radius_msg_set_req_auth(a.get(), mac, 6), 0);
    ASSERT_EQ(radius_msg_set_req_auth(b.get(), mac, 6), 0);
    // Code, identifier and MAC are the same for both messages, so a value derived from them would
    // come out equal here.
    EXPECT_NE(std::memcmp(a->hdr->authenticator, b->hdr->authenticator, 16), 0);
    EXPECT_NE(Bytes(a->hdr->authenticator, a->hdr->authenticator + 16), Bytes(16, 0));
}

TEST(RadiusMsg, AttributeLimitAndGrowthKeepPointersRight) {
    Msg m(radius_msg_create(1, 1));
    // The length is one byte and counts the type and length bytes as well, so a value can have at
    // most 255 - 2 = 253 bytes.
    Bytes v253(253, 0xab);
    testing::internal::CaptureStdout();
    EXPECT_EQ(radius_msg_add_attr(m.get(), 26, v253.data(), 254), nullptr);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "radius_msg_add_attr: too long attribute (254 bytes)\n");
    // 20 attributes of 255 bytes: the buffer and the pointer array both grow.
    for (int i = 0; i < 20; ++i) {
        // Numbers the attributes in their first value byte, so that the loop below can tell them
        // apart.
        v253[0] = uint8_t(i);
        ASSERT_TRUE(radius_msg_add_attr(m.get(), 26, v253.data(), v253.size()));
    }
    EXPECT_EQ(m->used, 20u + 20 * 255);
    EXPECT_GE(m->size, m->used);
    ASSERT_EQ(m->count, 20u);
    for (size_t i = 0; i < m->count; ++i) {
        // When the buffer moves as it grows, the stored pointers must follow it. Attribute 3, for
        // example, has to be at 20 + 3 * 255 = 785 in the current buffer.
        EXPECT_EQ(m->attrs[i], m->buf + 20 + i * 255);
        EXPECT_EQ(m->attrs[i][2], i);
    }
    EXPECT_TRUE(radius_msg_add_u32(m.get(), RADIUS_ATTR_NAS_PORT_TYPE, 19));
    // Type 0x3d is 61, length 6, then 19 as four bytes with the highest first.
    EXPECT_EQ(Bytes(m->attrs[20], m->attrs[20] + 6), hex("3d0600000013"));
}

TEST(RadiusMsg, DecodeRefusesWhatDoesNotFit) {
    // The length field 0x0026 is 38: a 20-byte header and three attributes of 6 bytes, which start
    // at 20, 26 and 32. Their length bytes are therefore at 21, 27 and 33, the places the cases
    // change.
    const Bytes ok = hex("02000026" "86fe220e7624ba2a1005f6bf9b55e0b2" "0606000000010f06000000000e06c0a80103");
    auto with = [&](size_t at, uint8_t v) {
        Bytes b = ok;
        b[at] = v;
        return b;
    };
    Bytes trailing = ok;
    trailing.insert(trailing.end(), {1, 2, 3, 4});
    struct Case {
        const char *what;
        Bytes data;
        bool decodes;
        const char *printed;
    };
    // The limit is the length field and not the datagram. With 7 at byte 33 the last attribute
    // would end at 32 + 7 = 39, past 38. With 8 and four trailing bytes it would end at 40, which
    // is inside the 42 bytes received but still outside the message.
    const Case cases[] = {
        {"the RFC reply", ok, true, ""},
        {"19 bytes", Bytes(ok.begin(), ok.begin() + 19), false, ""},
        {"length field 19", with(3, 19), false, "Invalid RADIUS message length\n"},
        {"length field past the datagram", with(3, 39), false, "Invalid RADIUS message length\n"},
        {"4 trailing bytes", trailing, true, "Ignored 4 extra bytes after RADIUS message\n"},
        {"attribute length 0", with(21, 0), false, ""},
        {"attribute length 1", with(21, 1), false, ""},
        {"attribute overruns the message", with(33, 7), false, ""},
        {"attribute overruns into trailing bytes", [&] { Bytes b = trailing; b[33] = 8; return b; }(), false,
         "Ignored 4 extra bytes after RADIUS message\n"},
        {"header only", hex("0200001486fe220e7624ba2a1005f6bf9b55e0b2"), true, ""},
    };
    for (const Case &c : cases) {
        testing::internal::CaptureStdout();
        Msg m(radius_msg_decode(c.data.data(), c.data.size()));
        EXPECT_EQ(testing::internal::GetCapturedStdout(), c.printed) << c.what;
        EXPECT_EQ(bool(m), c.decodes) << c.what;
        // The header-only message decodes too but has no attributes, so it is left out. With
        // trailing bytes, used must still be 38 and not 42.
        if (m && c.data.size() >= ok.size()) {
            EXPECT_EQ(m->used, 38u) << c.what;
            EXPECT_EQ(m->count, 3u) << c.what;
        }
    }
}

TEST(RadiusMsg, ResponseAuthenticatorCheck) {
    const Bytes reply = hex("02000026" "86fe220e7624ba2a1005f6bf9b55e0b2" "0606000000010f06000000000e06c0a80103");
    Msg r(radius_msg_decode(reply.data(), reply.size()));
    Msg req(radius_msg_create(1, 0));
    // A reply is signed over its own bytes with the request's authenticator in place of its own,
    // followed by the secret. The authenticator is thus all the check needs from the request.
    std::memcpy(req->hdr->authenticator, kRfcAuth.data(), 16);
    const auto *secret = reinterpret_cast<const uint8_t *>(kRfcSecret.data());
    EXPECT_EQ(radius_msg_check_resp_auth(r.get(), secret, kRfcSecret.size(), req.get()), 0);

    testing::internal::CaptureStdout();
    EXPECT_EQ(radius_msg_check_resp_auth(r.get(), reinterpret_cast<const uint8_t *>("xyzzy5462"), 9, req.get()), 1);
    // The secret is right again in the next call, so the one flipped bit alone must make the check
    // fail.
    req->hdr->authenticator[15] ^= 1;
    EXPECT_EQ(radius_msg_check_resp_auth(r.get(), secret, kRfcSecret.size(), req.get()), 1);
    EXPECT_EQ(radius_msg_check_resp_auth(r.get(), secret, kRfcSecret.size(), nullptr), 1);
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "Response Authenticator invalid!\nResponse Authenticator invalid!\nNo matching Access-Request message found\n");
}

TEST(RadiusMsg, PrintsAnAccessRequestWithoutThePassword) {
    Msg m(radius_msg_create(RADIUS_CODE_ACCESS_REQUEST, 5));
    radius_msg_set_req_auth(m.get(), nullptr, 0);
    // The last byte is a control character, which the printer shows as <01> instead of sending it
    // to the terminal.
    radius_msg_add_attr(m.get(), RADIUS_ATTR_USER_NAME, "bob\x01", 4);
    radius_msg_add_hidden_password(m.get(), reinterpret_cast<const uint8_t *>("hunter2"), 7,
                                   reinterpret_cast<const uint8_t *>("s"), 1);
    radius_msg_add_attr(m.get(), RADIUS_ATTR_CALLING_STATION_ID, "00-11-22-33-44-55", 17);
    radius_msg_add_u32(m.get(), RADIUS_ATTR_NAS_PORT_TYPE, 19);
    radius_msg_add_attr(m.get(), RADIUS_ATTR_NAS_IP_ADDRESS, "\xc0\xa8\x01\x03", 4);
    radius_msg_add_attr(m.get(), 24, "\x01\xff", 2);
    radius_msg_add_attr(m.get(), 200, "zz", 2);
    // Needed before printing, because the length is shown from the header: 20 + 6 + 18 + 19 + 6 +
    // 6 + 4 + 4 = 83.
    radius_msg_set_length(m.get());
    testing::internal::CaptureStdout();
    radius_msg_print(m.get());
    // The form of a value follows its attribute type: text, number, address or hex bytes. The
    // password and the unknown type 200 get only their heading line, so the password's bytes do
    // not appear even in hidden form.
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "RADIUS message: code=1 (Access-Request) identifier=5 length=83\n"
              "   Attribute 1 (User-Name) length=6\n"
              "      Value: 'bob<01>'\n"
              "   Attribute 2 (User-Password) length=18\n"
              "   Attribute 31 (Calling-Station-Id) length=19\n"
              "      Value: '00-11-22-33-44-55'\n"
              "   Attribute 61 (NAS-Port-Type) length=6\n"
              "      Value: 19\n"
              "   Attribute 4 (NAS-IP-Address) length=6\n"
              "      Value: 192.168.1.3\n"
              "   Attribute 24 (State) length=4\n"
              "      Value: 01 ff\n"
              "   Attribute 200 (?Unknown?) length=4\n");
    EXPECT_STREQ(radius_msg_code_name(11), "Access-Challenge");
    EXPECT_STREQ(radius_msg_code_name(6), "?Unknown?");
}

}  // namespace
