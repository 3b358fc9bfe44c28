// Product facts, fixed for the life of the process. On the host they come
// from the product file named by $AP_PRODUCT_FILE (default
// /mnt/quolnet/etc/product.conf); a missing or malformed file or key is a
// fatal error naming the file and the key.
#pragma once
#include <cstdint>
#include <string>

int getRadioNum();
int getRadioNum2g();
int getRadioNum5g();
int getMssidNumPerRadio();
int getRadioMaxSta();
int getRadioSupport11ac();
int getRadioSupportTurboQAM();
int getRadioBcnPeriod();
int getRadioDtimPeriod();
int getRadioRtsThr();
int getRadioFragThr();
int getMssidVlan();
int getMssidPortal();
int getMssidIsolation();
int getMssidBcast();
const char *getMssidWepKey();
int getPortNumber();
const char *getDevModleName();
const char *getDevModleLocation();
const char *getSysContact();
const char *getStrSysDescription();
const char *getSysDefaultIp();
const char *getSysDefaultMask();
const char *getSysDefaultGateway();
uint32_t getProductId();
const char *getDefaultLoginName();
const char *getDefaultLoginPwd();
int getUserNum();
int getIncludeSsh(int *flag);
int getAcceptTelnetDirectly(int *value);
int getTrustedAPMaxNum();
uint32_t getMemSize(uint32_t size, uint32_t count);
int getCpuCount();
int setCpuAffinity(int cpu);
int switchQnInit();

namespace product {
// Any key of the product file, for facts of other modules (the device image
// builder writes them); empty when absent.
std::string value(const char *key);
// Loads the file now (tests). Returns an error text, empty on success.
std::string load(const std::string &path);
}  // namespace product
