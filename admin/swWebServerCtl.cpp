/*
 * Applies a new web server record to the running listeners. swWebServerCtlConfig checks ports and
 * timeout against the stored record and the SSH port, then moveListeners picks the order of the
 * changes and Moves carries them out one at a time, noting what each one replaced. A failed change
 * is undone from those notes; a completed set is logged and published. Storing the record is left
 * to the caller, so the stored values are still the old ones while this runs.
 */
#include "admin/swWebServerCtl.h"

#include <cstdio>
#include <vector>

#include "admin/swSsh.h"
#include "core/events.h"
#include "core/logCodes.h"
#include "pal/notify.h"
#include "pal/syslog.h"

namespace {

// Each protocol has its own standard port besides the range from 1024, so 443 is refused for HTTP
// and 80 for HTTPS.
bool webServerHttpPortValid(int port) { return port == 80 || (port >= 1024 && port <= 65535); }
bool webServerHttpsPortValid(int port) { return port == 443 || (port >= 1024 && port <= 65535); }

// One change of the web server and the value it replaced, so that a later
// failure can put it back.
enum class Knob { HttpPort, HttpsPort, HttpsEnable };
struct Step {
    Knob knob;
    int before;
};

class Moves {
public:
    // The tracked values start from the record passed in, which must match what the listeners
    // hold: set() skips a change to a value it believes is already in place.
    Moves(ZuxEnv *env, const WebServerCtl &now)
        : env_(env), http_(now.httpPort), https_(now.httpsPort), ssl_(now.httpsEnable != 0) {}
    bool set(Knob k, int value) {
        int &cur = k == Knob::HttpPort ? http_ : k == Knob::HttpsPort ? https_ : ssl_;
        if (cur == value) return true;
        if (call(k, value) != 0) return false;
        // Noted only after the call succeeded and before cur is overwritten, so the step keeps the
        // replaced value.
        done_.push_back({k, cur});
        cur = value;
        return true;
    }
    void rollBack() {
        // Newest first, because undoing a port swap in its first order would ask for a port the
        // other listener still holds. The tracked values stay as moved, so the object is finished
        // with after this.
        for (auto it = done_.rbegin(); it != done_.rend(); ++it) call(it->knob, it->before);
        done_.clear();
    }
    bool sslOn() const { return ssl_ != 0; }
    int http() const { return http_; }
    int https() const { return https_; }

private:
    int call(Knob k, int value) {
        switch (k) {
        case Knob::HttpPort: return zux_httpChangeWebPort(env_, value);
        case Knob::HttpsPort: return zux_httpChangeSSLPort(env_, value);
        case Knob::HttpsEnable: return zux_httpSSLEnable(env_, value);
        }
        return -1;
    }
    ZuxEnv *env_;
    int http_, https_, ssl_;
    std::vector<Step> done_;
};

// A port for HTTP while two listeners trade places: none of the four.
int stagingPort(const WebServerCtl &a, const WebServerCtl &b) {
    // Five candidates against at most four ports to avoid: one is left over, so the loop finds a
    // port.
    for (int p : {80, 8080, 8081, 8082, 8083}) {
        if (p != a.httpPort && p != a.httpsPort && p != b.httpPort && p != b.httpsPort) return p;
    }
    return 8084;
}

// Ports before HTTPS comes on or after it goes off, and each move ordered so
// that no listener is asked for a port another still holds.
bool moveListeners(Moves &m, const WebServerCtl &old, const WebServerCtl &cfg) {
    const bool sslAfter = cfg.httpsEnable != 0;
    if (m.sslOn() && !sslAfter && !m.set(Knob::HttpsEnable, 0)) return false;
    const bool httpsBound = m.sslOn();
    // A straight swap needs a third port. From 8080/8443 to 8443/8080, HTTP steps aside to 80,
    // HTTPS takes 8080, then HTTP takes 8443.
    if (httpsBound && cfg.httpPort == m.https() && cfg.httpsPort == m.http() && cfg.httpPort != cfg.httpsPort) {
        if (!m.set(Knob::HttpPort, stagingPort(old, cfg))) return false;
        if (!m.set(Knob::HttpsPort, cfg.httpsPort)) return false;
        if (!m.set(Knob::HttpPort, cfg.httpPort)) return false;
    } else if (httpsBound && cfg.httpPort == m.https()) {
        // HTTPS leaves first because HTTP wants its port: for 8080/8443 to 8443/9443, HTTPS goes
        // to 9443 before HTTP goes to 8443.
        if (!m.set(Knob::HttpsPort, cfg.httpsPort) || !m.set(Knob::HttpPort, cfg.httpPort)) return false;
    } else {
        // HTTP first also serves the case where HTTPS takes over HTTP's old port, as in 8080/443
        // to 80/8080.
        if (!m.set(Knob::HttpPort, cfg.httpPort) || !m.set(Knob::HttpsPort, cfg.httpsPort)) return false;
    }
    return sslAfter ? m.set(Knob::HttpsEnable, 1) : true;
}

}  // namespace

