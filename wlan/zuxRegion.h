// Region front ends: CLI, web and controller handlers.
#pragma once

int zuxCliRegionInit();
int zuxHttpRegionInit();
int zuxXcsRegionInit();
