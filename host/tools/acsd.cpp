// Stand-in for the driver daemon "acsd": records its start and, in the
// device sandbox, stays in the background until killall ends it.
#include <string>
#include <vector>

#include "device/wlsim.h"

int main(int argc, char **argv) { return wlsim::daemonTool("acsd", std::vector<std::string>(argv + 1, argv + argc)); }
