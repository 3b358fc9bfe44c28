// Timer service: one-shot (count 1) and repeating (count -1) timers. Ids are
// never reused; deleting an expired id is a no-op. Each callback runs on its
// own worker so a blocked callback never holds up the others.
#pragma once
#include <cstddef>
#include <cstdint>

struct TimerInterval {
    uint32_t seconds;
    uint32_t fraction;  // 0 in every use
};
static_assert(sizeof(TimerInterval) == 8);
static_assert(offsetof(TimerInterval, fraction) == 4);

using TimerHandler = void (*)(void *arg);

int timer_init();
// count -1 for ever, n > 0 fires n times; the first call comes one interval
// after the add. Returns the id (> 0), -1 on bad arguments.
int add_timer(const TimerInterval *interval, TimerHandler handler, void *arg, int count);
// 0 for a live, expired or deleted id; -1 for an id never given out. A
// callback may delete its own timer; a running callback is not waited for.
int del_timer(int id);

namespace timer_test {
// Virtual time: timers fire only when a test advances the clock.
void useVirtualTime(bool on);
// Advances virtual time by the seconds given, firing due timers in order and
// waiting for their callbacks to finish. A callback still running after the
// settle limit (default 5000 ms of real time) is taken as blocked and left.
void advance(uint32_t seconds);
int activeCount();
void setSettleLimit(int milliseconds);
void reset();  // cancels every timer (ids stay used)
}  // namespace timer_test
