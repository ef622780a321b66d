// A table's cell in the two forms the renderings share: for people and for programs.
#pragma once

#include <string>

#include "report/tables.h"
#include "text/number_settings.h"

namespace dialmeter::report {

// A figure as the meter logged or stored it ("76,24792", "685645.555556256") with the user's
// decimal separator, so that every figure on a line is in one form.
std::string figure_in_form(std::string_view logged, const NumberSettings& settings);

// For people: money in the user's settings, H:MM:SS, times with a blank. Not yet escaped.
std::string people_text(const Value& value, Kind kind, const NumberSettings& settings);
// For programs: whole seconds, money as 1234.56, times with `between`, projections as their
// money. Not yet escaped or quoted.
std::string data_text(const Value& value, Kind kind, char between = ' ');
void append_data(std::string& out, const Value& value, Kind kind, char between = ' ');

}  // namespace dialmeter::report
