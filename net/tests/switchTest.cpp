/*
 * Tests the port mode arithmetic as plain functions, then the per-port store that ucSwitchInit()
 * builds from the loaded product. The product has to be loaded before each init, since its
 * port_number decides which port ids the store accepts.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "engine/cli_server.h"
#include "engine/engine_host.h"
#include "engine/zux.h"
#include "net/swSwitch.h"
#include "net/ucSwitch.h"
#include "netns.h"
#include "pal/product.h"
#include "pal/syslog.h"
#include "pal/tests/product_fixture.h"

namespace {

TEST(SwitchMode, SpeedAndDuplexKeepTheOtherHalf) {
    struct {
        uint32_t cur, speed, want;
    } speeds[] = {{1, 1, 1}, {3, 1, 1}, {0, 1, 2}, {4, 1, 2}, {5, 1, 2}, {1, 2, 3}, {3, 2, 3}, {0, 2, 4},
                  {2, 2, 4}, {1, 3, 5}, {4, 3, 5}, {4, 0, 0}, {3, 7, 3}};
    for (auto &c : speeds) EXPECT_EQ(switch_mode_after_speed(c.cur, c.speed), c.want) << c.cur << " speed " << c.speed;
    struct {
        uint32_t cur, duplex, want;
    } duplexes[] = {{2, 1, 1}, {4, 1, 3}, {0, 1, 0}, {5, 1, 5}, {1, 0, 2}, {3, 0, 4}, {0, 0, 0}, {5, 0, 5}};
    for (auto &c : duplexes)
        EXPECT_EQ(switch_mode_after_duplex(c.cur, c.duplex), c.want) << c.cur << " duplex " << c.duplex;
}

// Each start sizes the store by the product loaded then, whatever a start
// before it had: every port holds its factory record and takes a change,
// the port after the last is refused.
TEST(SwitchStore, EachStartHoldsThePortsOfTheProductLoadedThen) {
    for (int count : {1, 4, 2, 2}) {
        SCOPED_TRACE("ports " + std::to_string(count));
        ASSERT_EQ(product::load(writeProductFile({{"port_number", std::to_string(count)}})), "");
        ASSERT_EQ(ucSwitchInit(), 0);
        for (int p = 0; p < count; p++) {
            SwitchPortCfg c{};
            c.portId = uint8_t(p);
            ASSERT_EQ(ucSwitchGetPortConfig(&c), 0);
            EXPECT_EQ(c.enable, 1u);
            EXPECT_EQ(c.flowCtrl, 1u);
            EXPECT_EQ(c.ngMode, 0u) << "port " << p;
            // Leaves a changed record behind, so the next start fails the check for 0 if it keeps
            // old contents.
            c.ngMode = 4;
            EXPECT_EQ(ucSwitchSetPortConfig(&c), 0);
        }
        SwitchPortCfg after{};
        // Ids count from 0, so the port count itself is the first id out of range.
        after.portId = uint8_t(count);
        EXPECT_EQ(ucSwitchGetPortConfig(&after), -1);
        EXPECT_EQ(ucSwitchSetPortConfig(&after), -1);
    }
    // The product is process-wide: later tests get the default one back.
    ASSERT_EQ(product::load(writeProductFile({})), "");
}

}  // namespace
