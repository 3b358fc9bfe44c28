// The device's memory and uptime figures (sysinfo(2) of the machine it runs
// on), behind a seam so that tests give their own.
#pragma once
#include <sys/sysinfo.h>

#include <functional>

int plat_sysinfo(struct sysinfo *info);

namespace sysinfo_test {
// Stands for sysinfo(2); null: the real call.
void set(std::function<int(struct sysinfo *)> fn);
}  // namespace sysinfo_test
