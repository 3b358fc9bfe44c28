// Clock and sleep seams: every realtime read and set of the daemon goes
// here. Setting moves an offset over the host clock, never the host clock.
#pragma once
#include <cstdint>
#include <ctime>
#include <functional>
#include <sys/time.h>

int plat_clock_gettime(struct timespec *ts);   // CLOCK_REALTIME view
int plat_clock_settime(const struct timespec *ts);
time_t plat_time(time_t *out);
// CLOCK_MONOTONIC view: never set, moved only by the tests' step and frozen with freeze.
int plat_clock_monotonic(struct timespec *ts);
int plat_gettimeofday(struct timeval *tv);

void plat_sleep(unsigned seconds);
void plat_usleep(unsigned microseconds);
// A wait on something outside the daemon (a process to end, a file to
// appear): real time, neither scaled nor recorded, done() asked every
// stepMs; true once it holds, false after timeoutMs.
bool plat_wait_until(const std::function<bool()> &done, unsigned timeoutMs, unsigned stepMs = 20);

namespace clock_test {
void freeze(time_t at);  // realtime stands still at this instant, monotonic time too
void step(int seconds);  // moves frozen or running time (monotonic time only forward)
void thaw();             // realtime back to the host clock plus offset 0; both run
// Sleeps are recorded in the journal and scaled by this factor (0 = no wait).
void setSleepScale(double factor);
// Every plat_sleep asks the hook first; when it returns true the sleep is
// the hook's (not recorded, no wait): a test holds a thread there and lets
// it run one round at a time. Null: none.
void setSleepHook(std::function<bool(unsigned seconds)> hook);
}  // namespace clock_test
