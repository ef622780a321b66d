// The compiled catalogues as the build embeds them: po/LANG.po compiled by msgfmt, its bytes
// written into a source file of the build's own (cmake/embed_catalogues.cmake).
#pragma once

#include <span>

#include "text/language.h"

namespace dialmeter {

// Empty for none, and for a language the build has no catalogue of.
std::span<const unsigned char> embedded_catalogue(Language language);

}  // namespace dialmeter
