// Commands of the factory protocol: product data read and set through the
// flash partition API, the test mode, calibration erase and test commands
// that only print.
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "core/dbg.h"
#include "core/debugSwitch.h"
#include "core/logCodes.h"
#include "device/runner.h"
#include "pal/product.h"
#include "platform/nmPartition.h"
#include "platform/swRvmp.h"
#include "platform/swSys.h"

#define RVMP_DBG(fmt, ...) AP_DEBUG(stdout, debugRvmp, "<rvmp>[debug]%s(): %d  -> ", fmt __VA_OPT__(, ) __VA_ARGS__)

namespace {

// One command's view: the request's header and data D, the reply's header
// and data R, and the header size of the version (12 or 28).
struct Cmd {
    const uint8_t *req;
    uint8_t *rep;
    size_t off;
    const uint8_t *d() const { return req + off; }
    uint8_t *r() const { return rep + off; }
    // The fields touched here sit at the same offsets in both header versions. The dispatchers
    // copy the request header into the reply first, so version, type, packet id and subtype go
    // back unchanged and only code, info and length are replaced.
    void answer(uint8_t info, uint32_t length) const {
        rep[2] = 2;
        rep[3] = info;
        rvmpSetLength(rep, length);
    }
};

using CmdFn = void (*)(const Cmd &);

// The partition call reports how many bytes it read. Anything other than the full 40 becomes -1,
// so a partly filled buffer is treated as a failure and not as an ID.
int readFlashDeviceId(uint8_t *id) { return nm_api_readPtnFromNvram("device-id", id, 40) == 40 ? 0 : -1; }
int writeFlashDeviceId(const uint8_t *id) { return nm_api_writePtnToNvram("device-id", id, 40); }
int readFlashRegion(uint8_t *region) { return nm_api_readPtnFromNvram("region", region, 8) == 8 ? 0 : -1; }
int writeFlashRegion(const uint8_t *region) {
    int rc = nm_api_writePtnToNvram("region", region, 8);
    if (rc == 0) RVMP_DBG("write region success len=%d\n\r\n", 8);
    return rc;
}

// Applied only to the first byte of a stored device ID, as the sign that the partition holds one.
bool isHex(char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }

// Depends on the test mode: swRvmpdInit sets it to 1 and rvmp_cancelTest to 0, after which this
// command fails. A refusal changes the info byte alone, so the code and length of the request stay
// in the reply.
void rvmp_sysInit(const Cmd &c) {
    if (rvmpGetTestMode() != 1) {
        c.rep[3] = RVMP_FAIL;
        return;
    }
    c.rep[3] = RVMP_OK;
    rvmpSetLength(c.rep, 0);
    // The header size tells the versions apart. Version 2 answers with subtype 12 and code 2,
    // while version 1 answers with type 4 and code 1, so the reply does not go through answer(),
    // which would set code 2 for both.
    if (c.off == kRvmpV2Header) {
        c.rep[10] = 12;
        c.rep[2] = 2;
    } else {
        c.rep[1] = 4;
        c.rep[2] = 1;
    }
}

// Frees the session slot as well as ending the test mode, so the next version 2 sender whose
// packet decodes can take it. rvmpClearClient locks the session mutex itself, so this must not run
// with that mutex held.
void rvmp_cancelTest(const Cmd &c) {
    rvmpSetTestMode(0);
    rvmpClearClient();
    c.answer(RVMP_OK, 0);
}

void testConfigMacAddr(const Cmd &c) {
    const uint8_t *m = c.d();
    // Seventeen characters and the NUL, for example "02:11:22:33:44:55".
    char text[18];
    std::snprintf(text, sizeof text, "%02x:%02x:%02x:%02x:%02x:%02x", m[0], m[1], m[2], m[3], m[4], m[5]);
    // A group, all-zero or all-ones address is refused and nothing is stored.
    const bool ok = swSysMacIsValid(m) && (swSysSetDefaultMac(m) & 0xFF) == 0;
    // The text goes to the log on both outcomes. A request that carries no data reads as
    // 00:00:00:00:00:00 and ends in the failure branch.
    if (ok)
        logEvent<LOG_RVMP_WRITE_MAC>(static_cast<const char *>(text));
    else
        logEvent<LOG_RVMP_FAIL_WRITE_MAC>(static_cast<const char *>(text));
    c.answer(ok ? RVMP_OK : RVMP_FAIL, 0);
}

// The address takes six bytes and two zero bytes fill it up to eight. The length is 8 on failure
// too, so a tool must look at the info byte before using the data.
void testGetMacAddr(const Cmd &c) {
    const bool ok = (swSysGetDefaultMac(c.r()) & 0xFF) == 0;
    c.r()[6] = c.r()[7] = 0;
    c.answer(ok ? RVMP_OK : RVMP_FAIL, 8);
}

void testGetProductId(const Cmd &c) {
    const uint32_t id = getProductId();
    // Most significant byte first, with shifts of 24, 16, 8 and 0: an id of 0x12345678 is sent as
    // 12 34 56 78.
    for (int i = 0; i < 4; ++i) c.r()[i] = static_cast<uint8_t>(id >> (24 - 8 * i));
    c.answer(RVMP_OK, 4);
}

void testConfigPin(const Cmd &c) {
    std::printf("[%s] FIXME: pinCode not used\n", "testConfigPin");
    c.answer(RVMP_FAIL, 0);
}

void rvmp_eraseWlanCalData(const Cmd &c) {
    static const char kErase[] = "eraseWlanCalData";
    const char *d = reinterpret_cast<const char *>(c.d());
    std::printf("pRcvDataBuff = %.64s, RVMP_ERASE_WLAN_CAL_DATA = %s\n", d, kErase);
    // Compares the 16 letters without the terminating NUL, so the data only has to begin with the
    // word and whatever follows it is ignored.
    if (std::strncmp(d, kErase, sizeof kErase - 1) == 0) {
        // The value is set before the commit, since the commit writes out what has been set up to
        // then.
        dev_system("nvram set rftestflag=0");
        dev_system("nvram commit");
        std::printf("*************rvmp mock swEraseRadioData*****************\n");
        std::printf("RVMP: Erase WLAN CAL_DATA Success.\n");
        c.answer(RVMP_OK, 0);
        return;
    }
    std::printf("rvmp has started %d second.\n", static_cast<int>(rvmpSecondsSinceStart()));
    c.answer(RVMP_FAIL, 0);
}

void testConfigDeviceID(const Cmd &c) {
    const bool ok = writeFlashDeviceId(c.d()) == 0;
    std::printf(ok ? "RVMP: testConfigDeviceID write DeviceID success\n" : "RVMP: testConfigDeviceID write DeviceID failed\n");
    // The ID is forty bytes with no terminator of its own, so the precision of 40 keeps the print
    // within it.
    std::printf("testConfigDeviceID: The recived DeviceID = %.40s\n", reinterpret_cast<const char *>(c.d()));
    c.answer(ok ? RVMP_OK : RVMP_FAIL, 0);
}

void testGetDeviceID(const Cmd &c) {
    uint8_t id[40];
    if (readFlashDeviceId(id) != 0) {
        std::printf("RVMP: testGetDeviceID read DeviceID failed\n");
        c.answer(RVMP_FAIL, 0);
        return;
    }
    // When the first byte is not a hex digit, as with a partition full of 0x00 or 0xFF, the tool
    // receives forty '0' characters. Only the local copy changes; the flash keeps its content.
    if (!isHex(static_cast<char>(id[0]))) {
        std::printf("testConfigDeviceID: DeviceID INVALID !\n");
        std::memset(id, '0', sizeof id);
    }
    std::memcpy(c.r(), id, sizeof id);
    // This NUL ends the string for the print below and is part of the reply, hence the length of
    // 41 for a 40-byte ID. In version 2 rvmp_enCode then pads the 41 bytes to 48.
    c.r()[40] = 0;
    std::printf("testConfigDeviceID: The replied pRplyDataBuff = %s\n", reinterpret_cast<const char *>(c.r()));
    std::printf("testConfigDeviceID: The replied DeviceID = %.40s\n", reinterpret_cast<const char *>(id));
    std::printf("RVMP: testGetDeviceID read DeviceID success\n");
    c.answer(RVMP_OK, 41);
}

void rvmp_set_region(const Cmd &c) { c.answer(writeFlashRegion(c.d()) == 0 ? RVMP_OK : RVMP_FAIL, 0); }

// All eight bytes are copied but the length counts only up to the first NUL: "US" followed by
// zeros gives 2, and a region that fills the field gives 8.
void rvmp_get_region(const Cmd &c) {
    uint8_t region[8];
    if (readFlashRegion(region) != 0) {
        c.answer(RVMP_FAIL, 0);
        return;
    }
    std::memcpy(c.r(), region, sizeof region);
    c.answer(RVMP_OK, static_cast<uint32_t>(strnlen(reinterpret_cast<const char *>(region), sizeof region)));
}

// The match is exact and case-sensitive, so the caller has to strip any padding first.
int parseCmdSysOperFunc(const std::string &t) {
    if (t == "init" || t == "reset") {
        std::printf("*************rvmp mock swResetUsrconf*****************\n");
        return RVMP_OK;
    }
    if (t == "save") {
        std::printf("*************rvmp mock usrconf_save*****************\n");
        return RVMP_OK;
    }
    if (t == "reboot") {
        std::printf("*************rvmp mock swReboot*****************\n");
        return RVMP_OK;
    }
    return RVMP_FAIL;
}

// Version 2 data comes in whole 8-byte blocks, so "save" arrives as four letters and four NULs;
// the trailing NULs are dropped before the comparison. The header's length is used as it stands
// because kSpecial is the only way in, after rvmp_deCode has bounded it. A call from
// rvmp_versionOneOpt would need a bound of its own.
void rvmpSysOperCmd(const Cmd &c) {
    size_t n = rvmpGetLength(c.req);
    const char *d = reinterpret_cast<const char *>(c.d());
    while (n > 0 && d[n - 1] == '\0') --n;
    const std::string t(d, n);
    c.answer(static_cast<uint8_t>(t.size() < 25 ? parseCmdSysOperFunc(t) : RVMP_FAIL), 0);
}

// Version-1 commands that change product data; refused in normal mode.
void refusedWrite(const Cmd &c) {
    RVMP_DBG("RVMP v1: product data is read-only in normal mode.\r\n\r\n");
    c.answer(RVMP_FAIL, 0);
}

// Gate for the version 1 commands that change product data: the handler runs only while
// rvmpV1WritesOpen() is true. The texts may be null for no output, and the closing one is printed
// after a refusal as well.
void v1Write(const Cmd &c, CmdFn fn, const char *before, const char *after) {
    if (before) std::printf("%s\n", before);
    if (rvmpV1WritesOpen())
        fn(c);
    else
        refusedWrite(c);
    if (after) std::printf("%s\n", after);
}

// Runs the handler in either mode. Besides the reads it carries commands such as rvmp_cancelTest
// and rvmp_sysInit; a new command that stores product data belongs in v1Write.
void v1Read(const Cmd &c, CmdFn fn, const char *before, const char *after) {
    if (before) std::printf("%s\n", before);
    fn(c);
    if (after) std::printf("%s\n", after);
}

struct SpecialRow {
    uint8_t subType;
    CmdFn fn;
};
// Maps the version 2 subtype to its handler. Several handlers appear under two numbers, such as 54
// and 100 for testConfigDeviceID. The search stops at the first match, so each number may appear
// only once.
constexpr SpecialRow kSpecial[] = {
    {12, rvmp_sysInit},         {3, rvmpSysOperCmd},         {10, testGetProductId},    {6, testConfigMacAddr},
    {64, testGetMacAddr},       {13, testConfigPin},         {7, rvmp_cancelTest},      {99, rvmp_eraseWlanCalData},
    {17, rvmp_eraseWlanCalData}, {54, testConfigDeviceID},   {53, testGetDeviceID},     {55, testGetMacAddr},
    {100, testConfigDeviceID},  {101, testGetDeviceID},      {31, rvmp_set_region},     {32, rvmp_get_region},
};

}  // namespace

