// The meter on the simulated host with a fresh temporary program folder: the fixture of the
// core's tests and the host's.
#pragma once

#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/form.h"
#include "platform/sim/sim_host.h"
#include "tests/support/test_files.h"

namespace dialmeter::testing {

using test_files::TempFolder;

// File content: the lines, each ended by CR LF.
std::string crlf(std::initializer_list<std::string_view> lines);

// Data.ini's [General] with the given entries and a [Stoimost] with every one of the 168 keys at
// `rate`.
std::string data_ini(std::initializer_list<std::string_view> general, std::string_view rate);

constexpr sim::VirtualTime at(int year, int month, int day, int hour = 0, int minute = 0,
                              int second = 0, int millisecond = 0) {
    return sim::virtual_time({year, month, day}, {hour, minute, second, millisecond});
}

// Milliseconds in a number of seconds.
constexpr sim::Milliseconds seconds(double s) {
    return static_cast<sim::Milliseconds>(s * 1000);
}

// The form f on a SimHost whose program folder holds `ini` as Data.ini (none when nullopt).
struct Meter {
    explicit Meter(sim::VirtualTime start, std::optional<std::string> ini,
                   sim::Options options = {});

    // Lists the connections and raises Load.
    void start(std::vector<sim::Dialup> connections = {});

    // The events of the given kinds, as their lines, in order.
    std::vector<std::string> lines(std::initializer_list<sim::EventKind> kinds) const;
    // The messages of the log events, without their date and time.
    std::vector<std::string> log_messages() const;
    // The timestamps of the events of one kind.
    std::vector<sim::VirtualTime> times(sim::EventKind kind) const;

    struct Recorded {
        sim::VirtualTime time;
        sim::EventKind kind;
        std::string text;
    };
    struct Recorder final : sim::Observer {
        void on_event(const sim::Event& event) override {
            events.push_back({event.time, event.kind, std::string(event.text)});
        }
        std::vector<Recorded> events;
    };

    TempFolder folder;
    sim::SimHost host;
    Recorder recorder;
    Form f;
};

}  // namespace dialmeter::testing

namespace dialmeter {

// The form's private operations, for the tests that call them directly.
struct FormTesting {
    static bool SetTransparency(Form& f, winapi::HWND hWnd, winapi::BYTE alpha) {
        return f.SetTransparency(hWnd, alpha);
    }
    static Probed CheckConnection(Form& f) { return f.CheckConnection(); }
};

}  // namespace dialmeter
