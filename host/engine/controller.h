// Controller requests: {"func": "<registered name>", "params": {...}}.
#pragma once
#include <string>

#include "engine/zux.h"

// Decodes a request body into the handler's name and its parameters:
// strings, numbers and booleans become parameters, nested objects and
// arrays their JSON text. 0, or -1 with a reason in err.
int controller_decode(const char *body, size_t length, std::string &func, ZuxParams *params, std::string &err);
// A controller handler's name: zux_velacs_*, zux_Velacs*, zux_xcs_*.
bool controller_name_allowed(const std::string &name);
// A web handler's name: zux_http_*, zux_Http*.
bool web_name_allowed(const std::string &name);
