// RADIUS task: the thread "radiusTask" owns the RADIUS client and takes its
// work from a private System V queue; a one-second tick reads replies and
// retransmits. The portal queues requests and polls the outcome per MAC.
#pragma once
#include <cstddef>
#include <cstdint>
#include <sys/types.h>

inline constexpr key_t RADIUS_QUEUE_KEY = 43;
inline constexpr size_t RADIUS_MSG_BODY = 72;
inline constexpr int RADIUS_QUERY_MAX = 30;

enum : long { RADIUS_MSG_SERVER_CHANGE = 1, RADIUS_MSG_ACCESS_REQUEST = 2, RADIUS_MSG_GATEWAY_CHANGE = 3 };

struct RadiusServerChangeBody {
    char server[16];  // dotted text
    uint16_t port;
    char secret[54];
};
static_assert(sizeof(RadiusServerChangeBody) == RADIUS_MSG_BODY && offsetof(RadiusServerChangeBody, port) == 16 &&
              offsetof(RadiusServerChangeBody, secret) == 18);

struct RadiusAccessRequestBody {
    uint8_t mac[6];
    char user[32];      // zero-padded; 32 characters fill it without terminator
    char password[32];  // the same
    uint8_t zero[2];
};
static_assert(sizeof(RadiusAccessRequestBody) == RADIUS_MSG_BODY && offsetof(RadiusAccessRequestBody, user) == 6 &&
              offsetof(RadiusAccessRequestBody, password) == 38);

// The queue's message: the type word (a long, as the queue calls want it),
// then the 72-byte body, in host byte order; it never leaves the process.
struct RadiusTaskMsg {
    long mtype;
    union {
        uint8_t raw[RADIUS_MSG_BODY];
        RadiusServerChangeBody server;
        RadiusAccessRequestBody access;
    } body;
};
static_assert(offsetof(RadiusTaskMsg, body) == sizeof(long) && sizeof(RadiusTaskMsg::body) == RADIUS_MSG_BODY);

enum : uint8_t { RADIUS_QUERY_PENDING = 1, RADIUS_QUERY_ACCEPT = 2, RADIUS_QUERY_REJECT = 3, RADIUS_QUERY_TIMEOUT = 4 };

struct RadiusQueryEntry {
    uint8_t mac[6];
    uint8_t state;
    long since;  // monotonic second of the last state change
};

// Outcomes of radius_api_get_access_result.
enum : int { RADIUS_RESULT_ACCEPT = 0, RADIUS_RESULT_REJECT = -1, RADIUS_RESULT_PENDING = -2, RADIUS_RESULT_TIMEOUT = -3 };

// Finished rows, and pending rows whose request no longer waits, are dropped
// after this many seconds: longer than the 27 s of retransmissions.
inline constexpr long RADIUS_QUERY_LIFETIME = 60;

int radius_task_init();
int radius_api_notify_server_change(const char *server, uint16_t port, const char *secret);
int radius_api_send_access_request(const uint8_t mac[6], const char *user, const char *password);
// -1 when the MAC has no row; else 0 with the outcome.
int radius_api_get_access_result(const uint8_t mac[6], int *outcome);
int radius_api_notify_gateway_change(uint32_t gateway);

int radius_notify_server_change(const char *server, uint16_t port, const char *secret);
int radius_send_access_request(const uint8_t mac[6], const char *user, const char *password);
int radius_get_access_result(const uint8_t mac[6], int *outcome);
int radius_notify_gateway_change(uint32_t gateway);

struct RadiusClient;
namespace radius_test {
int queueId();
// Messages the task has taken from its queue so far.
int handledCount();
int queryCount();
RadiusQueryEntry queryAt(int i);
// The task's client; use it only while the task is idle.
RadiusClient *client();
size_t handlerCount();
}  // namespace radius_test
