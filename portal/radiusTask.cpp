/*
 * Runs portal logins against a RADIUS server from one task thread fed by a System V message queue.
 * A login call marks the client's MAC pending in a query table and queues the credentials; the
 * thread turns them into an Access-Request. A one-second timer then collects replies, resends what
 * is due and writes the outcome into the table, where the caller polls for it. The mutex guards
 * client, server settings and table, while the queue id and message counter are atomic and read
 * without it. radius_task_init must come first, as it creates the mutex and starts the thread.
 */
#include "portal/radiusTask.h"

#include <arpa/inet.h>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <openssl/crypto.h>
#include <sys/ipc.h>
#include <sys/msg.h>

#include "core/palLock.h"
#include "pal/clock.h"
#include "pal/pal.h"
#include "pal/timer.h"
#include "portal/radiusClient.h"
#include "portal/radiusMsg.h"
#include "portal/ucPortal.h"
#include "portal/portalDbg.h"

namespace {

// Longer secrets are cut to this many bytes without an error. Buffers that hold one as text add a
// byte for the terminator.
constexpr size_t kSecretMax = 32;
// The queue loop's pause after each message.
constexpr unsigned kLoopPauseUs = 500 * 1000;

struct RadiusTask {
    PalMutex mutex = nullptr;
    // Stays -1 until the thread has made the queue; senders take a negative id as a reason to fail
    // at once.
    std::atomic<int> queueId{-1};
    std::atomic<int> handled{0};
    // The server copy: what the live server was built from.
    char server[16];
    uint16_t port;
    char secret[kSecretMax + 1];
    // What the client works with. Its secret is a separate heap copy owned here and replaced only
    // through l_setLiveSecret.
    RadiusServer live;
    // Points at live above. The client keeps a pointer to this set without owning it, so both have
    // to stay in place as long as the client does.
    RadiusServerSet set;
    RadiusClient *client;
    // Rows 0 to queryCount - 1 are in use, one per MAC and in no fixed order, because removal
    // moves rows.
    RadiusQueryEntry query[RADIUS_QUERY_MAX];
    int queryCount;
    uint32_t lastGateway;
};
RadiusTask g_task;

// Text that is not an address becomes 0, which the gateway handler takes to mean that no server is
// set.
in_addr l_addr(const char *text) {
    in_addr a{};
    if (!inet_aton(text, &a)) a.s_addr = 0;
    return a;
}

void l_setLiveSecret(const char *secret) {
    const size_t len = strnlen(secret, kSecretMax);
    auto *copy = static_cast<uint8_t *>(std::malloc(len + 1));
    if (copy) {
        std::memcpy(copy, secret, len);
        copy[len] = 0;
    }
    // The old secret is wiped before its memory goes back to the heap. The new copy was made
    // first, so the argument may even be the old one.
    if (g_task.live.secret) OPENSSL_cleanse(g_task.live.secret, g_task.live.secretLen);
    std::free(g_task.live.secret);
    g_task.live.secret = copy;
    // Pointer and length change together: when no copy could be made they are null and 0. The
    // length leaves out the terminator.
    g_task.live.secretLen = copy ? len : 0;
}

// Call with the mutex held. Both texts are cleared first, so a shorter value keeps no tail of the
// longer one before it and still ends in a zero.
void l_copyServer(const char *server, uint16_t port, const char *secret) {
    std::memset(g_task.server, 0, sizeof g_task.server);
    std::memcpy(g_task.server, server, strnlen(server, sizeof g_task.server - 1));
    g_task.port = port;
    OPENSSL_cleanse(g_task.secret, sizeof g_task.secret);
    std::memcpy(g_task.secret, secret, strnlen(secret, kSecretMax));
}

// Do not call this with the mutex held: a full queue blocks the sender, and the thread that
// empties it needs the mutex to handle a message, so both would wait forever.
int l_queueSend(RadiusTaskMsg *msg) {
    const int q = g_task.queueId.load();
    if (q < 0) return -1;
    const int rc = msgsnd(q, msg, RADIUS_MSG_BODY, 0);  // waits while the queue is full
    // The kernel has its own copy by now. The wipe hits the caller's message, so it cannot be sent
    // a second time.
    OPENSSL_cleanse(msg->body.raw, sizeof msg->body.raw);
    return rc == 0 ? 0 : -1;
}

// Field bytes up to the first zero, all of them when there is none.
size_t l_fieldLen(const char *field, size_t size) { return strnlen(field, size); }

// The index is good only while the mutex stays held, since a removal may move another row to that
// place.
int l_queryFind(const uint8_t mac[6]) {
    for (int i = 0; i < g_task.queryCount; ++i)
        if (std::memcmp(g_task.query[i].mac, mac, 6) == 0) return i;
    return -1;
}

// A row is stale once it has an outcome, or when it says pending but the client no longer has a
// request for that MAC.
bool l_queryStale(const RadiusQueryEntry &row) {
    return row.state != RADIUS_QUERY_PENDING || !radius_cli_is_waiting(g_task.client, row.mac);
}

int _radius_query_remove(int index) {
    if (index < 0 || index >= g_task.queryCount) return -1;
    // The last row fills the gap, so removing row 0 of A, B, C leaves C, B. Removing the last row
    // copies it onto itself before the next line clears it.
    g_task.query[index] = g_task.query[--g_task.queryCount];
    g_task.query[g_task.queryCount] = {};
    return 0;
}

int _radius_query_add(const uint8_t mac[6]) {
    const long now = radius_cli_now();
    // A MAC already in the table gets its row reset in place, so a repeated login neither takes a
    // second row nor needs a free one.
    int i = l_queryFind(mac);
    if (i < 0 && g_task.queryCount == RADIUS_QUERY_MAX) {
        // Full: make room from the oldest row nobody waits on any more
        // (a finished outcome never read, a request dropped or given up),
        // so abandoned logins cannot lock every later client out.
        int oldest = -1;
        for (int j = 0; j < g_task.queryCount; ++j)
            if (l_queryStale(g_task.query[j]) && (oldest < 0 || g_task.query[j].since < g_task.query[oldest].since))
                oldest = j;
        // Every row still has a request in flight, so none may be given up and the new client gets
        // no row.
        if (oldest < 0) return -1;
        _radius_query_remove(oldest);
    }
    if (i < 0) {
        i = g_task.queryCount++;
        std::memcpy(g_task.query[i].mac, mac, 6);
    }
    g_task.query[i].state = RADIUS_QUERY_PENDING;
    g_task.query[i].since = now;
    return 0;
}

void l_queryExpire() {
    const long now = radius_cli_now();
    // Goes downwards because a removal puts the last row into the gap, and that row has already
    // been looked at. Old rows whose request is still waiting are kept whatever their age.
    for (int i = g_task.queryCount - 1; i >= 0; --i)
        if (now - g_task.query[i].since > RADIUS_QUERY_LIFETIME && l_queryStale(g_task.query[i])) _radius_query_remove(i);
}

int l_querySet(const uint8_t *mac, uint8_t state) {
    if (!mac) {
        std::printf("macaddr is NULL.\r");
        return -1;
    }
    const int i = l_queryFind(mac);
    // A result for a MAC without a row is dropped rather than given a new one.
    if (i < 0) return -1;
    g_task.query[i].state = state;
    // Restarting the clock gives the outcome a full lifetime in which to be read, however long the
    // server took.
    g_task.query[i].since = radius_cli_now();
    return 0;
}

int _radius_deal_access_accept(const uint8_t *mac) {
    if (mac)
        RADIUS_DBG("in _radius_deal_access_accept(), macaddr=%02x:%02x:%02x:%02x:%02x:%02x\r\n\r\n", mac[0], mac[1], mac[2],
                   mac[3], mac[4], mac[5]);
    return l_querySet(mac, RADIUS_QUERY_ACCEPT);
}
int _radius_deal_access_reject(const uint8_t *mac) { return l_querySet(mac, RADIUS_QUERY_REJECT); }
int _radius_deal_access_timeout(const uint8_t *mac) { return l_querySet(mac, RADIUS_QUERY_TIMEOUT); }

// Called back by the client with the waiting request a reply belongs to; the MAC in it leads to
// the table row. It takes no lock itself and relies on client calls being made under the mutex.
RadiusReplyResult _radius_receive_auth(RadiusMsg *reply, RadiusMsg *, const uint8_t *, size_t,
                                       const RadiusPendingRequest *pending) {
    switch (reply->hdr->code) {
    case RADIUS_CODE_ACCESS_ACCEPT:
        _radius_deal_access_accept(pending->mac);
        return RADIUS_REPLY_DONE;
    case RADIUS_CODE_ACCESS_REJECT:
        _radius_deal_access_reject(pending->mac);
        return RADIUS_REPLY_DONE;
    // Other codes, such as Access-Challenge (11), leave the row pending.
    default:
        std::printf("Unknown RADIUS message code %d to radius access query\n", reply->hdr->code);
        return RADIUS_REPLY_IGNORED;
    }
}

void l_buildSet() {
    g_task.live.addr = l_addr(g_task.server);
    g_task.live.family = AF_INET;
    g_task.live.port = g_task.port;
    l_setLiveSecret(g_task.secret);
    g_task.set = {&g_task.live, 1, &g_task.live, 1};
}

void _radius_init() {
    RADIUS_DBG("Enter _radius_init.!!!!!!!!!\r\n");
    PalLock lock(g_task.mutex);
    l_buildSet();
    g_task.client = radius_cli_open(&g_task.set);
    // Without a client there is nothing to register with; g_task.client stays null and requests
    // are turned away one by one.
    if (g_task.client) radius_cli_register_handler(g_task.client, _radius_receive_auth);
}

int _radius_deal_access_request(const RadiusAccessRequestBody &req) {
    PalLock lock(g_task.mutex);
    const uint8_t *mac = req.mac;
    RadiusClient *client = g_task.client;
    if (!client) {
        // The sender has already marked this MAC pending. Removing the row makes the next poll
        // fail instead of waiting for an answer to a request never sent.
        const int i = l_queryFind(mac);
        if (i >= 0 && g_task.query[i].state == RADIUS_QUERY_PENDING) _radius_query_remove(i);
        return -1;
    }
    RadiusMsg *msg = radius_msg_create(RADIUS_CODE_ACCESS_REQUEST, radius_cli_next_id(client));
    if (!msg) {
        std::printf("Could not create net RADIUS packet\n");
        return -1;
    }
    // Six hex pairs, five dashes and the terminator: 12 + 5 + 1 = 18. The attribute below takes
    // 17, without the terminator.
    char station[18];
    std::snprintf(station, sizeof station, "%02X-%02X-%02X-%02X-%02X-%02X", mac[0], mac[1], mac[2], mac[3], mac[4],
                  mac[5]);
    const char *failed = nullptr;
    // The chain stops at the first step that fails, and the message is then freed in one place.
    // The authenticator leads because the password step reads it.
    if (radius_msg_set_req_auth(msg, mac, 6) != 0)
        failed = "Could not set Request Authenticator";
    else if (!radius_msg_add_attr(msg, RADIUS_ATTR_USER_NAME, req.user, l_fieldLen(req.user, sizeof req.user)))
        failed = "Could not add User-Name";
    else if (!radius_msg_add_hidden_password(msg, reinterpret_cast<const uint8_t *>(req.password),
                                             l_fieldLen(req.password, sizeof req.password), g_task.live.secret,
                                             g_task.live.secretLen))
        failed = "Could not add User-Password";
    else if (!radius_msg_add_attr(msg, RADIUS_ATTR_CALLING_STATION_ID, station, 17))
        failed = "Could not add Calling-Station-Id";
    else if (!radius_msg_add_u32(msg, RADIUS_ATTR_NAS_PORT_TYPE, RADIUS_NAS_PORT_TYPE_WIRELESS))
        failed = "Could not add NAS-Port-Type";
    if (failed) {
        std::printf("%s\n", failed);
        radius_msg_free(msg);
        return -1;
    }
    // Only one request per MAC may be waiting, or the answer to an earlier password could decide
    // this login. It comes after the build, so a failed build leaves the earlier request alone.
    radius_cli_drop_requests(client, mac);
    const int sent = radius_cli_send(client, msg, mac);
    // Starts the row's time from the actual send, and puts the row back if it was removed while
    // the message sat in the queue.
    _radius_query_add(mac);
    return sent < 0 ? -1 : 0;
}

void _radius_deal_server_change(const RadiusServerChangeBody &body) {
    PalLock lock(g_task.mutex);
    char newServer[16] = {};
    char newSecret[kSecretMax + 1] = {};
    std::memcpy(newServer, body.server, strnlen(body.server, sizeof newServer - 1));
    std::memcpy(newSecret, body.secret, strnlen(body.secret, kSecretMax));

    // Describes the old server from the text copy, not from live, whose secret is about to be
    // freed. It borrows g_task.secret and lives on the stack, so it serves for this call only.
    RadiusServer previous{l_addr(g_task.server), AF_INET, g_task.port, reinterpret_cast<uint8_t *>(g_task.secret),
                          strnlen(g_task.secret, kSecretMax)};
    RadiusServerSet previousSet{&previous, 1, &previous, 1};

    g_task.live.addr = l_addr(newServer);
    g_task.live.family = AF_INET;
    g_task.live.port = body.port;
    l_setLiveSecret(newSecret);
    g_task.set = {&g_task.live, 1, &g_task.live, 1};

    RadiusClient *old = g_task.client;
    // A replaced client may come back at the old one's address: whether it
    // is new (and needs the handler) follows from the servers, not the pointer.
    const bool fresh = !old || radius_cli_server_differs(&previous, &g_task.live);
    g_task.client = old ? radius_cli_reconfigure(old, &previousSet, &g_task.set) : radius_cli_open(&g_task.set);
    if (g_task.client && fresh) radius_cli_register_handler(g_task.client, _radius_receive_auth);

    // Has to come last: previous points into g_task.secret, so copying earlier would make the old
    // secret look equal to the new one and hide a change of secret.
    l_copyServer(newServer, body.port, newSecret);
    OPENSSL_cleanse(newSecret, sizeof newSecret);
}

// Connects the same UDP socket to the same server again. That sends no packet, but makes the
// kernel choose route and source address anew, which a connected socket otherwise keeps from its
// first connect.
int _radius_deal_gateway_change() {
    PalLock lock(g_task.mutex);
    if (!g_task.client || g_task.live.addr.s_addr == 0) return 0;
    int sock = g_task.client->sock;
    if (sock < 0) return -1;
    sockaddr_in sa{};
    sa.sin_family = AF_INET;
    sa.sin_addr = g_task.live.addr;
    // The port is held in host order everywhere in this task and converted only here.
    sa.sin_port = htons(g_task.live.port);
    if (connect(sock, reinterpret_cast<sockaddr *>(&sa), sizeof sa) < 0) {
        perror("connect[radius]");
        return -1;
    }
    g_task.client->connSock = sock;
    return 0;
}

void _radius_timer(void *) {
    PalLock lock(g_task.mutex);
    // Stands before the early return so that unread outcomes age out even when no request is
    // waiting.
    l_queryExpire();
    RadiusClient *client = g_task.client;
    if (!client || !client->waiting) return;
    // Replies are read before anything is resent, so a request answered within the last second is
    // not sent again or timed out.
    radius_cli_receive(client);
    const long now = radius_cli_now();
    for (RadiusPendingRequest *req = client->waiting, *next; req; req = next) {
        // Saved first because giving up on req below frees it.
        next = req->next;
        if (req->nextTry > now) continue;
        const int r = radius_cli_retransmit(client, req, now);
        // Stops the walk, since a send error can make the client open a new socket and drop all
        // waiting requests, and next would then point at freed memory.
        if (r < 0) break;
        if (r == 1) {
            // The outcome is stored before the removal because req->mac is freed along with the
            // request.
            _radius_deal_access_timeout(req->mac);
            radius_cli_remove_request(client, req);
        }
    }
}

void l_createQueue() {
    // IPC_EXCL makes this fail if the key is already taken. The old queue is then deleted and made
    // anew, so messages left in it are not handled as new ones.
    int q = msgget(RADIUS_QUEUE_KEY, IPC_CREAT | IPC_EXCL | 0);
    if (q < 0) {
        // Left over from an earlier run of the daemon.
        const int old = msgget(RADIUS_QUEUE_KEY, 0);
        if (old >= 0) msgctl(old, IPC_RMID, nullptr);
        q = msgget(RADIUS_QUEUE_KEY, IPC_CREAT | 0);
    }
    g_task.queueId = q;
}

void *_radius_entryThread(void *) {
    RADIUS_DBG("Enter _radius_entryThread.!!!!!!!!!\r\n");
    // Made before the settings are read, so logins sent during startup wait in the queue instead
    // of failing.
    l_createQueue();
    char server[16] = {};
    uint16_t port = 0;
    char secret[kSecretMax + 1] = {};
    if (portal_api_getRadiusParas(server, &port, secret) != 0) {
        std::printf("<radius>[error]%s(): %d  -> portal_api_getRadiusParas() failed.\r\n\r\n", __func__, __LINE__);
        return nullptr;
    }
    {
        PalLock lock(g_task.mutex);
        l_copyServer(server, port, secret);
    }
    OPENSSL_cleanse(secret, sizeof secret);
    _radius_init();
    TimerInterval second{1, 0};
    // Added only after _radius_init, so the first tick finds the client already set up.
    add_timer(&second, _radius_timer, nullptr, -1);
    for (;;) {
        RadiusTaskMsg msg{};
        const int q = g_task.queueId.load();
        // Waits for the next message instead of looking every half second; the
        // pause after each one still holds the task to one message per pause.
        ssize_t got;
        // Type 0 takes the oldest message of whatever type, which keeps server changes and logins
        // in the order they were sent. A wait broken by a signal starts again without the pause.
        do got = q >= 0 ? msgrcv(q, &msg, RADIUS_MSG_BODY, 0, 0) : -1;
        while (got < 0 && errno == EINTR);
        if (got >= 0) {
            RADIUS_DBG("Radius recv msg, radius_msg.mtype=%d.!!!!!!!!!\r\n", int(msg.mtype));
            switch (msg.mtype) {
            case RADIUS_MSG_SERVER_CHANGE: _radius_deal_server_change(msg.body.server); break;
            case RADIUS_MSG_ACCESS_REQUEST: _radius_deal_access_request(msg.body.access); break;
            case RADIUS_MSG_GATEWAY_CHANGE: _radius_deal_gateway_change(); break;
            default: break;
            }
            // The message may have held a password or a server secret, so all of it is wiped
            // before the pause.
            OPENSSL_cleanse(&msg, sizeof msg);
            ++g_task.handled;
        }
        plat_usleep(kLoopPauseUs);
    }
}

}  // namespace