// Expects a request already decoded by rvmp_deCode and a reply buffer the caller has cleared. The
// result is 0 even for an unknown subtype; the outcome is in the info byte, and the caller encodes
// the reply.
int specialCmdOpt(const uint8_t *request, uint8_t *reply) {
    const Cmd c{request, reply, kRvmpV2Header};
    std::memcpy(reply, request, kRvmpV2Header);
    for (const auto &row : kSpecial)
        if (row.subType == request[10]) {
            logEvent<LOG_RVMP_RECEIVED_RVMPV2_SPECIAL_CMD>(static_cast<int>(row.subType));
            row.fn(c);
            return 0;
        }
    c.answer(RVMP_UNKNOWN_SUBTYPE, 0);
    return 0;
}

int rvmp_versionOneOpt(const uint8_t *request, size_t length, uint8_t *reply) {
    // A datagram shorter than its header is not read past its end.
    if (length < kRvmpV1Header) return 0;
    // D past what was received reads as zero bytes, never beyond the buffer.
    static thread_local std::vector<uint8_t> work(kRvmpBufSize + 1);
    // The buffer is reused between datagrams, so without clearing, a short request would read data
    // left by a longer one. Its one byte beyond kRvmpBufSize stays zero and ends any string in the
    // data.
    std::memset(work.data(), 0, work.size());
    std::memcpy(work.data(), request, length < kRvmpBufSize ? length : kRvmpBufSize);
    const Cmd c{work.data(), reply, kRvmpV1Header};
    std::memcpy(reply, work.data(), kRvmpV1Header);
    const uint8_t type = work[1], sub = work[10];
    logEvent<LOG_RVMP_RECEIVED_RVMPV1_CMD>(static_cast<int>(type));
    // Types 1 and 2 name the command in the subtype, while the other types are the command
    // themselves. Type 1 with subtype 54 and type 54 both store the device ID.
    switch (type) {
    case 1:
    case 2:
        if (type == 1 && sub == 54)
            v1Write(c, testConfigDeviceID, "RVMP v1: Receive config DeviceID request, configing... \r",
                    "RVMP v1: Config DeviceID over. \r");
        else if (type == 1 && sub == 6)
            v1Write(c, testConfigMacAddr, "RVMP v1: Receive config MAC request, configing... \r", "RVMP v1: Config MAC over. \r");
        else if (type == 2 && sub == 53)
            v1Read(c, testGetDeviceID, "RVMP v1: Receive geting the DeviceID request. \r", "RVMP v1: Get the DeviceID over. \r");
        else if (type == 2 && sub == 55)
            v1Read(c, testGetMacAddr, "RVMP v1: Receive geting the MAC Address request. \r",
                   "RVMP v1: Get the MAC Address over. \r");
        else {
            // The header again with zero bytes, never more than were received.
            const uint32_t received = static_cast<uint32_t>(length - kRvmpV1Header);
            // A 20-byte datagram that claims 100 data bytes has received 8, so the reply's length
            // becomes 8 and 20 bytes go out. The data are zeros because rvmpEntry clears the reply
            // buffer before each packet.
            const uint32_t claimed = rvmpGetLength(work.data());
            rvmpSetLength(reply, claimed < received ? claimed : received);
        }
        break;
    case 6: v1Write(c, testConfigMacAddr, nullptr, nullptr); break;
    case 7: v1Read(c, rvmp_cancelTest, nullptr, nullptr); break;
    case 10: v1Read(c, testGetProductId, nullptr, nullptr); break;
    case 12: v1Read(c, rvmp_sysInit, nullptr, nullptr); break;
    case 13: v1Read(c, testConfigPin, nullptr, nullptr); break;
    case 17:
    case 99: v1Write(c, rvmp_eraseWlanCalData, nullptr, nullptr); break;
    case 31: v1Write(c, rvmp_set_region, "RVMP: Receive seting the Region request. \r", "RVMP: Set the Region over. \r"); break;
    case 32: v1Read(c, rvmp_get_region, "RVMP: Receive geting the Region request. \r", "RVMP: Get the Region over. \r"); break;
    case 53:
    case 101:
        v1Read(c, testGetDeviceID, "RVMP: Receive geting the DeviceID request. \r", "RVMP: Get the DeviceID over. \r");
        break;
    case 54:
    case 100:
        v1Write(c, testConfigDeviceID, "RVMP: Receive config DeviceID request, configing... \r", "RVMP: Config DeviceID over. \r");
        break;
    case 55: v1Read(c, testGetMacAddr, nullptr, nullptr); break;
    // An unlisted type gets no reply at all, unlike an unknown version 2 subtype.
    default: return 0;
    }
    // The sum is made in 64 bits because a length echoed from the request can be close to 2^32: 12
    // + 0xFFFFFFFF would wrap to 11 in 32 bits. Totals above the buffer size are not sent.
    const uint64_t total = kRvmpV1Header + static_cast<uint64_t>(rvmpGetLength(reply));
    return total <= kRvmpBufSize ? static_cast<int>(total) : 0;
}
