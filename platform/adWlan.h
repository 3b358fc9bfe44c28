// Wireless driver adaptation frame.
#pragma once

// 1 when the driver parameter "rftestflag" exists and reads as the decimal 1.
int adWlanRfTestFlagGet();