int radius_task_init() {
    // A second call keeps the existing mutex, which other threads may already be using.
    if (!g_task.mutex) g_task.mutex = pal_mutex_create("radius_mutex");
    {
        PalLock lock(g_task.mutex);
        std::memset(g_task.server, 0, sizeof g_task.server);
        g_task.port = 0;
        std::memset(g_task.secret, 0, sizeof g_task.secret);
        g_task.client = nullptr;
        g_task.queryCount = 0;
        g_task.lastGateway = 0;
    }
    // The thread makes the queue on its own time, so calls that send can still return -1 for a
    // moment after this function has returned 0.
    pal_thread_create("radiusTask", 4096, 220, _radius_entryThread, nullptr);
    return 0;
}

// A return of 0 means the change is queued, not that it is in force; logins queued earlier still
// go to the old server. The port is in host order.
int radius_notify_server_change(const char *server, uint16_t port, const char *secret) {
    if (!server || !secret) return -1;
    RADIUS_DBG("server=%s, port=%d\r\n", server, port);
    RadiusTaskMsg msg{};
    msg.mtype = RADIUS_MSG_SERVER_CHANGE;
    std::memcpy(msg.body.server.server, server, strnlen(server, sizeof msg.body.server.server - 1));
    msg.body.server.port = port;
    std::memcpy(msg.body.server.secret, secret, strnlen(secret, kSecretMax));
    return l_queueSend(&msg);
}

