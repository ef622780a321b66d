// The texts a person reads, in the user's language. Each is marked where it stands (tr, trc,
// trn, trf, trnf, tr_noop) in the language the program speaks by default, the meter's in
// Russian and the tools' in English; xgettext gathers them into po/dialmeter.pot, po/en.po and
// po/ru.po translate them, and the build embeds the compiled catalogues in every program.
// Stored texts (log lines, Data.ini's keys, CSV headers, JSON keys) are never marked.
#pragma once

#include <concepts>
#include <initializer_list>
#include <string>
#include <string_view>

#include "text/language.h"

namespace dialmeter {

// The catalogue every marked text is looked up in, chosen once at start, before any thread;
// none (the default) leaves every text as the source writes it.
void use_language(Language language);
Language used_language();

// While one lives, every marked text is given as written, whatever the language chosen: the
// forms for programs (CSV, JSON) are made under one, so that they never change with the user's
// language.
class TextsAsWritten {
  public:
    TextsAsWritten();
    ~TextsAsWritten();
    TextsAsWritten(const TextsAsWritten&) = delete;
    TextsAsWritten& operator=(const TextsAsWritten&) = delete;
};

// The text as it stands in the source, in the user's language.
const char* tr(const char* text);
// The same for a text that says something else in another context (a column heading and a
// word in a sentence).
const char* trc(const char* context, const char* text);
// The form for n of a text with plural forms ("%s error", "%s errors").
const char* trn(const char* singular, const char* plural, unsigned long n);
// A text marked for the catalogues where it stands, and given to tr where it is shown.
constexpr const char* tr_noop(const char* text) {
    return text;
}

// The pattern with each %s replaced by the next argument, each %N$s by the Nth (a
// translation may put them in another order) and %% by a percent sign; an argument the
// pattern lacks stays empty.
std::string fill(std::string_view pattern, std::initializer_list<std::string_view> arguments);

namespace detail {
inline std::string_view text_of(std::string_view text) {
    return text;
}
template <std::integral T>
requires(!std::same_as<T, char> && !std::same_as<T, bool>) std::string text_of(T number) {
    return std::to_string(number);
}
}  // namespace detail

// tr, then fill: trf("cannot read %s: %s", file, reason). Numbers that are money or times are
// given as their texts, in the user's forms; whole counts may be given as they are.
template <class... Arguments>
std::string trf(const char* pattern, const Arguments&... arguments) {
    return fill(tr(pattern), {std::string_view(detail::text_of(arguments))...});
}

// trn, then fill.
template <class... Arguments>
std::string trnf(const char* singular, const char* plural, unsigned long n,
                 const Arguments&... arguments) {
    return fill(trn(singular, plural, n), {std::string_view(detail::text_of(arguments))...});
}

}  // namespace dialmeter
