// Message service. On the host nothing listens: every message is recorded,
// and a reboot request ends the daemon so that scripts/run can start it
// again on the same device folder, instead of rebooting the host.
#include "pal/qnmsg.h"

#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <thread>

#include "device/journal.h"
#include "device/ledd.h"

namespace {

// The first payload word says what the system process is asked to do.
constexpr uint32_t kCommandReboot = 1;
constexpr uint32_t kMaxPayload = 4096;
// The web front end answers a reboot request before the device goes down.
constexpr int kRebootGraceMs = 1000;

struct MsgState {
    std::mutex lock;
    std::vector<qnmsg_test::Sent> sent;
    std::vector<std::string> startUps;
    void (*rebootHook)() = nullptr;
};
MsgState &state() {
    static MsgState *s = new MsgState;
    return *s;
}

void reboot() {
    void (*hook)();
    {
        std::lock_guard<std::mutex> g(state().lock);
        hook = state().rebootHook;
    }
    journal::recordf(journal::Kind::Note, "reboot: daemon exits with status %d", kRebootExitStatus);
    if (hook) {
        hook();
        return;
    }
    std::fprintf(stderr, "reboot requested: the daemon exits with status %d\n", kRebootExitStatus);
    std::thread([] {
        std::this_thread::sleep_for(std::chrono::milliseconds(kRebootGraceMs));
        std::fflush(nullptr);
        _exit(kRebootExitStatus);
    }).detach();
}

}  // namespace

int qnmsg_send(const QnMsgEnvelope *envelope) {
    if (!envelope || !envelope->payload || envelope->length > kMaxPayload) return -1;
    qnmsg_test::Sent m;
    const uint8_t *e = reinterpret_cast<const uint8_t *>(envelope);
    std::memcpy(m.header, e, sizeof m.header);
    const uint8_t *p = static_cast<const uint8_t *>(envelope->payload);
    m.payload.assign(p, p + envelope->length);

    uint32_t command = 0xFFFFFFFFu;
    if (m.payload.size() >= 4) std::memcpy(&command, m.payload.data(), 4);
    size_t used = m.payload.size();
    while (used > 0 && m.payload[used - 1] == 0) --used;
    std::string hex;
    char b[4];
    for (size_t i = 0; i < used; ++i) {
        std::snprintf(b, sizeof b, "%02x", m.payload[i]);
        hex += b;
    }
    journal::recordf(journal::Kind::Message, "qnmsg type %u len %u: %s", envelope->type, envelope->length, hex.c_str());
    {
        std::lock_guard<std::mutex> g(state().lock);
        state().sent.push_back(std::move(m));
    }
    if (command == 0) ledd_request(static_cast<const uint8_t *>(envelope->payload), envelope->length);
    if (command == kCommandReboot) reboot();
    return 0;
}

int appStartUpRsp(const char *name) {
    std::string n = name ? name : "";
    journal::recordf(journal::Kind::Note, "startup %s", n.c_str());
    std::lock_guard<std::mutex> g(state().lock);
    state().startUps.push_back(std::move(n));
    return 0;
}

namespace qnmsg_test {

std::vector<Sent> sent() {
    std::lock_guard<std::mutex> g(state().lock);
    return state().sent;
}

std::vector<std::string> startUps() {
    std::lock_guard<std::mutex> g(state().lock);
    return state().startUps;
}

void clear() {
    std::lock_guard<std::mutex> g(state().lock);
    state().sent.clear();
    state().startUps.clear();
}

void onReboot(void (*hook)()) {
    std::lock_guard<std::mutex> g(state().lock);
    state().rebootHook = hook;
}

}  // namespace qnmsg_test
