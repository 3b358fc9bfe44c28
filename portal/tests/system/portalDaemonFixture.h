// The sandbox fixture of the portal's daemon tests, with a look at the
// portal kernel module's stand-in.
#pragma once
#include <chrono>
#include <string>
#include <thread>

#include "device/tests/system/daemonFixture.h"

class PortalDaemonTest : public sandbox_test::DaemonTest {
protected:
    // The stand-in's state once it holds the text (or after the wait).
    std::string moduleShowing(const std::string &text, bool present = true) {
        std::string show;
        for (int i = 0; i < 100; ++i) {
            show = inside("portalkmod show");
            if ((show.find(text) != std::string::npos) == present) break;
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
        return show;
    }
};
