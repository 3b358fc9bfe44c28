// LED requests to the device's LED daemon, and the same message form for the
// system process (reboot, GPIO pins), through the platform's message service.
#pragma once
#include <cstddef>
#include <cstdint>

enum LedCommand : uint32_t { LED_CMD_LED = 0, LED_CMD_REBOOT = 1, LED_CMD_GPIO = 2 };
enum LedState : uint32_t { LED_OFF = 0, LED_ON = 1, LED_FLASH = 2 };

struct LedRequest {
    uint32_t command;  // LedCommand
    union {
        struct {
            uint32_t state;  // LedState
            char colour[4];  // "gre", "yel", "red"
            uint32_t mode;   // flashing mode
        } led;
        int32_t pins[5];  // GPIO: red LED, green LED, yellow LED, reset key, reboot key
    };
    uint8_t reserved[108];
};
static_assert(sizeof(LedRequest) == 132);
static_assert(offsetof(LedRequest, led.state) == 4 && offsetof(LedRequest, led.colour) == 8 &&
              offsetof(LedRequest, led.mode) == 12 && offsetof(LedRequest, pins) == 4);

// Sends one request of the form above; the message service's result.
int ledSendMessage(const LedRequest &request);
int ledSendRequest(const char *colour, uint32_t state, uint32_t mode);
int ledGreenSet(int on);
int ledGreenFlash();
int ledYellowSet(int on);
int ledYellowFlash();
int ledRedSet(int on);
int ledRedFlash();

int swLedInit();
void swLedStartupWait();
int ledGreenSetting();

namespace swLed_test {
void reset();  // the setting back to 1
}  // namespace swLed_test
