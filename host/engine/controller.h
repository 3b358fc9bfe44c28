// Controller requests: {"func": "<registered name>", "params": {...}}.
#pragma once
#include <memory>
#include <string>

#include "engine/zux.h"

// A controller request, parsed: the function's name first, so that the name
// and the peer's right to it are checked before the parameters are read.
struct ControllerRequest;
struct ControllerRequestFree {
    void operator()(ControllerRequest *r) const;
};
using ControllerRequestPtr = std::unique_ptr<ControllerRequest, ControllerRequestFree>;
// One JSON object and nothing after it, no key twice, a "func" string
// without control characters and no NUL escape anywhere. Null with a
// reason in err.
ControllerRequestPtr controller_parse(const char *body, size_t length, std::string &func, std::string &err);
// Its parameters: strings, numbers and booleans become parameters, nested
// objects and arrays their JSON text; at most kMaxRequestParams. 0, or -1
// with a reason in err.
int controller_params(const ControllerRequest *req, ZuxParams *params, std::string &err);
// Both steps at once.
int controller_decode(const char *body, size_t length, std::string &func, ZuxParams *params, std::string &err);
// A controller handler's name: zux_velacs_*, zux_Velacs*, zux_xcs_*, and the few
// controller handlers named otherwise.
bool controller_name_allowed(const std::string &name);
// A web handler's name: zux_http_*, zux_Http*, and the few named otherwise.
bool web_name_allowed(const std::string &name);
