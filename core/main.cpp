// Placeholder daemon until the start-up lands: proves the sandbox.
#include <cstdio>
#include <unistd.h>

int main() {
    std::printf("apd: placeholder, pid %d\n", static_cast<int>(getpid()));
    for (;;) sleep(1);
}
