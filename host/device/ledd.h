// The LED daemon of the device: it takes LED requests (command 0 of the
// message service's 132-byte request) and keeps each LED's state, which the
// journal records and the "leds" tool prints (file $AP_LED_STATE, default
// /tmp/led_state in the sandbox: one line per LED, "gre on", "yel flash 3", "red off").
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>

// One request's payload; 0, or -1 when it is no LED request.
int ledd_request(const uint8_t *payload, size_t length);
// The state file's text.
std::string ledd_state();
