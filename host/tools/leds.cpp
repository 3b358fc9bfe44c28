// Prints the LEDs of the device as its LED daemon keeps them.
#include <cstdio>

#include "device/ledd.h"

int main() {
    const std::string s = ledd_state();
    std::fputs(s.empty() ? "gre off\nyel off\nred off\n" : s.c_str(), stdout);
    return 0;
}
