// Product data and firmware module: its start-up step.
#pragma once

int nm_init();
