// A seam in the settings file's store on Windows, for tests that end a store half way.
#pragma once

namespace dialmeter::win32 {

// Called after the temporary file is written and flushed, just before it replaces the old
// file; nullptr (the default) calls nothing.
using StoreSeam = void (*)();
void set_store_seam(StoreSeam before_replace);

}  // namespace dialmeter::win32
