// Timer service: one-shot (count 1) and repeating (count -1) timers. Ids are
// never reused; deleting an expired id is a no-op. Each callback runs on its
// own worker so a blocked callback never holds up the others.
#pragma once
#include <cstdint>

struct TimerInterval {
    uint32_t seconds;
    uint32_t fraction;  // 0 in every use
};
static_assert(sizeof(TimerInterval) == 8);

using TimerHandler = void (*)(void *arg);

int timer_init();
int add_timer(const TimerInterval *interval, TimerHandler handler, void *arg, int count);
int del_timer(int id);

namespace timer_test {
// Virtual time: timers fire only when a test advances the clock.
void useVirtualTime(bool on);
// Advances virtual time by the seconds given, firing due timers in order and
// waiting for their callbacks to finish.
void advance(uint32_t seconds);
int activeCount();
}  // namespace timer_test
