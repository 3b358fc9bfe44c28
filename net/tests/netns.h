// Test processes that touch the kernel run in namespaces of their own: a new
// network, IPC and mount namespace with a private /tmp.
#pragma once
#include <string>

namespace netns {
// Enters the namespaces once per process. Empty on success, else the reason
// to skip (not root, no namespaces).
std::string enter();
// Deletes every link but lo, and every default route.
void clean();
// Runs a shell line inside the test's namespaces; its exit status.
int sh(const std::string &line);
// Standard output of a shell line.
std::string out(const std::string &line);
// Loads a product file: the default one with these keys replaced or added
// ("port_number=2\nmac=02:..."). Empty on success, else the error.
std::string product(const std::string &overrides);
// Directory of the build's stand-in tools.
std::string toolsDir();
}  // namespace netns

#define NETNS_OR_SKIP()                                      \
    do {                                                     \
        std::string why_ = netns::enter();                   \
        if (!why_.empty()) GTEST_SKIP() << why_;             \
    } while (0)
