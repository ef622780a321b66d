#include "host/library.h"

#include <gtest/gtest.h>

namespace dialmeter {
namespace {

int calls = 0;
int add_one(int x) {
    ++calls;
    return x + 1;
}

const StaticLibrary::Entry kEntries[] = {{"AddOne", proc(&add_one)}};

TEST(declared, binds_by_name_and_calls) {
    StaticLibrary lib("testlib", kEntries);
    Declared<int(int)> fn(lib, "AddOne");
    EXPECT_EQ(fn(41), 42);
    EXPECT_EQ(fn(1), 2);
}

TEST(declared, missing_procedure_raises_at_each_call) {
    StaticLibrary lib("testlib", kEntries);
    Declared<int(int)> fn(lib, "Missing");
    EXPECT_THROW(fn(1), EntryPointNotFound);
    EXPECT_THROW(fn(1), EntryPointNotFound);
}

TEST(declared, library_that_cannot_be_loaded_raises) {
    StaticLibrary lib("testlib", kEntries, false);
    Declared<int(int)> fn(lib, "AddOne");
    calls = 0;
    EXPECT_THROW(fn(1), LibraryNotFound);
    EXPECT_EQ(calls, 0);
}

}  // namespace
}  // namespace dialmeter