int radius_send_access_request(const uint8_t mac[6], const char *user, const char *password) {
    if (!mac || !user || !password) return -1;
    RADIUS_DBG("username=%s\r\n", user);
    RadiusTaskMsg msg{};
    msg.mtype = RADIUS_MSG_ACCESS_REQUEST;
    std::memcpy(msg.body.access.mac, mac, 6);
    // User and password may fill their fields to the last byte with no terminator, so the task
    // reads them through l_fieldLen and not as C strings.
    std::memcpy(msg.body.access.user, user, strnlen(user, sizeof msg.body.access.user));
    std::memcpy(msg.body.access.password, password, strnlen(password, sizeof msg.body.access.password));
    // Checked before the table is touched, so a call made too early leaves no pending row behind.
    if (g_task.queueId.load() < 0) return -1;
    if (g_task.mutex) {
        // The row turns pending now, not when the task gets to the message,
        // so the first poll never reads the outcome of an earlier attempt.
        PalLock lock(g_task.mutex);
        // Without this, a late answer to the previous attempt would be written into the row that
        // now stands for the new one.
        if (g_task.client) radius_cli_drop_requests(g_task.client, mac);
        _radius_query_add(mac);
    }
    if (l_queueSend(&msg) == 0) return 0;
    PalLock lock(g_task.mutex);
    // The lock was released during the send, so the row is looked up again, and it is removed only
    // if it still says pending.
    const int i = l_queryFind(mac);
    if (i >= 0 && g_task.query[i].state == RADIUS_QUERY_PENDING) _radius_query_remove(i);
    return -1;
}

