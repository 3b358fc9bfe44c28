/*
 * Sends RADIUS requests over one connected UDP socket and keeps them on a waiting list until a
 * verified reply arrives or they are dropped. radius_cli_next_id gives the identifier,
 * radius_cli_send transmits and queues, and the event loop calls radius_cli_receive, which finds
 * the request by identifier and offers the reply to the handlers in order of registration.
 * Resending is left to the caller of radius_cli_retransmit. Nothing here takes a lock, so a client
 * must stay on one task.
 */
#include "portal/radiusClient.h"

#include <arpa/inet.h>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <new>
#include <sys/socket.h>
#include <unistd.h>

#include "portal/eloop.h"

namespace {

void l_timeoutHandler(void *, int) {}  // recorded only; the task's tick retransmits

void l_readerHandler(int, void *ctx, int) { radius_cli_receive(static_cast<RadiusClient *>(ctx)); }

// A request owns its message, so both go together.
void l_freeRequest(RadiusPendingRequest *req) {
    radius_msg_free(req->msg);
    delete req;
}

// Unlinks and frees every request the predicate picks.
template <typename Pred>
void l_dropIf(RadiusClient *client, Pred pick) {
    // The pointer refers to the link that leads to the current request, so removing the first one
    // needs no special case.
    for (RadiusPendingRequest **at = &client->waiting; *at;) {
        RadiusPendingRequest *req = *at;
        if (pick(req)) {
            *at = req->next;
            l_freeRequest(req);
            --client->numWaiting;
        } else {
            at = &req->next;
        }
    }
    // With nothing waiting, no wake-up is needed.
    if (!client->waiting) eloop_remove_timeout(l_timeoutHandler, client, ELOOP_ALL_ARG);
}

// Both fields name the same descriptor, so it is closed once and both become -1. The reader is
// removed first, so the loop does not watch a closed descriptor.
void l_closeSocket(RadiusClient *client) {
    if (client->sock >= 0) {
        eloop_remove_reader(client->sock);
        close(client->sock);
    }
    client->sock = client->connSock = -1;
}

}  // namespace

// Whole seconds of the event loop's clock. nextTry uses the same clock, so the time given to
// radius_cli_retransmit must come from it too.
long radius_cli_now() {
    EloopTime now{};
    eloop_get_time(&now);
    return now.sec;
}

// Keeps the pointer to the server set, which must outlive the client. Without an authentication
// server the client is returned with no socket.
RadiusClient *radius_cli_open(const RadiusServerSet *servers) {
    auto *client = new (std::nothrow) RadiusClient{servers, -1, -1, {}, nullptr, 0, 0};
    if (!client) return nullptr;
    if (servers && servers->authServer && radius_cli_open_socket(client) < 0) {
        radius_cli_close(client);
        return nullptr;
    }
    return client;
}

void radius_cli_close(RadiusClient *client) {
    if (!client) return;
    l_closeSocket(client);
    eloop_remove_timeout(l_timeoutHandler, client, ELOOP_ALL_ARG);
    radius_cli_flush(client);
    delete client;
}

