// The simulated host: the meter in virtual time, with no screen and no modem.
//
//   [X] virtual local clock, any start date and time, millisecond resolution
//   [X] timers Inet and ReDraw ticking deterministically: Inet before ReDraw at the same instant
//   [X] scripted dial-up service behind a "RasApi32.dll" library
//   [X] recording window: position, visibility, task-list entry, label text, topmost, layered
//   [X] user32's four functions, each call recorded with its arguments; SetLayeredWindowAttributes
//       can be left out or made to answer 0
//   [X] scripted question box
//   [X] real files in a real folder: Windows-1251 as ANSI code page, "/" as separator, file
//       names passed through as the bytes they are; or files in memory (Options::files)
//   [X] the user's number settings and date and time forms, injected
//   [X] an error escaping a handler is reported on the error stream and the run goes on
//   [X] the local clock set to another time (forward or back) while the timers run on, as
//       timers on a monotonic clock do
//   [X] notices on the desktop, recorded
//   [ ] time zones and summer time: the clock is local time only
//   [ ] ticks while the question box waits: it is answered at once, in no virtual time
//   [ ] late or merged ticks: each tick comes exactly when it is due
//   [X] a leap over the ticks that only add to the total, taken in one move (Options::leap)
//
// The libraries' procedures are plain functions, as a platform's are, so they reach the host
// through one process-wide slot: one SimHost at a time.
#pragma once

#include <cstdint>
#include <functional>
#include <iosfwd>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "host/host.h"
#include "host/library.h"
#include "host/run_time.h"
#include "host/system.h"
#include "platform/sim/virtual_clock.h"
#include "probe/ras.h"
#include "text/codepage.h"
#include "text/translation.h"

namespace dialmeter::sim {

// What a user or a tool sees of a run, in the order it happens.
enum class EventKind {
    shown,         // the window became visible
    hidden,        // the window became hidden
    figure,        // the label's text changed: the new text
    log,           // a line appended to LogFile.log: the line, decoded, without its line end
    log_failed,    // a line that could not be appended
    store,         // "Summa" stored: the text written
    store_failed,  // a store of "Summa" that the writer could not make
    question,      // the question box is shown: its prompt
    colour,        // the figure's colour changed: "warning" (the limit reached) or "plain"
    notice,        // a notice on the desktop: "title: body"
};

std::string_view event_name(EventKind kind);

struct Event {
    VirtualTime time;
    EventKind kind;
    std::string_view text;  // empty for shown and hidden
};

class Observer {
  public:
    virtual ~Observer() = default;
    virtual void on_event(const Event& event) = 0;
};

// "YYYY-MM-DD HH:MM:SS.mmm kind text", as dialmeter-sim prints it (without the prompt of a
// question); the first adds it to `out`, without a line end.
void append_event_line(std::string& out, const Event& event);
std::string event_line(const Event& event);

// Keeps every event as its line.
class EventLines final : public Observer {
  public:
    void on_event(const Event& event) override { lines.push_back(event_line(event)); }
    std::vector<std::string> lines;
};

// A connection the dial-up service lists: connected, or still dialling.
enum class Dialup { connected, dialling };

// The user's regional settings: number settings and the short date and long time forms.
struct UserForms {
    NumberSettings numbers;
    std::function<std::string(const LocalDate&)> short_date;
    std::function<std::string(const LocalTime&)> long_time;
};

// "." decimal separator, "," between groups of three, "-1.1"; dates dd.MM.yyyy, times H:mm:ss.
UserForms fixed_forms();
// A system's own forms (the user's), its numbers as they are now.
UserForms forms_of(std::shared_ptr<System> system);

// Files kept in memory instead of the program folder, by their full names: for a run that
// needs neither their durability nor anyone else to read them.
struct SimFiles {
    std::map<std::string, std::string> contents;
};

struct Options {
    bool has_SetLayeredWindowAttributes = true;
    winapi::BOOL SetLayeredWindowAttributes_answer = 1;
    bool rasapi32_loaded = true;
    // Keep the calls to RasApi32.dll, the keys read from Data.ini and the questions asked. A
    // long run turns this off.
    bool record = true;
    // Take the ticks of a stretch in which only the charge grows in one move (the form's
    // ReDraw_Timer_times): the watch's ticks change nothing until the dial-up service does, and
    // the figure's changes within it are not seen. For a replay, which looks only at totals.
    bool leap = false;
    // Data.ini and LogFile.log there instead of on disk; the files outlive the host.
    SimFiles* files = nullptr;
};

class SimHost final : public Host {
  public:
    SimHost(std::string folder, VirtualTime start, UserForms forms, Options options = {});
    ~SimHost() override;
    SimHost(const SimHost&) = delete;
    SimHost& operator=(const SimHost&) = delete;

    Library& user32() { return user32_; }
    Library& kernel32() { return kernel32_; }
    Library& rasapi32() { return rasapi32_; }

    void set_observer(Observer* observer) { observer_ = observer; }
    // Where an error that escapes a handler is reported (standard error unless set).
    void set_error_stream(std::ostream& errors) { errors_ = &errors; }

    // The dial-up service lists these connections, in this order, from now on.
    void set_connections(std::vector<Dialup> connections);
    // The same from the virtual time `at` on.
    void schedule_connections(VirtualTime at, std::vector<Dialup> connections);

    // The platform's part of the run time (run_time.h). start creates the timers and raises
    // Load; run lets time pass, delivering every tick due within it, one due at its very end
    // included; double_click answers the question with `answer` (vbYes, vbNo) and does nothing
    // while the window is hidden; close raises Unload (after the handler, if one runs).
    void start(FormEvents& form);
    void run(Milliseconds duration);
    void double_click(int answer);
    void close();
    // The local clock shows `local` from now on; the timers keep their schedule.
    void set_clock(VirtualTime local) { clock_offset_ = local - now_; }

