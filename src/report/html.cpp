#include "report/report.h"

namespace dialmeter::report {

std::string html_page(const history::Summary&, const Sources&, const history::ReplayResult*,
                      const NumberSettings&) {
    return "<!DOCTYPE html><title>x</title>";
}

}  // namespace dialmeter::report
