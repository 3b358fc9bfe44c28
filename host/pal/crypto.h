// Crypto helpers of the platform library, over OpenSSL's libcrypto. Keys that
// the device's library builds in are settings of the device image.
#pragma once
#include <cstddef>
#include <cstdint>

#include <string>

void md5_calc(uint8_t digest[16], const void *data, size_t length);

// Password encryption: deterministic AES-128-CBC (zero IV) under the product
// file's aes_key, the text padded PKCS#7-style to a multiple of 32 bytes, so
// 0-31 characters give 32 bytes and 32-63 give 64. Texts of at most 127
// bytes; out holds swAesCipherLength(length) bytes. 0 on success, else -1.
int swAesEncrypt(const char *text, int length, uint8_t *out, int *outLength);
int swAesCipherLength(int textLength);  // -1 when the text is too long
// The printable form is lower-case hex of the bytes (either case is read):
// 0 when the text is a printable form (64, 128, 192 or 256 hex digits).
int AesStrValid(const char *text);
// The first length characters of a printable form to bytes (out holds
// length / 2); 0 or -1.
int ConvertAesStrToHex(const char *text, int length, uint8_t *out, int *outLength);
// Bytes to lower-case hex; text holds 2 * length + 1. 0 or -1.
int ConvertAesHexToStr(const uint8_t *bytes, int length, char *text);

// DES-ECB. Encryption (direction 1) fills the last block with zero bytes;
// decryption (0) takes whole 8-byte blocks only. Returns the number of output
// bytes, -1 on bad arguments or when out cannot hold them.
int des_min_do(const uint8_t *in, int inLength, uint8_t *out, int outCapacity, const uint8_t key[8], int direction);

// Non-zero when the signature is valid. The key text is the Base64 form of a
// 148-byte public key blob, little-endian as the common PUBLICKEYBLOB layout
// (what `openssl rsa -pubout -outform MSBLOB` writes): bType 6, bVersion 2,
// reserved u16, aiKeyAlg u32, magic "RSA1", bit length u32 (1024), public
// exponent u32, then the 128-byte modulus least significant byte first.
// The signature is RSASSA-PKCS1-v1_5 with MD5 over the 16-byte digest (what
// `openssl dgst -md5 -sign` makes), most significant byte first.
int rsaVerifySignByBase64EncodePublicKeyBlob(const char *keyText, int keyLength, const uint8_t *digest, int digestLength,
                                             const uint8_t *signature, int signatureLength);

namespace crypto_test {
// Reverses swAesEncrypt (tests prove the encryption is reversible).
int aesDecrypt(const uint8_t *bytes, int length, std::string *text);
}  // namespace crypto_test
