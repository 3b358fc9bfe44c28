// System information and system management.
#pragma once

int swSysInit();
