// Reading a settings file whole, for our reader and writer.
#pragma once

#include <string>

namespace dialmeter::profile::detail {

enum class ReadStatus { ok, missing, failed };

// The whole content of a regular file, read in one go. `missing` when nothing is at the path
// (the writer then creates the file); `failed` for anything else that cannot be read.
ReadStatus read_file(const char* path, std::string& content);

}  // namespace dialmeter::profile::detail
