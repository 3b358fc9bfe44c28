// The switch chip's registers as the Ethernet driver's register ioctl reaches
// them: one state file ($ET_STATE, default /tmp/et_state) of "reg PAGE
// OFFSET VALUE" and "vlan ID ENTRY" lines, shared with the "et" tool, so
// tests preset and read them. Unset registers read as the chip's defaults;
// with $ET_CARRIER_IF set, the link bit of switch port 0 follows that
// interface's carrier unless preset, and a powered-down port has no link.
#pragma once
#include <cstdint>

// 0, or -1 when the state cannot be read.
int robo_read(unsigned page, unsigned offset, unsigned long long *value);
// Stores the register (and, for a VLAN table start at page 5 offset 0x80,
// the entry into the table) and journals the change. 0 or -1.
int robo_write(unsigned page, unsigned offset, unsigned long long value);
