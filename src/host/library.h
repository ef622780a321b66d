// Platform procedures bound by name, the way the meter declares them: a procedure is looked
// up in its library when it is first called, and a call to one the platform lacks raises an
// error at that call.
#pragma once

#include <stdexcept>
#include <string>

namespace dialmeter {

using ProcAddress = void (*)();

// A dynamic library as a platform offers it: "user32", "kernel32", "RasApi32.dll".
class Library {
  public:
    virtual ~Library() = default;
    virtual const char* name() const = 0;
    // False when the library cannot be loaded on this machine.
    virtual bool loaded() = 0;
    // The procedure of that name, or nullptr when the library lacks it.
    virtual ProcAddress find(const char* procedure) = 0;
};

// The library of a declared procedure cannot be loaded.
class LibraryNotFound : public std::runtime_error {
  public:
    explicit LibraryNotFound(const std::string& library)
        : std::runtime_error("File not found: " + library) {}
};

// The library is there, but the procedure is not.
class EntryPointNotFound : public std::runtime_error {
  public:
    EntryPointNotFound(const std::string& library, const std::string& procedure)
        : std::runtime_error("Can't find DLL entry point " + procedure + " in " + library) {}
};

// One declared procedure: bound on its first call, then kept. A failed lookup is not kept,
// so every call to a missing procedure raises its error again.
template <typename Fn>
class Declared {
  public:
    Declared(Library& library, const char* procedure) : library_(library), name_(procedure) {}

    template <typename... Args>
    auto operator()(Args... args) {
        return bind()(args...);
    }

    Fn* bind() {
        if (fn_ == nullptr) {
            if (!library_.loaded()) {
                throw LibraryNotFound(library_.name());
            }
            fn_ = reinterpret_cast<Fn*>(library_.find(name_));
            if (fn_ == nullptr) {
                throw EntryPointNotFound(library_.name(), name_);
            }
        }
        return fn_;
    }

  private:
    Library& library_;
    const char* name_;
    Fn* fn_ = nullptr;
};

}  // namespace dialmeter

namespace dialmeter {

// A library made of procedures linked into the program: the Linux and simulated platforms
// offer their user32, kernel32 and RasApi32.dll this way, and tests their recording fakes.
// A procedure left out of the table is one the platform lacks.
class StaticLibrary : public Library {
  public:
    struct Entry {
        const char* procedure;
        ProcAddress address;
    };

    template <std::size_t N>
    StaticLibrary(const char* name, const Entry (&entries)[N], bool loaded = true)
        : name_(name), entries_(entries), count_(N), loaded_(loaded) {}
    StaticLibrary(const char* name, const Entry* entries, std::size_t count, bool loaded = true)
        : name_(name), entries_(entries), count_(count), loaded_(loaded) {}

    const char* name() const override { return name_; }
    bool loaded() override { return loaded_; }
    ProcAddress find(const char* procedure) override;

  private:
    const char* name_;
    const Entry* entries_;
    std::size_t count_;
    bool loaded_;
};

// Casts a procedure of any signature to the generic address a library table holds.
template <typename Fn>
ProcAddress proc(Fn* fn) {
    return reinterpret_cast<ProcAddress>(fn);
}

}  // namespace dialmeter
