/*
 * Looks up the texts a person reads and puts arguments into them. use_language sets a catalogue
 * for the whole process, which tr, trc and trn then share; a text with no entry, or with an empty
 * translation, comes back as the source has it. A count of living TextsAsWritten objects switches
 * the lookups off for the time being. No lock guards this state. fill works on any pattern,
 * translated or not.
 */
#include "text/translation.h"

#include <optional>

#include "text/embedded_catalogues.h"
#include "text/mo_catalogue.h"

namespace dialmeter {
namespace {

Language g_language = Language::none;
std::optional<MoCatalogue> g_catalogue;
// A count rather than a flag, so that these objects may nest: when an inner one ends, the outer
// still holds the texts as written.
int g_as_written = 0;

// The catalogue to look in, or nullptr for the texts as written.
const MoCatalogue* catalogue() {
    return g_catalogue && g_as_written == 0 ? &*g_catalogue : nullptr;
}

}  // namespace

TextsAsWritten::TextsAsWritten() {
    ++g_as_written;
}

TextsAsWritten::~TextsAsWritten() {
    --g_as_written;
}

void use_language(Language language) {
    g_language = language;
    // Bytes that read refuses leave no catalogue, and the texts stay as written, while
    // used_language still gives the language asked for.
    g_catalogue = MoCatalogue::read(embedded_catalogue(language));
}

Language used_language() {
    return g_language;
}

const char* tr(const char* text) {
    // The empty msgid is the catalogue's header.
    const MoCatalogue* in = catalogue();
    if (in == nullptr || *text == '\0') {
        return text;
    }
    const char* found = in->find(text);
    return found != nullptr && *found != '\0' ? found : text;
}

const char* trc(const char* context, const char* text) {
    const MoCatalogue* in = catalogue();
    if (in == nullptr) {
        return text;
    }
    const char* found = in->find(context, text);
    return found != nullptr && *found != '\0' ? found : text;
}

const char* trn(const char* singular, const char* plural, unsigned long n) {
    if (const MoCatalogue* in = catalogue()) {
        const char* found = in->find_plural(singular, n);
        if (found != nullptr && *found != '\0') {
            return found;
        }
    }
    // The source's own two forms: 1 takes the singular, 0 and all others the plural.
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
            // Counted even when the argument is missing. A numbered placeholder does not move this
            // count.
            ++next;
            ++i;
            continue;
        }
        // %N$s
        std::size_t at = i + 1;
        std::size_t number = 0;
        // Stops after three digits at most, so a long row of digits cannot overflow.
        while (at < pattern.size() && pattern[at] >= '0' && pattern[at] <= '9' && number < 100) {
            number = number * 10 + static_cast<std::size_t>(pattern[at] - '0');
            ++at;
        }
        if (number >= 1 && pattern.substr(at, 2) == "$s") {
            if (number <= arguments.size()) {
                out += arguments.begin()[number - 1];
            }
            // at stands on the "$", so i lands on the "s" and the loop's own step passes it.
            i = at + 1;
            continue;
        }
        // No placeholder after all: the percent sign is kept and what follows is copied as plain
        // text, so "%d" stays "%d".
        out += pattern[i];
    }
    return out;
}

}  // namespace dialmeter
