// Stand-in for the device's "wl": acts on the simulated driver.
#include <cstdio>
#include <string>
#include <vector>

#include "device/wlsim.h"

int main(int argc, char **argv) {
    std::vector<std::string> args(argv + 1, argv + argc);
    std::string out;
    int rc = wlsim::wlTool(args, out);
    std::fputs(out.c_str(), rc ? stderr : stdout);
    return rc;
}
