#include "host/library.h"

#include <cstring>

namespace dialmeter {

ProcAddress StaticLibrary::find(const char* procedure) {
    for (std::size_t i = 0; i < count_; ++i) {
        if (std::strcmp(entries_[i].procedure, procedure) == 0) {
            return entries_[i].address;
        }
    }
    return nullptr;
}

}  // namespace dialmeter