    // What the run has done. now() is the timers' time; the local clock shows local_now(),
    // the same until set_clock.
    VirtualTime now() const { return now_; }
    VirtualTime local_now() const { return now_ + clock_offset_; }
    bool closed() const { return run_time_.closed(); }
    bool visible() const { return visible_; }
    bool task_visible() const { return task_visible_; }
    int left() const { return left_; }
    int top() const { return top_; }
    const std::string& label_text() const { return label_; }
    bool label_warning() const { return label_warning_; }
    bool topmost() const { return topmost_; }
    winapi::LONG ex_style() const { return ex_style_; }
    // The layered window's attributes, once SetLayeredWindowAttributes has taken them.
    struct Layered {
        winapi::COLORREF key;
        winapi::BYTE alpha;
        winapi::DWORD flags;
        bool operator==(const Layered&) const = default;
    };
    std::optional<Layered> layered() const { return layered_; }
    // Each call as "Function(argument, ...)", the handle and the flags in decimal.
    const std::vector<std::string>& user32_calls() const { return user32_calls_; }
    // "RasEnumConnectionsA(dwSize, cb, connections)" and "RasGetConnectStatusA(handle, dwSize)",
    // each followed by " zeroed" when the rest of its record or buffer was all zero bytes.
    const std::vector<std::string>& ras_calls() const { return ras_calls_; }
    // "Section/Key" of every read of Data.ini, and their count (counted when not recorded too).
    const std::vector<std::string>& ini_reads() const { return ini_reads_; }
    std::size_t ini_read_count() const { return ini_read_count_; }
    struct Question {
        std::string prompt;
        int buttons;
        std::string title;
    };
    const std::vector<Question>& questions() const { return questions_; }
    void clear_records();

    // Host
    winapi::HWND hWnd() override { return kWindow; }
    void set_left(int twips) override { left_ = twips; }
    void set_top(int twips) override { top_ = twips; }
    void set_visible(bool visible) override;
    void set_task_visible(bool visible) override { task_visible_ = visible; }
    void set_label_text(std::string_view text) override;
    void set_label_warning(bool warning) override;
    void notify(std::string_view title, std::string_view body) override;
    void set_interval(TimerId timer, std::uint32_t milliseconds) override;
    std::uint32_t interval(TimerId timer) const override;
    std::string program_folder() override { return folder_; }
    char path_separator() const override { return '/'; }
    LocalDate today() override;
    LocalTime time_of_day() override { return time_of(local_now()); }
    // The timers' time, which set_clock does not move.
    std::int64_t steady_milliseconds() override { return now_; }
    std::string short_date_text(const LocalDate& date) override { return forms_.short_date(date); }
    std::string long_time_text(const LocalTime& time) override { return forms_.long_time(time); }
    int MsgBox(std::string_view prompt, int buttons, std::string_view title) override;
    bool append_bytes(const std::string& path, std::string_view bytes) override;
    const CodePage& ansi_code_page() override { return code_page_; }
    std::string ansi_file_name(const std::string& path) override { return path; }
    const NumberSettings& number_settings() override { return forms_.numbers; }
    void report_error(std::string_view event, std::string_view what) override;
    // Its errors go to the stream it was given, no terminal; no step of its own fails.
    bool error_is_terminal() override { return false; }
    // The simulated user speaks what the run's texts are shown in.
    Language language() override { return used_language(); }
    std::string last_error() override { return {}; }

    // The window's handle.
    static constexpr winapi::HWND kWindow = 0x000A0126;

  private:
    friend struct SimLibraries;

    static constexpr VirtualTime kNever = INT64_MAX;

    struct Timer {
        std::uint32_t interval = 0;
        VirtualTime due = kNever;
    };

    struct Connection {
        ras::HRASCONN handle;
        Dialup state;
        std::string entry_name;
    };

    void report(EventKind kind, std::string_view text = {});
    // One move over the ticks that only add to the total; false when there is none to take.
    bool leap(Timer& inet, Timer& redraw, VirtualTime end);
    const std::vector<Connection>& connections();

    std::string folder_;
    VirtualTime now_;
    Milliseconds clock_offset_ = 0;
    UserForms forms_;
    Options options_;
    Cp1251 code_page_;
    StaticLibrary user32_;
    StaticLibrary kernel32_;
    StaticLibrary rasapi32_;
    Observer* observer_ = nullptr;
    std::ostream* errors_;

    RunTime run_time_;
    Timer timers_[2];

    std::vector<Connection> connections_;
    std::vector<std::pair<VirtualTime, std::vector<Dialup>>> dialup_script_;
    // Until then the watch's ticks find what the last one found: the next change of the
    // service after the last tick of Inet (before the first, nothing is known).
    VirtualTime watched_until_ = INT64_MIN;
    ras::HRASCONN next_handle_ = 0x1001;

    // The window as it is created: hidden, somewhere on the screen, no taskbar button.
    bool visible_ = false;
    bool task_visible_ = true;
    int left_ = 1440;
    int top_ = 1440;
    std::string label_;
    bool label_warning_ = false;
    bool topmost_ = false;
    winapi::LONG ex_style_ = 0x00000080;
    std::optional<Layered> layered_;

    int answer_ = vbNo;
    std::int64_t cached_day_ = INT64_MIN;
    LocalDate cached_date_;

    std::vector<std::string> user32_calls_;
    std::vector<std::string> ras_calls_;
    std::vector<std::string> ini_reads_;
    std::size_t ini_read_count_ = 0;
    std::vector<Question> questions_;
};

}  // namespace dialmeter::sim
