// One meter per program folder on Windows: two meters on one Data.ini would each store their
// own total over the other's. The first meter holds a named mutex for as long as it runs; a
// second one for the same folder finds the name taken and ends before start-up, silently.
//  [X] the name comes from the folder's full path, long names for short ones, without a final
//      backslash, in upper case (Windows' own file names ignore case), hashed to fit a kernel
//      object's name: "Local\dialmeter-" and 16 hexadecimal digits (FNV-1a, 64 bits)
//  [X] Local\: one meter per folder in each logon session
//  [X] nothing left behind: Windows closes the handle with the process, taskkill /f included
//  [X] meters in different folders run side by side
//  [X] the same name for a tool that must not act beside a running meter
//  [ ] one folder reached by two different names (a junction, a mapped drive, \\?\ forms):
//      each name counts as a folder of its own
#pragma once

#include <string>
#include <string_view>

namespace dialmeter::win32 {

// The mutex name for a program folder.
std::wstring one_meter_name(std::wstring_view folder);

class OneMeter {
  public:
    // Takes the running program's folder; ok() is false when another meter has it.
    OneMeter();
    // Takes `folder`'s name for a tool that may not act while a meter runs there (dialmeter-ini
    // reset), saying nothing: ok() is false when a meter has it.
    explicit OneMeter(std::wstring_view folder);
    ~OneMeter();
    OneMeter(const OneMeter&) = delete;
    OneMeter& operator=(const OneMeter&) = delete;

    bool ok() const { return ok_; }

  private:
    void take(std::wstring_view folder);

    void* mutex_ = nullptr;
    bool ok_ = true;
};

}  // namespace dialmeter::win32
