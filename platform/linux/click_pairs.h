// Which presses of the first button make a double-click, by the rule the X11 host's toolkit
// (FLTK) applies, for a host that gets bare presses and releases (Wayland): the second press
// of a pair comes less than a second after the first, the first released within 200 ms, the
// pointer moved by at most 3 pixels (across plus down) since the first; a third press starts
// no new pair of itself.
#pragma once

#include <cstdint>

namespace dialmeter::linux_host {

class ClickPairs {
  public:
    // Times in milliseconds of one clock (the compositor's event times), positions in pixels.
    // True when the press completes a double-click.
    bool press(std::uint32_t time, int x, int y);
    void release(std::uint32_t time, int x, int y);

  private:
    bool near(int x, int y) const;

    bool armed_ = false;  // a first press that a second may pair with
    bool pressed_ = false;
    std::uint32_t time_ = 0;
    int x_ = 0;
    int y_ = 0;
};

}  // namespace dialmeter::linux_host
