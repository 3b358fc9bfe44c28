// Firmware check of the largest image the device takes (16783508 bytes):
// the whole check from the upload file, and its two MD5 passes with the
// RSA-1024 signature check alone.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "core/md5.h"
#include "pal/crypto.h"
#include "platform/nmFirmCheck.h"
#include "platform/nmProductInfo.h"
#include "platform/tools/fwImage.h"

namespace {

// Builds one signed image in a temporary folder, with a new key, product settings and a flash
// file, and times the firmware check on it. The MaxImage constructor does all this, and maxImage
// keeps one instance for both benchmarks, so the cost is paid once and the folder is removed at
// normal process exit. The first benchmark writes the image to the upload path and runs the whole
// check; the second hashes and verifies the bytes in memory.
struct MaxImage {
    std::filesystem::path dir;
    fwimage::Key key;
    std::vector<uint8_t> file;
    MaxImage() {
        char tmpl[] = "/tmp/fwbenchXXXXXX";
        dir = mkdtemp(tmpl);
        fwimage::makeKey(&key);
        const char *src = std::getenv("AP_SOURCE_DIR");
        std::ifstream def(std::string(src ? src : ".") + "/host/pal/product.default.conf");
        // The new key's blob is appended to the default settings. The stream is a temporary, so
        // the file is closed at the end of this statement, before product::load reads it.
        std::ofstream(dir / "product.conf") << def.rdbuf() << "upgrade_key=" << key.blob << "\n";
        product::load((dir / "product.conf").string());
        fwimage::writeFlashImage((dir / "flash.img").string());
        nm_productInfoResetForTest();
        nmFirmCheck_test::setUploadPath((dir / "upload.bin").c_str());
        fwimage::Recipe s;
        s.keyPem = key.pem;
        s.payload = 0x7F0000;
        s.signedLength = kFirmSignedMax;
        file = fwimage::build(s);
    }
    ~MaxImage() { std::filesystem::remove_all(dir); }
};

MaxImage &maxImage() {
    static MaxImage m;
    return m;
}

void BM_SwCheckFirmLargestImage(benchmark::State &state) {
    MaxImage &m = maxImage();
    // A build of another size is skipped, so a smaller image can't pass for the largest one.
    if (m.file.size() != kFirmFileMax) {
        state.SkipWithError("image not built");
        return;
    }
    for (auto _ : state) {
        state.PauseTiming();
        // Written with the timer paused, so disk writes stay out of the figure; the temporary
        // stream closes before the check opens the file.
        std::ofstream(m.dir / "upload.bin", std::ios::binary | std::ios::trunc)
            .write(reinterpret_cast<const char *>(m.file.data()), static_cast<std::streamsize>(m.file.size()));
        state.ResumeTiming();
        FirmCheckResult r;
        swCheckFirm(&r);
        if (r.errCode != 0) state.SkipWithError("the check refused the image");
        state.PauseTiming();
        nm_clearUpgradeState();
        swCheckFirmCleanup();
        state.ResumeTiming();
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(m.file.size()));
}
BENCHMARK(BM_SwCheckFirmLargestImage)->Unit(benchmark::kMillisecond);

void BM_DigestsAndSignatureLargestImage(benchmark::State &state) {
    MaxImage &m = maxImage();
    const uint8_t *img = m.file.data();
    const uint32_t n = kFirmSignedMax;
    const std::vector<uint8_t> key = fwimage::md5Key();
    for (auto _ : state) {
        uint8_t d1[16], d2[16];
        // The digest starts at byte 4 and ends at img + n, where the signature begins: 128 bytes,
        // or 1024 bits.
        md5_digest(d1, img + 4, n - 4);
        int ok = rsaVerifySignByBase64EncodePublicKeyBlob(m.key.blob.c_str(), 200, d1, 16, img + n, 128);
        // The second pass hashes the 16 key bytes and then the image from byte 20, up to the same
        // end as the first.
        const uint8_t *parts[2] = {key.data(), img + 20};
        const uint32_t lengths[2] = {16, n - 20};
        md5_digest_vector(2, parts, lengths, d2);
        if (!ok) state.SkipWithError("signature refused");
        benchmark::DoNotOptimize(d2);
    }
}
BENCHMARK(BM_DigestsAndSignatureLargestImage)->Unit(benchmark::kMillisecond);

}  // namespace
