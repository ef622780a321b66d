// Which presses make a double-click on a host that pairs them itself (the Wayland host), by the
// X11 toolkit's rule.
#include "platform/linux/click_pairs.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

namespace dialmeter::linux_host {
namespace {

// Each case replays a list of presses and releases into a new ClickPairs and compares the answers
// to the presses with the expected ones. The cases probe the limits on time, movement and how long
// the first press is held, then how pairs are counted in a run of clicks.
struct Event {
    bool press;
    // An unsigned count that may wrap: from 0xFFFFFFF0 to 0x40 is 0x50, or 80 ms, so that case
    // still pairs.
    std::uint32_t time;  // ms
    int x;
    int y;
};

struct Case {
    const char* name;
    std::vector<Event> events;
    // Releases add no entry. A press that completes a pair can't begin the next: three clicks give
    // false, true, false.
    std::vector<bool> doubles;  // for each press: did it complete a double-click
};

// Presses 999 ms apart pair and 1000 ms apart don't. Movement is the sum of both axes: (40,15) to
// (42,16) is 3 and pairs, to (42,17) is 4 and doesn't.
TEST(click_pairs, pair_presses_as_the_x11_toolkit_does) {
    const Case cases[] = {
        {"two quick clicks",
         {{true, 1000, 40, 15}, {false, 1020, 40, 15}, {true, 1080, 40, 15}},
         {false, true}},
        {"the second a second later",
         {{true, 1000, 40, 15}, {false, 1020, 40, 15}, {true, 2000, 40, 15}},
         {false, false}},
        {"just within the second",
         {{true, 1000, 40, 15}, {false, 1020, 40, 15}, {true, 1999, 40, 15}},
         {false, true}},
        {"moved 3 pixels",
         {{true, 1000, 40, 15}, {false, 1020, 41, 16}, {true, 1080, 42, 16}},
         {false, true}},
        {"moved 4 pixels",
         {{true, 1000, 40, 15}, {false, 1020, 40, 15}, {true, 1080, 42, 17}},
         {false, false}},
        {"the first held too long",
         {{true, 1000, 40, 15}, {false, 1200, 40, 15}, {true, 1250, 40, 15}},
         {false, false}},
        {"three clicks make one pair",
         {{true, 1000, 40, 15},
          {false, 1020, 40, 15},
          {true, 1080, 40, 15},
          {false, 1100, 40, 15},
          {true, 1160, 40, 15}},
         {false, true, false}},
        {"four clicks make two pairs",
         {{true, 1000, 40, 15},
          {false, 1020, 40, 15},
          {true, 1080, 40, 15},
          {false, 1100, 40, 15},
          {true, 1160, 40, 15},
          {false, 1180, 40, 15},
          {true, 1240, 40, 15}},
         {false, true, false, true}},
        {"across the clock's wrap",
         {{true, 0xFFFFFFF0u, 40, 15}, {false, 0xFFFFFFF8u, 40, 15}, {true, 0x40, 40, 15}},
         {false, true}},
    };
    for (const Case& c : cases) {
        // New for each case, so that the last press of one can't pair with the first of the next.
        ClickPairs pairs;
        std::vector<bool> doubles;
        for (const Event& e : c.events) {
            if (e.press) {
                doubles.push_back(pairs.press(e.time, e.x, e.y));
            } else {
                // Releases matter too: a first press held for 200 ms spoils the pair, though the
                // next press comes only 50 ms later.
                pairs.release(e.time, e.x, e.y);
            }
        }
        EXPECT_EQ(doubles, c.doubles) << c.name;
    }
}

}  // namespace
}  // namespace dialmeter::linux_host
