// The web server's own certificate: made once, on the first HTTPS start of a
// device that has none, as such devices do, and kept in the device's data.
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509.h>
#include <sys/stat.h>

#include <cstdio>
#include <filesystem>
#include <memory>
#include <system_error>

#include "engine/engine_host.h"

namespace {
struct PkeyFree {
    void operator()(EVP_PKEY *k) const { EVP_PKEY_free(k); }
};
struct X509Free {
    void operator()(X509 *x) const { X509_free(x); }
};
struct FileClose {
    void operator()(FILE *f) const { std::fclose(f); }
};
}  // namespace

int web_tls_make_certificate(const std::string &certPath, const std::string &keyPath, const char *commonName) {
    std::unique_ptr<EVP_PKEY, PkeyFree> key(EVP_EC_gen("P-256"));
    std::unique_ptr<X509, X509Free> x(X509_new());
    if (!key || !x) return -1;
    X509_set_version(x.get(), 2);
    ASN1_INTEGER_set(X509_get_serialNumber(x.get()), static_cast<long>(time(nullptr)));
    X509_gmtime_adj(X509_getm_notBefore(x.get()), 0);
    X509_gmtime_adj(X509_getm_notAfter(x.get()), 10L * 365 * 24 * 3600);
    X509_set_pubkey(x.get(), key.get());
    X509_NAME *name = X509_get_subject_name(x.get());
    X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC, reinterpret_cast<const unsigned char *>(commonName), -1, -1,
                               0);
    X509_set_issuer_name(x.get(), name);
    if (X509_sign(x.get(), key.get(), EVP_sha256()) == 0) return -1;
    // A first start may find the device's data folder not made yet.
    std::error_code ec;
    for (const std::string *p : {&keyPath, &certPath}) {
        std::filesystem::path dir = std::filesystem::path(*p).parent_path();
        if (!dir.empty()) std::filesystem::create_directories(dir, ec);
    }
    mode_t old = umask(077);  // the key is readable by the daemon only
    std::unique_ptr<FILE, FileClose> kf(std::fopen(keyPath.c_str(), "w"));
    umask(old);
    if (!kf || PEM_write_PrivateKey(kf.get(), key.get(), nullptr, nullptr, 0, nullptr, nullptr) != 1) return -1;
    std::unique_ptr<FILE, FileClose> cf(std::fopen(certPath.c_str(), "w"));
    if (!cf || PEM_write_X509(cf.get(), x.get()) != 1) return -1;
    return 0;
}