int swWebServerCtlConfig(ZuxEnv *env, const WebServerCtl *cfg, int *relogin) {
    WebServerCtl old;
    if (!cfg || ucWebServerCtlGet(&old) != 0) {
        std::printf("ERROR swWebServerCtlConfig: ucWebServerCtlGet return -1\n");
        return -1;
    }
    // Collected rather than returned at once, so that two bad ports are both logged.
    bool bad = false;
    if (!webServerHttpPortValid(cfg->httpPort)) {
        logEvent<LOG_WEB_FAIL_SET_WEBSERVER_PORT>(static_cast<int>(cfg->httpPort));
        bad = true;
    }
    if (!webServerHttpsPortValid(cfg->httpsPort)) {
        logEvent<LOG_WEB_FAIL_SET_WEBSERVER_HTTPS>(static_cast<int>(cfg->httpsPort));
        bad = true;
    }
    if (bad) {
        std::printf("ERROR swWebServerCtlConfig: ports should ranged from 1024 to 65535\n");
        return -1;
    }
    SshServerCfg ssh{};
    swSshGetConfig(&ssh);
    if (ssh.port != 0 && ssh.port == cfg->httpPort) return kWebCtlSshHttp;
    if (ssh.port != 0 && ssh.port == cfg->httpsPort) return kWebCtlSshHttps;
    if (cfg->httpPort == cfg->httpsPort) return kWebCtlHttpSame;
    // The range applies only to a changed timeout; a stored value outside it does not block a
    // change of ports.
    if (cfg->sessionTimeout != old.sessionTimeout && (cfg->sessionTimeout < 1 || cfg->sessionTimeout > 60)) {
        logEvent<LOG_WEB_FAIL_SET_WEBSERVER_SESSION>(static_cast<int>(cfg->sessionTimeout));
        return -1;
    }
    Moves moves(env, old);
    if (!moveListeners(moves, old, *cfg)) {
        // Nothing half-applied: the listeners go back where they were.
        moves.rollBack();
        if (cfg->httpPort != old.httpPort) logEvent<LOG_WEB_FAIL_SET_WEBSERVER_PORT>(static_cast<int>(cfg->httpPort));
        if (cfg->httpsPort != old.httpsPort) logEvent<LOG_WEB_FAIL_SET_WEBSERVER_HTTPS>(static_cast<int>(cfg->httpsPort));
        return -1;
    }
    bool changed = false;
    if (cfg->httpPort != old.httpPort) {
        logEvent<LOG_WEB_SET_WEBSERVER_PORT>(static_cast<int>(cfg->httpPort));
        changed = true;
        // Only ever set to 1 here, so the caller clears it beforehand.
        if (relogin) *relogin = 1;
    }
    // Compared as on or off, so two different non-zero values are no change.
    if ((cfg->httpsEnable != 0) != (old.httpsEnable != 0)) {
        cfg->httpsEnable ? logEvent<LOG_WEB_ENABLE_SSL>() : logEvent<LOG_WEB_DISABLE_SSL>();
        changed = true;
    }
    if (cfg->httpsEnable && cfg->httpsPort != old.httpsPort) {
        // While HTTPS is off a new port is only recorded.
        logEvent<LOG_WEB_SET_WEBSERVER_HTTPS_PORT>(static_cast<int>(cfg->httpsPort));
        changed = true;
        if (relogin) *relogin = 1;
    }
    if (cfg->sessionTimeout != old.sessionTimeout) {
        logEvent<LOG_WEB_SET_WEBSERVER_SESSION_TIMEOUT>(static_cast<int>(cfg->sessionTimeout));
        changed = true;
    }
    if (changed) {
        eventPublish(NOTIFY_WEB_SERVER_CTL, *cfg);
    }
    return 0;
}

const char *webServerCtlReason(int result) {
    switch (result) {
    case 0: return "";
    case kWebCtlHttpSame: return "The HTTP port and the HTTPS port must differ.";
    case kWebCtlSshHttp: return "The HTTP port is the SSH server's port.";
    case kWebCtlSshHttps: return "The HTTPS port is the SSH server's port.";
    default: return "The web server refused the setting (ports 80 or 443, or 1024-65535, not in use; timeout 1-60 minutes).";
    }
}

void swWebServerCtlInit() {
    webServerCtlHttpRegister();
    webServerCtlCliRegister();
}
