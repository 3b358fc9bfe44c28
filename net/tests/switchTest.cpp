#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "engine/cli_server.h"
#include "engine/engine_host.h"
#include "engine/zux.h"
#include "net/swSwitch.h"
#include "netns.h"
#include "pal/syslog.h"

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

}  // namespace
