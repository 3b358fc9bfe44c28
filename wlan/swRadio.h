// Radio apply layer.
#pragma once

// 1 when the device runs in normal mode ("rftestflag" is 1), else 0.
int swRadioRfTestFlagGet();
