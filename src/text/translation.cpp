#include "text/translation.h"

#include <optional>

#include "text/embedded_catalogues.h"
#include "text/mo_catalogue.h"

namespace dialmeter {
namespace {

Language g_language = Language::none;
std::optional<MoCatalogue> g_catalogue;

}  // namespace

void use_language(Language language) {
    g_language = language;
    g_catalogue = MoCatalogue::read(embedded_catalogue(language));
}

Language used_language() {
    return g_language;
}

const char* tr(const char* text) {
    // The empty msgid is the catalogue's header.
    if (!g_catalogue || *text == '\0') {
        return text;
    }
    const char* found = g_catalogue->find(text);
    return found != nullptr && *found != '\0' ? found : text;
}

const char* trc(const char* context, const char* text) {
    if (!g_catalogue) {
        return text;
    }
    const char* found = g_catalogue->find(context, text);
    return found != nullptr && *found != '\0' ? found : text;
}

const char* trn(const char* singular, const char* plural, unsigned long n) {
    if (g_catalogue) {
        const char* found = g_catalogue->find_plural(singular, n);
        if (found != nullptr && *found != '\0') {
            return found;
        }
    }
    return n == 1 ? singular : plural;
}

std::string fill(std::string_view pattern, std::initializer_list<std::string_view> arguments) {
    std::string out;
    out.reserve(pattern.size() + 16 * arguments.size());
    std::size_t next = 0;
    for (std::size_t i = 0; i < pattern.size(); ++i) {
        if (pattern[i] != '%' || i + 1 == pattern.size()) {
            out += pattern[i];
            continue;
        }
        if (pattern[i + 1] == '%') {
            out += '%';
            ++i;
            continue;
        }
        if (pattern[i + 1] == 's') {
            if (next < arguments.size()) {
                out += arguments.begin()[next];
            }
            ++next;
            ++i;
            continue;
        }
        // %N$s
        std::size_t at = i + 1;
        std::size_t number = 0;
        while (at < pattern.size() && pattern[at] >= '0' && pattern[at] <= '9' && number < 100) {
            number = number * 10 + static_cast<std::size_t>(pattern[at] - '0');
            ++at;
        }
        if (number >= 1 && pattern.substr(at, 2) == "$s") {
            if (number <= arguments.size()) {
                out += arguments.begin()[number - 1];
            }
            i = at + 1;
            continue;
        }
        out += pattern[i];
    }
    return out;
}

}  // namespace dialmeter