int radius_cli_open_socket(RadiusClient *client) {
    int s = socket(PF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (s < 0) {
        perror("socket[PF_INET,SOCK_DGRAM]");
        return -1;
    }
    client->sock = s;
    // A failed connect is not fatal: connSock stays -1, the next send fails with EBADF, and
    // radius_cli_send_error opens a new socket.
    radius_cli_connect_server(client, client->servers->authServer, nullptr, s);
    if (eloop_add_reader(s, l_readerHandler, client, 0) < 0) {
        std::printf("Could not register read socket for authentication server\n");
        return -1;
    }
    return 0;
}

// Waiting requests belong to the old secret, so they are flushed unless the previous server is
// given and has the same one. The lengths are compared first, which keeps memcmp within both
// secrets.
int radius_cli_connect_server(RadiusClient *client, const RadiusServer *server, const RadiusServer *previous, int sock) {
    if (!previous || previous->secretLen != server->secretLen ||
        std::memcmp(previous->secret, server->secret, server->secretLen) != 0)
        radius_cli_flush(client);
    if (server->family != AF_INET) return -1;
    sockaddr_in sa{};
    sa.sin_family = AF_INET;
    sa.sin_addr = server->addr;
    sa.sin_port = htons(server->port);
    // On a UDP socket this sends nothing; it fixes the peer for the later send calls.
    if (connect(sock, reinterpret_cast<sockaddr *>(&sa), sizeof sa) < 0) {
        perror("connect[radius]");
        return -1;
    }
    client->connSock = sock;
    return 0;
}

int radius_cli_register_handler(RadiusClient *client, RadiusReplyHandler handler) {
    try {
        client->handlers.push_back(handler);
    } catch (const std::bad_alloc &) {
        return -1;
    }
    return 0;
}

// The identifier wraps from 255 to 0, and replies are matched to requests by it.
uint8_t radius_cli_next_id(RadiusClient *client) {
    const uint8_t id = client->nextId++;
    // A late reply to an older request of this id must not count for the new one.
    l_dropIf(client, [id](RadiusPendingRequest *req) { return req->msg->hdr->identifier == id; });
    return id;
}

// Takes over the message, which may already be freed on return, so the caller must not use it
// again. A negative result means that this transmission failed; the request is queued for another
// try all the same, unless the loop is ending or memory runs out.
int radius_cli_send(RadiusClient *client, RadiusMsg *msg, const uint8_t mac[6]) {
    radius_msg_set_length(msg);
    if (client->servers->msgDumps) radius_msg_print(msg);
    const RadiusServer *server = client->servers->authServer;
    int sent = int(send(client->connSock, msg->buf, msg->used, MSG_DONTWAIT));
    // Must come before queueing: a replaced socket flushes the list, which would free this request
    // as well.
    if (sent < 0) radius_cli_send_error(client, client->connSock);
    radius_cli_queue_request(client, msg, server->secret, server->secretLen, mac);
    return sent;
}

void radius_cli_queue_request(RadiusClient *client, RadiusMsg *msg, const uint8_t *secret, size_t secretLen,
                              const uint8_t mac[6]) {
    if (eloop_is_terminated()) {
        radius_msg_free(msg);
        return;
    }
    RadiusPendingRequest *req = nullptr;
    try {
        // The secret is copied, so the reply is checked against the one the request was sent with.
        req = new RadiusPendingRequest{nullptr, {}, msg, 0, 1, RADIUS_CLIENT_RETRY_SECONDS,
                                       std::string(reinterpret_cast<const char *>(secret), secretLen)};
    } catch (const std::bad_alloc &) {
        std::printf("Failed to add RADIUS packet into retransmit list\n");
        radius_msg_free(msg);
        return;
    }
    std::memcpy(req->mac, mac, 6);
    req->nextTry = radius_cli_now() + RADIUS_CLIENT_RETRY_SECONDS;
    req->next = client->waiting;
    client->waiting = req;
    radius_cli_arm_timeout(client);
    // New requests enter at the head, so the oldest is at the tail. At the limit the tail is
    // dropped and the count stays the same: one in, one out.
    if (client->numWaiting < RADIUS_CLIENT_MAX_WAITING) {
        ++client->numWaiting;
        return;
    }
    std::printf("Removing the oldest un-ACKed RADIUS packet due to retransmit list limits.\n");
    RadiusPendingRequest **at = &client->waiting;
    while ((*at)->next) at = &(*at)->next;
    l_freeRequest(*at);
    *at = nullptr;
}

void radius_cli_receive(RadiusClient *client) {
    if (!client || client->connSock < 0) return;
    static uint8_t buf[RADIUS_CLIENT_RECV_BUFFER];
    sockaddr_in from{};
    socklen_t fromLen = sizeof from;
    ssize_t n = recvfrom(client->connSock, buf, sizeof buf, MSG_DONTWAIT, reinterpret_cast<sockaddr *>(&from), &fromLen);
    if (n < 0) {
        if (errno != EAGAIN && errno != EWOULDBLOCK) perror("recv[RADIUS]");
        return;
    }
    // The socket is connected, so the kernel already keeps other senders
    // out; checked again because only the configured server may answer.
    const RadiusServer *server = client->servers->authServer;
    if (fromLen < sizeof from || from.sin_family != AF_INET || from.sin_addr.s_addr != server->addr.s_addr ||
        from.sin_port != htons(server->port))
        return;
    // A longer datagram is cut to the buffer without an error, so a completely filled buffer
    // counts as cut.
    if (size_t(n) >= sizeof buf) {
        std::printf("Possibly too long UDP frame for our buffer - dropping it\n");
        return;
    }
    RadiusMsg *reply = radius_msg_decode(buf, size_t(n));
    if (!reply) {
        std::printf("Parsing incoming RADIUS frame failed\n");
        return;
    }
    if (client->servers->msgDumps) radius_msg_print(reply);
    RadiusPendingRequest **at = &client->waiting;
    while (*at && (*at)->msg->hdr->identifier != reply->hdr->identifier) at = &(*at)->next;
    RadiusPendingRequest *req = *at;
    if (!req) {
        radius_msg_free(reply);
        return;
    }
    if (radius_msg_check_resp_auth(reply, reinterpret_cast<const uint8_t *>(req->secret.data()), req->secret.size(),
                                   req->msg) != 0) {
        radius_msg_free(reply);
        return;  // a forged or garbled reply: the request keeps waiting
    }
    *at = req->next;
    // The request leaves the list before the handlers run, so a handler that flushes or drops
    // requests cannot free the one still in use.
    --client->numWaiting;
    if (!client->waiting) eloop_remove_timeout(l_timeoutHandler, client, ELOOP_ALL_ARG);
    // After RADIUS_REPLY_DONE both messages are freed here; after RADIUS_REPLY_KEPT the reply
    // belongs to the handler and only the request is freed. With another result the loop goes on,
    // so such a handler must leave the client and its handler list as they are.
    for (RadiusReplyHandler handler : client->handlers) {
        const RadiusReplyResult r = handler(reply, req->msg, reinterpret_cast<const uint8_t *>(req->secret.data()),
                                            req->secret.size(), req);
        if (r == RADIUS_REPLY_DONE) {
            radius_msg_free(reply);
            l_freeRequest(req);
            return;
        }
        if (r == RADIUS_REPLY_KEPT) {
            l_freeRequest(req);
            return;
        }
    }
    l_freeRequest(req);
    radius_msg_free(reply);
}

// Returns 0 to keep waiting, 1 when the attempts are used up and the caller has to remove the
// request, and -1 after the socket was replaced, when the request must not be touched again. A
// send that fails for a passing reason still counts as an attempt.
int radius_cli_retransmit(RadiusClient *client, RadiusPendingRequest *req, long now) {
    ++req->attempts;
    if (send(client->connSock, req->msg->buf, req->msg->used, MSG_DONTWAIT) < 0 &&
        radius_cli_send_error(client, client->connSock))
        return -1;  // the new socket flushed the list, this request too
    req->nextTry = now + req->interval;
    if (req->attempts >= RADIUS_CLIENT_MAX_ATTEMPTS) {
        std::printf("Removing un-ACKed RADIUS message due to too many failed retransmit attempts\n");
        return 1;
    }
    return 0;
}

int radius_cli_send_error(RadiusClient *client, int) {
    // Saved first, because perror may change errno.
    const int err = errno;
    perror("send[RADIUS]");
    // These errors mean that the descriptor is unusable or has no peer, which a new socket can
    // cure. Others, such as a full send buffer, leave the socket and the list alone.
    if (err != EBADF && err != EINVAL && err != EDESTADDRREQ && err != ENOTCONN) return 0;
    l_closeSocket(client);
    radius_cli_open_socket(client);
    return 1;
}

void radius_cli_drop_requests(RadiusClient *client, const uint8_t mac[6]) {
    l_dropIf(client, [mac](RadiusPendingRequest *req) { return std::memcmp(req->mac, mac, 6) == 0; });
}

void radius_cli_flush(RadiusClient *client) {
    l_dropIf(client, [](RadiusPendingRequest *) { return true; });
}

// Only compares the pointer, so a request no longer on the list does no harm.
void radius_cli_remove_request(RadiusClient *client, RadiusPendingRequest *req) {
    l_dropIf(client, [req](RadiusPendingRequest *r) { return r == req; });
}

int radius_cli_is_waiting(const RadiusClient *client, const uint8_t mac[6]) {
    for (const RadiusPendingRequest *req = client ? client->waiting : nullptr; req; req = req->next)
        if (std::memcmp(req->mac, mac, 6) == 0) return 1;
    return 0;
}

int radius_cli_server_differs(const RadiusServer *a, const RadiusServer *b) {
    return a->addr.s_addr != b->addr.s_addr || a->port != b->port || a->secretLen != b->secretLen ||
           std::memcmp(a->secret, b->secret, a->secretLen) != 0;
}

// May free the client, so the caller must go on with the returned pointer, which is null when the
// new one cannot be opened. A new client has no handlers; they must be registered again. Waiting
// requests are lost even if the servers are the same.
RadiusClient *radius_cli_reconfigure(RadiusClient *client, const RadiusServerSet *previous,
                                     const RadiusServerSet *servers) {
    radius_cli_flush(client);
    bool same = previous->numAuthServers == servers->numAuthServers;
    for (int i = 0; same && i < servers->numAuthServers; ++i)
        same = !radius_cli_server_differs(&previous->authServers[i], &servers->authServers[i]);
    if (same) return client;
    radius_cli_close(client);
    return radius_cli_open(servers);
}

// One timer serves the whole list and is set for the earliest nextTry: with 103 and 106 waiting at
// time 101 it runs 2 seconds, and an overdue request gives 0 rather than a negative wait. The old
// timer is removed first, so timers do not pile up.
void radius_cli_arm_timeout(RadiusClient *client) {
    eloop_remove_timeout(l_timeoutHandler, client, ELOOP_ALL_ARG);
    if (!client->waiting) return;
    long first = client->waiting->nextTry;
    for (const RadiusPendingRequest *req = client->waiting; req; req = req->next)
        if (req->nextTry < first) first = req->nextTry;
    const long now = radius_cli_now();
    eloop_add_timeout(first > now ? first - now : 0, 0, l_timeoutHandler, client, 0);
}
