// Product information and region items kept in the flash.
#pragma once
#include <cstdint>

const char *nm_getCurModel();
int nm_getSysProductInfo();
const char *nm_getSysProductName();
const char *nm_getSysProductKey();
int nm_isSpecialVersion();
const char *nm_getProductInfoRegionName();
int nm_getProductInfoRegionCode();
const char *nm_getFlashRegionName();
int nm_getFlashRegionCode();
void nm_restoreRegion();
int nm_forSpainCardova();
// "%d.%d.%d Build %08x Rel. %d" from the 12-byte "soft-version" layout.
int nm_formatSoftVersion(const uint8_t version[12], char *text, int size);

// Tests: forget what was loaded.
void nm_productInfoResetForTest();
