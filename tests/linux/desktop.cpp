/*
 * Starts the meter in a desktop's session and judges screenshots by their pixels: fixed points
 * near the top-left corner tell whether the meter is there, and counts of coloured pixels tell
 * what it shows. The judging functions keep no state, so a caller waiting for a change takes a new
 * screenshot for each look.
 */
#include "tests/linux/desktop.h"

#include <filesystem>
#include <fstream>

namespace dialmeter::linux_test {

void Desktop::start(MeterRun& run, int netns_fd, const std::vector<std::string>& extra) {
    // The first of a name is the one getenv finds.
    std::vector<std::string> environment = extra;
    // env() returns a vector of its own that lives as long as the loop, so its strings can be
    // moved out.
    for (std::string& variable : env()) {
        environment.push_back(std::move(variable));
    }
    run.start(std::move(environment), netns_fd, session_user());
}

bool meter_shown(const Image& shot) {
    return near(shot.at(85, 30), kMeter);
}

bool meter_hidden(const Image& shot) {
    return shot.width > 0 && near(shot.at(85, 30), kBlue) && near(shot.at(2, 30), kBlue);
}

int text_pixels(const Image& shot) {
    int dark = 0;
    for (int y = 0; y < 30; ++y) {
        for (int x = 0; x < 80; ++x) {
            // at() gives -1 outside the picture, which must not count as dark.
            if (shot.at(x, y).r >= 0 && shot.at(x, y).r < 100) {
                ++dark;
            }
        }
    }
    return dark;
}

int warning_pixels(const Image& shot) {
    int red = 0;
    for (int y = 0; y < 30; ++y) {
        for (int x = 0; x < 80; ++x) {
            if (shot.at(x, y).r > 100 && shot.at(x, y).g >= 0 && shot.at(x, y).g < 60) {
                ++red;
            }
        }
    }
    return red;
}

std::vector<unsigned char> figure(const Image& shot) {
    std::vector<unsigned char> pixels;
    for (int y = 0; y < 34 && y < shot.height; ++y) {
        // Clipped to the screenshot: a full one gives 34 * 89 = 3026 bytes, an empty one none.
        for (int x = 0; x < 89 && x < shot.width; ++x) {
            pixels.push_back(static_cast<unsigned char>(shot.at(x, y).r));
        }
    }
    return pixels;
}

bool question_shown(const Image& shot) {
    int navy = 0;
    // Every second pixel both ways, so 200 hits stand for about 800 navy pixels.
    for (int y = 0; y < shot.height; y += 2) {
        for (int x = 0; x < shot.width; x += 2) {
            navy += near(shot.at(x, y), {0, 0, 128}) ? 1 : 0;
        }
    }
    return navy > 200;
}

void keep(const Image& shot, const std::string& folder, const std::string& name) {
    std::filesystem::create_directories(folder);
    std::ofstream out(folder + "/" + name, std::ios::binary);
    out << "P6\n" << shot.width << ' ' << shot.height << "\n255\n";
    out.write(reinterpret_cast<const char*>(shot.rgb.data()),
              static_cast<std::streamsize>(shot.rgb.size()));
}

}  // namespace dialmeter::linux_test
