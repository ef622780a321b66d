#include "tests/sim/sim_fixture.h"

#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <stdexcept>

namespace dialmeter::testing {

std::string crlf(std::initializer_list<std::string_view> lines) {
    std::string text;
    for (std::string_view line : lines) {
        text += line;
        text += "\r\n";
    }
    return text;
}

std::string data_ini(std::initializer_list<std::string_view> general, std::string_view rate) {
    std::string text = "[General]\r\n";
    for (std::string_view entry : general) {
        text += entry;
        text += "\r\n";
    }
    text += "\r\n[Stoimost]\r\n";
    for (const char* day : {"Pn", "Wt", "Sr", "Cht", "Pt", "Cb", "Ws"}) {
        for (int hour = 0; hour < 24; ++hour) {
            text += day + std::to_string(hour) + "=" + std::string(rate) + "\r\n";
        }
    }
    return text;
}

namespace {

// The program folder, once Data.ini is in it.
const std::string& prepared(const TempFolder& folder, const std::optional<std::string>& ini) {
    if (ini) {
        folder.write("Data.ini", *ini);
    }
    return folder.path();
}

}  // namespace

Meter::Meter(sim::VirtualTime start, std::optional<std::string> ini, sim::Options options)
    : host(prepared(folder, ini), start, sim::fixed_forms(), options),
      f(host, host.user32(), host.kernel32(), host.rasapi32()) {
    host.set_observer(&recorder);
}

void Meter::start(std::vector<sim::Dialup> connections) {
    host.set_connections(std::move(connections));
    host.start(f);
}

std::vector<std::string> Meter::lines(std::initializer_list<sim::EventKind> kinds) const {
    std::vector<std::string> out;
    for (const Recorded& e : recorder.events) {
        for (sim::EventKind kind : kinds) {
            if (e.kind == kind) {
                out.push_back(sim::event_line({e.time, e.kind, e.text}));
            }
        }
    }
    return out;
}

std::vector<std::string> Meter::log_messages() const {
    std::vector<std::string> out;
    for (const Recorded& e : recorder.events) {
        if (e.kind == sim::EventKind::log) {
            std::size_t colon = e.text.find(": ");
            out.push_back(colon == std::string::npos ? e.text : e.text.substr(colon + 2));
        }
    }
    return out;
}

std::vector<sim::VirtualTime> Meter::times(sim::EventKind kind) const {
    std::vector<sim::VirtualTime> out;
    for (const Recorded& e : recorder.events) {
        if (e.kind == kind) {
            out.push_back(e.time);
        }
    }
    return out;
}

}  // namespace dialmeter::testing