// A finished outcome can be read once: reading it removes the row and the next call returns -1, as
// for an unknown MAC. A pending row stays and may be polled again.
int radius_get_access_result(const uint8_t mac[6], int *outcome) {
    if (!mac || !outcome || !g_task.mutex) return -1;
    PalLock lock(g_task.mutex);
    const int i = l_queryFind(mac);
    if (i < 0) return -1;
    switch (g_task.query[i].state) {
    case RADIUS_QUERY_PENDING: *outcome = RADIUS_RESULT_PENDING; return 0;
    case RADIUS_QUERY_ACCEPT: *outcome = RADIUS_RESULT_ACCEPT; break;
    case RADIUS_QUERY_REJECT: *outcome = RADIUS_RESULT_REJECT; break;
    default: *outcome = RADIUS_RESULT_TIMEOUT; break;
    }
    _radius_query_remove(i);
    return 0;
}

int radius_notify_gateway_change(uint32_t gateway) {
    // The stored value starts at 0, so a first call with gateway 0 counts as no change.
    if (gateway == g_task.lastGateway) return 0;
    g_task.lastGateway = gateway;
    char server[16] = {};
    uint16_t port = 0;
    char secret[kSecretMax + 1] = {};
    if (portal_api_getRadiusParas(server, &port, secret) != 0) {
        std::printf("<radius>[error]%s(): %d  -> portal_api_getRadiusParas() failed.\r\n\r\n", __func__, __LINE__);
        return -1;
    }
    {
        PalLock lock(g_task.mutex);
        l_copyServer(server, port, secret);
    }
    OPENSSL_cleanse(secret, sizeof secret);
    RadiusTaskMsg msg{};
    // The type alone is the message; the handler takes the server address from g_task.live.
    msg.mtype = RADIUS_MSG_GATEWAY_CHANGE;
    return l_queueSend(&msg);
}

