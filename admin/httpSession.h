// Web sessions.
#pragma once

void httpSessionInit();
