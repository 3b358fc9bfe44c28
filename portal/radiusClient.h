// RADIUS client: one authentication server over a connected, non-blocking
// UDP socket; requests wait on a list until answered, dropped or sent ten
// times. Every call is made under the RADIUS task's mutex.
#pragma once
#include <cstddef>
#include <cstdint>
#include <netinet/in.h>
#include <string>
#include <vector>

#include "portal/radiusMsg.h"

struct RadiusServer {
    in_addr addr;  // network order
    int family;    // AF_INET
    uint16_t port;
    uint8_t *secret;  // heap copy
    size_t secretLen;
};

struct RadiusServerSet {
    RadiusServer *authServers;
    int numAuthServers;
    RadiusServer *authServer;  // the one in use
    int msgDumps;
};

struct RadiusPendingRequest {
    RadiusPendingRequest *next;
    uint8_t mac[6];
    RadiusMsg *msg;  // owned
    long nextTry;    // monotonic second
    int attempts;
    int interval;
    std::string secret;  // the secret it was sent with
};

enum RadiusReplyResult : int {
    RADIUS_REPLY_DONE = 0,
    RADIUS_REPLY_KEPT = 1,
    RADIUS_REPLY_IGNORED = 2,
    RADIUS_REPLY_BAD_AUTH = 3,
};

using RadiusReplyHandler = RadiusReplyResult (*)(RadiusMsg *reply, RadiusMsg *request, const uint8_t *secret,
                                                 size_t secretLen, const RadiusPendingRequest *pending);

struct RadiusClient {
    const RadiusServerSet *servers;  // not owned
    int sock;
    int connSock;
    std::vector<RadiusReplyHandler> handlers;
    RadiusPendingRequest *waiting;  // newest first
    int numWaiting;
    uint8_t nextId;
};

inline constexpr int RADIUS_CLIENT_MAX_WAITING = 30;
inline constexpr int RADIUS_CLIENT_RETRY_SECONDS = 3;
inline constexpr int RADIUS_CLIENT_MAX_ATTEMPTS = 10;
inline constexpr size_t RADIUS_CLIENT_RECV_BUFFER = 3000;

RadiusClient *radius_cli_open(const RadiusServerSet *servers);
void radius_cli_close(RadiusClient *client);
int radius_cli_open_socket(RadiusClient *client);
int radius_cli_connect_server(RadiusClient *client, const RadiusServer *server, const RadiusServer *previous, int sock);
int radius_cli_register_handler(RadiusClient *client, RadiusReplyHandler handler);
uint8_t radius_cli_next_id(RadiusClient *client);
int radius_cli_send(RadiusClient *client, RadiusMsg *msg, const uint8_t mac[6]);
void radius_cli_queue_request(RadiusClient *client, RadiusMsg *msg, const uint8_t *secret, size_t secretLen,
                              const uint8_t mac[6]);
void radius_cli_receive(RadiusClient *client);
int radius_cli_retransmit(RadiusClient *client, RadiusPendingRequest *req, long now);
// 1 when the error made the client open a new socket (which drops every
// waiting request), else 0.
int radius_cli_send_error(RadiusClient *client, int sock);
void radius_cli_drop_requests(RadiusClient *client, const uint8_t mac[6]);
void radius_cli_flush(RadiusClient *client);
// Unlinks and frees one waiting request (the tick's give-up).
void radius_cli_remove_request(RadiusClient *client, RadiusPendingRequest *req);
// 1 when the request for this MAC is still on the list.
int radius_cli_is_waiting(const RadiusClient *client, const uint8_t mac[6]);
RadiusClient *radius_cli_reconfigure(RadiusClient *client, const RadiusServerSet *previous,
                                     const RadiusServerSet *servers);
int radius_cli_server_differs(const RadiusServer *a, const RadiusServer *b);
void radius_cli_arm_timeout(RadiusClient *client);
long radius_cli_now();
