// Flash device access: one request per call on "/dev/bcm_flash_chrdev".
#pragma once
#include <cstdint>

int write_to_configflash(uint32_t offset, uint32_t length, void *buffer, uint32_t flag);
int read_from_configflash(uint32_t offset, uint32_t length, void *buffer);
int write_to_configflash_sectors(uint32_t offset, uint32_t length, void *buffer, uint32_t flag);
int flash_write(uint32_t offset, const void *buffer, uint32_t length);
int flash_write_ex(uint32_t offset, const void *buffer, uint32_t length);
int flash_read(uint32_t offset, void *buffer, uint32_t length);
// Reads the u32 content length at base, then min(maximum, stored) bytes from
// base + 8; the count read, or -1.
int flash_read_blob(uint32_t base, void *buffer, uint32_t maximum);
int flash_get_vendor_id();
