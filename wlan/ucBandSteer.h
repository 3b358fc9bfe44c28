// Band-steering store: the device's one BandSteerCfg.
#pragma once
#include <cstddef>
#include <cstdint>

struct BandSteerCfg {
    uint32_t enable;    // 0 off, non-zero on
    uint8_t threshold;  // connection threshold, 2 to 40
    uint8_t gap;        // difference threshold, 1 to 8
    uint8_t maxreject;  // 0 to 100
    uint8_t reserved;
};
static_assert(offsetof(BandSteerCfg, threshold) == 4);
static_assert(offsetof(BandSteerCfg, maxreject) == 6);
static_assert(sizeof(BandSteerCfg) == 8);

constexpr uint8_t BANDSTEER_THRESHOLD_DEFAULT = 20;
constexpr uint8_t BANDSTEER_GAP_DEFAULT = 4;
constexpr uint8_t BANDSTEER_MAXREJECT_DEFAULT = 10;

int ucBandSteerInit();
int ucBandSteer_setBaseAddr(BandSteerCfg *addr);
int ucBandSteer_setFactory();
int ucBandSteerSetConfig(const BandSteerCfg *config);
int ucBandSteerGetConfig(BandSteerCfg *config);
// The producer's lines, under the store's mutex.
void ucBandSteer_setCfg(void *env);

namespace ucBandSteer_test {
void reset();  // forget the store, as before start-up
}
