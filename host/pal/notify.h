// Event-notification service: synchronous delivery, in subscription order,
// on the publisher's thread; a handler may publish again.
#pragma once
#include <cstddef>
#include <cstdint>
#include <vector>

using NotifyHandler = void (*)(void *payload);

int notify_init();
int notify_reg(int event, NotifyHandler handler, int priority);
int notify_call(int event, void *payload, int length);

namespace notify_test {
struct Subscription {
    int event;
    NotifyHandler handler;
    int priority;
};
std::vector<Subscription> subscriptions();
void reset();  // forget every subscription
}  // namespace notify_test
