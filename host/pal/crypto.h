// Crypto helpers of the platform library, over OpenSSL's libcrypto. Keys that
// the device's library builds in are settings of the device image.
#pragma once
#include <cstddef>
#include <cstdint>

void md5_calc(uint8_t digest[16], const void *data, size_t length);
int swAesEncrypt(const char *text, int length, uint8_t *out, int *outLength);
int AesStrValid(const char *text);
int ConvertAesStrToHex(const char *text, int length, uint8_t *out, int *outLength);
int ConvertAesHexToStr(const uint8_t *bytes, int length, char *text);
// Returns the number of output bytes; direction 0 decrypts, 1 encrypts.
int des_min_do(const uint8_t *in, int inLength, uint8_t *out, int outCapacity, const uint8_t key[8], int direction);
// Non-zero when the signature is valid.
int rsaVerifySignByBase64EncodePublicKeyBlob(const char *keyText, int keyLength, const uint8_t *digest, int digestLength,
                                             const uint8_t *signature, int signatureLength);