int radius_api_notify_server_change(const char *server, uint16_t port, const char *secret) {
    return radius_notify_server_change(server, port, secret);
}
int radius_api_send_access_request(const uint8_t mac[6], const char *user, const char *password) {
    return radius_send_access_request(mac, user, password);
}
int radius_api_get_access_result(const uint8_t mac[6], int *outcome) { return radius_get_access_result(mac, outcome); }
int radius_api_notify_gateway_change(uint32_t gateway) { return radius_notify_gateway_change(gateway); }

namespace radius_test {
int queueId() { return g_task.queueId.load(); }
int handledCount() { return g_task.handled.load(); }
int queryCount() {
    PalLock lock(g_task.mutex);
    return g_task.queryCount;
}
RadiusQueryEntry queryAt(int i) {
    PalLock lock(g_task.mutex);
    // Returns a copy made under the lock, so later table changes do not reach the caller. An index
    // out of range gives an empty row.
    return i >= 0 && i < g_task.queryCount ? g_task.query[i] : RadiusQueryEntry{};
}
RadiusClient *client() {
    PalLock lock(g_task.mutex);
    // The lock covers only the reading of the pointer; a server change afterwards may replace the
    // client.
    return g_task.client;
}
size_t handlerCount() {
    PalLock lock(g_task.mutex);
    return g_task.client ? g_task.client->handlers.size() : 0;
}
}  // namespace radius_test
