/*
 * Plays the platform for the meter's form, in a virtual time that moves only while run works
 * through the due ticks. The form reaches the host by two ways, the Host overrides and the tables
 * of library procedures; the procedures are static and find the host through active_host. Both
 * ways change the same members, and changes worth showing go through report to the observer. The
 * dial-up script is sorted by time and applied when a RasApi32 procedure asks, so the clock
 * decides what the service answers. A host is built, then started, then run; run without a loaded
 * form only moves the clock.
 */
#include "platform/sim/sim_host.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <iostream>
#include <iterator>
#include <stdexcept>

#include "probe/ras_service.h"
#include "settings/profile.h"
#include "settings/profile_file.h"
#include "settings/profile_text.h"
#include "window/design.h"
#include "window/user32.h"

namespace dialmeter::sim {

using namespace winapi;

namespace {

// Set at the end of the constructor and cleared by the destructor. It has no lock, so the host and
// the callers of its libraries belong on one thread.
SimHost* active_host = nullptr;

// True for an empty range as well: a buffer with nothing after its dwSize counts as zeroed.
bool all_zero(const void* data, std::size_t size) {
    const auto* bytes = static_cast<const unsigned char*>(data);
    return std::all_of(bytes, bytes + size, [](unsigned char b) { return b == 0; });
}

// What the scripted dial-up service says of its modem.
constexpr std::string_view kDeviceType = "modem";
constexpr std::string_view kDeviceName = "Simulated modem";

// Numbers are written in decimal, separated by a comma and a space: "GetWindowLongA" with 655654
// and -20 gives "GetWindowLongA(655654, -20)", 655654 being kWindow.
std::string call_text(const char* function, std::initializer_list<std::int64_t> arguments) {
    std::string text = function;
    text += '(';
    bool first = true;
    for (std::int64_t argument : arguments) {
        if (!first) {
            text += ", ";
        }
        text += std::to_string(argument);
        first = false;
    }
    text += ')';
    return text;
}

std::int64_t handle_value(HWND hWnd) {
    return static_cast<std::int64_t>(static_cast<std::intptr_t>(hWnd));
}

}  // namespace

// The procedures of the simulated platform's libraries.
struct SimLibraries {
    // Throws instead of following a null pointer when a procedure outlives its host or is called
    // before one exists.
    static SimHost& host() {
        if (active_host == nullptr) {
            throw std::logic_error("a simulated library was called with no SimHost alive");
        }
        return *active_host;
    }

    // user32 over the recording window.
    static BOOL DIALMETER_WINAPI SetWindowPos(HWND hWnd, HWND hWndInsertAfter, int X, int Y, int cx,
                                              int cy, UINT uFlags) {
        // Recorded before the handle is checked, so refused calls are in the list too. The user32
        // calls are kept even when Options::record is off; clear_records empties them.
        SimHost& h = host();
        h.user32_calls_.push_back(
            call_text("SetWindowPos", {handle_value(hWnd), handle_value(hWndInsertAfter), X, Y, cx,
                                       cy, static_cast<std::int64_t>(uFlags)}));
        if (hWnd != SimHost::kWindow) {
            return 0;
        }
        // Other values of hWndInsertAfter leave topmost_ as it was.
        if (hWndInsertAfter == user32::HWND_TOPMOST) {
            h.topmost_ = true;
        }
        // Pixels become twips: with 1440 twips to the inch a pixel is 15, so X = 100 gives left_ =
        // 1500. With SWP_NOMOVE the position stays, whatever X and Y say. cx and cy are only
        // recorded.
        if ((uFlags & user32::SWP_NOMOVE) == 0) {
            // The simulated screen has 96 dots per inch.
            h.left_ = X * (window::kTwipsPerInch / 96);
            h.top_ = Y * (window::kTwipsPerInch / 96);
        }
        return 1;
    }

    static LONG DIALMETER_WINAPI GetWindowLongA(HWND hWnd, int nIndex) {
        SimHost& h = host();
        h.user32_calls_.push_back(call_text("GetWindowLongA", {handle_value(hWnd), nIndex}));
        // Only the extended style of the host's own window is modelled; another handle or index is
        // answered 0 and changes nothing.
        if (hWnd != SimHost::kWindow || nIndex != user32::GWL_EXSTYLE) {
            return 0;
        }
        return h.ex_style_;
    }

    static LONG DIALMETER_WINAPI SetWindowLongA(HWND hWnd, int nIndex, LONG dwNewLong) {
        SimHost& h = host();
        h.user32_calls_.push_back(
            call_text("SetWindowLongA", {handle_value(hWnd), nIndex, dwNewLong}));
        if (hWnd != SimHost::kWindow || nIndex != user32::GWL_EXSTYLE) {
            return 0;
        }
        // Hands back the style before the change, as Windows does. The new value decides whether
        // SetLayeredWindowAttributes is accepted later.
        return std::exchange(h.ex_style_, dwNewLong);
    }

    // Needs WS_EX_LAYERED put into ex_style_ by an earlier SetWindowLongA. A configured answer of
    // 0 refuses the call even then, for runs that try the form on a system where it fails.
    static BOOL DIALMETER_WINAPI SetLayeredWindowAttributes(HWND hwnd, COLORREF crKey, BYTE bAlpha,
                                                            DWORD dwFlags) {
        SimHost& h = host();
        h.user32_calls_.push_back(
            call_text("SetLayeredWindowAttributes", {handle_value(hwnd), crKey, bAlpha, dwFlags}));
        // Windows refuses a window that is not layered.
        if (hwnd != SimHost::kWindow || (h.ex_style_ & user32::WS_EX_LAYERED) == 0 ||
            h.options_.SetLayeredWindowAttributes_answer == 0) {
            return 0;
        }
        // Reached only by an accepted call, so after a refusal layered() still gives the values of
        // the last accepted one, or none.
        h.layered_ = SimHost::Layered{crKey, bAlpha, dwFlags};
        return h.options_.SetLayeredWindowAttributes_answer;
    }

    // kernel32: our reader and writer over the real file, every read counted and every store
    // of "Summa" reported.
    static DWORD DIALMETER_WINAPI GetPrivateProfileStringA(LPCSTR lpAppName, LPCSTR lpKeyName,
                                                           LPCSTR lpDefault, LPSTR lpReturnedString,
                                                           DWORD nSize, LPCSTR lpFileName) {
        SimHost& h = host();
        // Counted outside the test of Options::record, so that a long run which keeps no list
        // still has its number of reads.
        ++h.ini_read_count_;
        if (h.options_.record) {
            // A null section or key name is recorded as empty text: section "General" with a null
            // key gives "General/".
            h.ini_reads_.push_back(h.code_page_.from_ansi(lpAppName ? lpAppName : "") + "/" +
                                   h.code_page_.from_ansi(lpKeyName ? lpKeyName : ""));
        }
        if (h.options_.files != nullptr) {
            // Looked up with find, since operator[] would create the file by reading it. A file
            // that is not there reaches the reader as nullopt, distinct from one that is empty.
            const auto& files = h.options_.files->contents;
            const auto file = files.find(lpFileName != nullptr ? lpFileName : "");
            return profile::get_string(
                file == files.end() ? std::nullopt : std::optional<std::string_view>(file->second),
                lpAppName, lpKeyName, lpDefault, lpReturnedString, nSize);
        }
        return profile::GetPrivateProfileStringA(lpAppName, lpKeyName, lpDefault, lpReturnedString,
                                                 nSize, lpFileName);
    }

    static BOOL DIALMETER_WINAPI WritePrivateProfileStringA(LPCSTR lpAppName, LPCSTR lpKeyName,
                                                            LPCSTR lpString, LPCSTR lpFileName) {
        SimHost& h = host();
        BOOL written = 0;
        if (h.options_.files != nullptr && lpFileName != nullptr) {
            // The first write creates the file with empty content. If written_content then gives
            // nothing, the content stays as it was and the answer is 0.
            std::string& content = h.options_.files->contents[lpFileName];
            if (auto next = profile::written_content(content, lpAppName, lpKeyName, lpString)) {
                content = std::move(*next);
                written = 1;
            }
        } else {
            written =
                profile::WritePrivateProfileStringA(lpAppName, lpKeyName, lpString, lpFileName);
        }
        // Names as the reader matches them, whatever their letter case.
        if (lpAppName != nullptr && lpKeyName != nullptr && lpString != nullptr &&
            profile::detail::names_equal(lpAppName, "General") &&
            profile::detail::names_equal(lpKeyName, "Summa")) {
            // Reported after the attempt, because its outcome picks the kind of event. Stores of
            // other keys, and calls with a null string, raise none.
            h.report(written ? EventKind::store : EventKind::store_failed,
                     h.code_page_.from_ansi(lpString));
        }
        return written;
    }

    // RasApi32.dll over the scripted dial-up service. A listed connection that is not yet
    // connected is still dialling.
    static DWORD DIALMETER_WINAPI RasEnumConnectionsA(ras::RASCONN* lprasconn, LPDWORD lpcb,
                                                      LPDWORD lpcConnections) {
        SimHost& h = host();
        if (h.options_.record) {
            // Taken before the service fills anything in: afterwards neither the sizes nor the
            // zero bytes would show what the caller passed.
            std::string text =
                call_text("RasEnumConnectionsA", {lprasconn->dwSize, *lpcb, *lpcConnections});
            if (all_zero(reinterpret_cast<const char*>(lprasconn) + sizeof(DWORD),
                         *lpcb - sizeof(DWORD))) {
                text += " zeroed";
            }
            h.ras_calls_.push_back(std::move(text));
        }
        // Asking is what brings due changes of the script into effect, so this call may replace
        // the whole list and its handles.
        const auto& listed = h.connections();
        return ras::enumerate_connections(
            listed.size(),
            [&](std::size_t n) {
                return ras::ListedConnection{listed[n].handle, listed[n].entry_name, kDeviceType,
                                             kDeviceName};
            },
            lprasconn, lpcb, lpcConnections);
    }

    static DWORD DIALMETER_WINAPI RasGetConnectStatusA(ras::HRASCONN hrasconn,
                                                       ras::RASCONNSTATUS* lprasconnstatus) {
        SimHost& h = host();
        if (h.options_.record) {
            std::string text =
                call_text("RasGetConnectStatusA", {hrasconn, lprasconnstatus->dwSize});
            if (all_zero(reinterpret_cast<const char*>(lprasconnstatus) + sizeof(DWORD),
                         sizeof(ras::RASCONNSTATUS) - sizeof(DWORD))) {
                text += " zeroed";
            }
            h.ras_calls_.push_back(std::move(text));
        }
        // The record's size is judged before the handle: a bad record gets its own error even if
        // the handle is unknown too.
        if (DWORD error = ras::check_status_record(lprasconnstatus)) {
            return error;
        }
        // A handle from before the latest applied change matches nothing here, since that change
        // numbered its connections anew; the caller then gets ERROR_INVALID_HANDLE and has to
        // enumerate again.
        for (const auto& connection : h.connections()) {
            if (connection.handle == hrasconn) {
                DWORD state = connection.state == Dialup::connected ? ras::RASCS_Connected
                                                                    : ras::RASCS_ConnectDevice;
                return ras::fill_status({state, kDeviceType, kDeviceName}, lprasconnstatus);
            }
        }
        return ras::ERROR_INVALID_HANDLE;
    }
};

namespace {

const StaticLibrary::Entry kUser32[] = {
    {"SetWindowPos", proc(&SimLibraries::SetWindowPos)},
    {"GetWindowLongA", proc(&SimLibraries::GetWindowLongA)},
    {"SetWindowLongA", proc(&SimLibraries::SetWindowLongA)},
    // Last, so that a table one shorter lacks it.
    {"SetLayeredWindowAttributes", proc(&SimLibraries::SetLayeredWindowAttributes)},
};

const StaticLibrary::Entry kKernel32[] = {
    {"GetPrivateProfileStringA", proc(&SimLibraries::GetPrivateProfileStringA)},
    {"WritePrivateProfileStringA", proc(&SimLibraries::WritePrivateProfileStringA)},
};

const StaticLibrary::Entry kRasApi32[] = {
    {"RasEnumConnectionsA", proc(&SimLibraries::RasEnumConnectionsA)},
    {"RasGetConnectStatusA", proc(&SimLibraries::RasGetConnectStatusA)},
};

}  // namespace

std::string_view event_name(EventKind kind) {
    // Without a default label, so that a compiler can warn when a new kind lacks its name; "?" is
    // left for a value outside the enumeration.
    switch (kind) {
        case EventKind::shown:
            return "shown";
        case EventKind::hidden:
            return "hidden";
        case EventKind::figure:
            return "figure";
        case EventKind::colour:
            return "colour";
        case EventKind::log:
            return "log";
        case EventKind::log_failed:
            return "log-failed";
        case EventKind::store:
            return "store";
        case EventKind::store_failed:
            return "store-failed";
        case EventKind::question:
            return "question";
        case EventKind::notice:
            return "notice";
    }
    return "?";
}

void append_event_line(std::string& out, const Event& event) {
    std::size_t at = out.size();
    // Makes room and lets the timestamp be written in place, without a string of its own. The
    // position is kept as an offset because resize may move the buffer; data() is taken only
    // afterwards.
    out.resize(at + kTimestampLength);
    format_timestamp(event.time, out.data() + at);
    out += ' ';
    out += event_name(event.kind);
    // Kinds without text end at their name, with no trailing space.
    if (event.kind != EventKind::question && !event.text.empty()) {
        out += ' ';
        out += event.text;
    }
}

std::string event_line(const Event& event) {
    std::string line;
    append_event_line(line, event);
    return line;
}

UserForms forms_of(std::shared_ptr<System> system) {
    // Copied once, so a later change of the system's number settings is not seen. The date and
    // time functions ask the system at each call and share its ownership, which keeps it alive as
    // long as the forms.
    NumberSettings numbers = system->number_settings();
    return UserForms{numbers,
                     [system](const LocalDate& date) { return system->short_date_text(date); },
                     [system](const LocalTime& time) { return system->long_time_text(time); }};
}

// 5 March 2024 gives "05.03.2024", and five past nine and seven seconds gives "9:05:07". Both fit
// the 16-byte buffers with their final zero.
UserForms fixed_forms() {
    UserForms forms;
    forms.numbers = NumberSettings{};
    forms.short_date = [](const LocalDate& date) {
        char text[16];
        std::snprintf(text, sizeof text, "%02d.%02d.%04d", date.day, date.month, date.year);
        return std::string(text);
    };
    forms.long_time = [](const LocalTime& time) {
        char text[16];
        std::snprintf(text, sizeof text, "%d:%02d:%02d", time.hour, time.minute, time.second);
        return std::string(text);
    };
    return forms;
}

SimHost::SimHost(std::string folder, VirtualTime start, UserForms forms, Options options)
    : folder_(std::move(folder)),
      now_(start),
      forms_(std::move(forms)),
      options_(options),
      user32_("user32", kUser32,
              std::size(kUser32) - (options.has_SetLayeredWindowAttributes ? 0 : 1)),
      kernel32_("kernel32", kKernel32),
      rasapi32_("RasApi32.dll", kRasApi32, std::size(kRasApi32), options.rasapi32_loaded),
      errors_(&std::cerr),
      run_time_(*this, [this] { timers_[0] = timers_[1] = Timer{}; }) {
    // A throw here leaves the slot alone: the destructor does not run for a half-built object, so
    // the host already alive stays the active one.
    if (active_host != nullptr) {
        throw std::logic_error("only one SimHost at a time");
    }
    active_host = this;
}

SimHost::~SimHost() {
    // Frees the slot for the next host, and turns a late library call into an exception instead of
    // a use of a dead object.
    active_host = nullptr;
}

void SimHost::report(EventKind kind, std::string_view text) {
    // The event holds a view of the text, valid only during on_event; an observer that keeps it
    // must copy it, as EventLines does by building its line. The time is the local clock's, which
    // set_clock can move, even backwards.
    if (observer_ != nullptr) {
        observer_->on_event(Event{local_now(), kind, text});
    }
}

void SimHost::report_error(std::string_view event, std::string_view what) {
    *errors_ << "dialmeter-sim: " << timestamp(local_now()) << " " << event << ": " << what << '\n';
}

void SimHost::set_connections(std::vector<Dialup> connections) {
    // Goes through the script at the present time, so it takes effect at the service's next call.
    // Changes already scheduled for later remain and will replace this one.
    schedule_connections(now_, std::move(connections));
}

void SimHost::schedule_connections(VirtualTime at, std::vector<Dialup> connections) {
    // Without this a leap could pass over the watch's tick that has to notice the new change.
    watched_until_ = std::min(watched_until_, at);
    // Keeps the script sorted, with equal times in the order of the calls: with changes at 100 and
    // 200, another at 100 goes between them, and being the later of the two it is the one
    // connections() picks.
    auto place =
        std::upper_bound(dialup_script_.begin(), dialup_script_.end(), at,
                         [](VirtualTime t, const auto& change) { return t < change.first; });
    dialup_script_.insert(place, {at, std::move(connections)});
}

// A change of the script takes effect when the service is next asked at or after its time;
// every change gives its connections new handles, as a new dial does.
const std::vector<SimHost::Connection>& SimHost::connections() {
    auto due = dialup_script_.begin();
    while (due != dialup_script_.end() && due->first <= now_) {
        ++due;
    }
    // With several changes due only the last counts: for changes at 1000 and 2000, asked at 2500,
    // the list of 2000 is taken and the other never shows. With none due the list and its handles
    // stay as they are.
    if (due != dialup_script_.begin()) {
        const auto& latest = *(due - 1);
        connections_.clear();
        for (Dialup state : latest.second) {
            // Names start again at "Dial-up 1" with each change, while handles go on counting: two
            // connections get 0x1001 and 0x1002, and the first of the next change 0x1003.
            connections_.push_back(
                {next_handle_++, state, "Dial-up " + std::to_string(connections_.size() + 1)});
        }
        // Must come after the loop, since latest refers into the part erased here.
        dialup_script_.erase(dialup_script_.begin(), due);
    }
    return connections_;
}

void SimHost::start(FormEvents& form) {
    // A second start while a form is loaded does nothing, so it neither resets the timers nor
    // raises Load again.
    if (run_time_.loaded()) {
        return;
    }
    run_time_.create_timers();
    run_time_.load(form);
}

void SimHost::run(Milliseconds duration) {
    // A negative duration counts as 0, and a run of 0 still delivers ticks due at this very
    // instant. The end never goes past kLatest.
    VirtualTime end = std::min(now_ + std::max<Milliseconds>(duration, 0), kLatest);
    Timer& inet = timers_[static_cast<int>(TimerId::Inet)];
    Timer& redraw = timers_[static_cast<int>(TimerId::ReDraw)];
    while (run_time_.loaded() && !run_time_.closing()) {
        // Inet first when both are due at the same instant.
        bool inet_next = inet.due <= redraw.due;
        Timer& timer = inet_next ? inet : redraw;
        if (timer.due > end) {
            break;
        }
        if (options_.leap && leap(inet, redraw, end)) {
            continue;
        }
        // The clock moves before the handler runs, so the handler sees its tick's own time and
        // set_interval counts from it: 1000 set in a tick at 5000 makes the next one due at 6000.
        now_ = timer.due;
        // Due again one interval later, unless the handler sets a new interval.
        timer.due += timer.interval;
        run_time_.tick(inet_next ? TimerId::Inet : TimerId::ReDraw);
        if (inet_next) {
            // The watch has just looked, so nothing new awaits it before the script's next change.
            // If the handler did not ask the service, a due change is still at the front with its
            // past time, and that keeps leap from passing over the watch's next tick.
            watched_until_ = dialup_script_.empty() ? kNever : dialup_script_.front().first;
        }
    }
    // Also when the form closed or no tick was left: the full duration passes in any case.
    now_ = end;
}

// ReDraw's ticks due before the service next changes (or, with no watch ticking, before the
// run's end) are handed to the form at once; the watch's ticks among them find what the last
// one found, and are passed over.
bool SimHost::leap(Timer& inet, Timer& redraw, VirtualTime end) {
    // The first instant not covered, hence end + 1, as a tick at end itself belongs to the run.
    // Before the first tick of Inet watched_until_ is INT64_MIN, which rules out a leap while that
    // timer runs.
    const VirtualTime until = std::min(end + 1, inet.interval == 0 ? kNever : watched_until_);
    if (redraw.interval == 0 || redraw.due >= until) {
        return false;
    }
    // Ticks strictly before until. With redraw due at 1000 every 1000 and until 5500: (5499 -
    // 1000) / 1000 + 1 = 5, the ticks from 1000 to 5000. A single tick is left to the ordinary way
    // in run.
    const auto count = static_cast<std::uint64_t>((until - 1 - redraw.due) / redraw.interval) + 1;
    if (count < 2) {
        return false;
    }
    now_ = redraw.due;
    const std::uint64_t taken = run_time_.redraw_ticks(count);
    // Goes by the number taken, not the number offered. If all 5 of that example are taken, now_
    // is 5000, the last tick's time, and the next is due at 6000.
    now_ = redraw.due + static_cast<VirtualTime>(taken - 1) * redraw.interval;
    redraw.due += static_cast<VirtualTime>(taken) * redraw.interval;
    if (inet.interval > 0 && inet.due <= now_) {
        // Moves Inet to its first tick after now_, keeping its rhythm: due at 2000 every 2000,
        // with now_ at 5000, it goes to 2000 + 2 * 2000 = 6000. A tick due exactly at now_ is
        // passed over too, as it would have come before ReDraw's.
        inet.due += ((now_ - inet.due) / inet.interval + 1) * inet.interval;
    }
    return true;
}

void SimHost::double_click(int answer) {
    if (!visible_) {
        return;
    }
    // The answer is for the question of this click only.
    answer_ = answer;
    run_time_.double_click();
    // A question asked outside a click is thus answered No.
    answer_ = vbNo;
}

void SimHost::close() {
    // Before start there is no form to close.
    if (run_time_.loaded()) {
        run_time_.request_close();
    }
}

// Empties only the records; the window, the timers, the script and the connections keep their
// state.
void SimHost::clear_records() {
    user32_calls_.clear();
    ras_calls_.clear();
    ini_reads_.clear();
    ini_read_count_ = 0;
    questions_.clear();
}

void SimHost::set_visible(bool visible) {
    // Only a real change raises an event, so the form may set the same value at every tick without
    // filling the observer's log. The label's colour and text follow the same rule.
    if (visible != visible_) {
        visible_ = visible;
        report(visible ? EventKind::shown : EventKind::hidden);
    }
}

void SimHost::set_label_warning(bool warning) {
    if (warning != label_warning_) {
        label_warning_ = warning;
        report(EventKind::colour, warning ? "warning" : "plain");
    }
}

void SimHost::notify(std::string_view title, std::string_view body) {
    std::string text(title);
    text += ": ";
    text += body;
    report(EventKind::notice, text);
}

void SimHost::set_label_text(std::string_view text) {
    if (text != label_) {
        label_.assign(text);
        report(EventKind::figure, label_);
    }
}

void SimHost::set_interval(TimerId timer, std::uint32_t milliseconds) {
    Timer& t = timers_[static_cast<int>(timer)];
    t.interval = milliseconds;
    // Counts a full interval from now, even if the same interval was already running. 0 stops the
    // timer: kNever lies beyond the end of any run.
    t.due = milliseconds == 0 ? kNever : now_ + milliseconds;
}

std::uint32_t SimHost::interval(TimerId timer) const {
    return timers_[static_cast<int>(timer)].interval;
}

LocalDate SimHost::today() {
    std::int64_t day = day_of(local_now());
    // The calendar date is worked out only when the day number differs from the last one, which
    // also covers a clock set back. The initial INT64_MIN makes the first call compute it.
    if (day != cached_day_) {
        cached_day_ = day;
        cached_date_ = civil_from_days(day);
    }
    return cached_date_;
}

int SimHost::MsgBox(std::string_view prompt, int buttons, std::string_view title) {
    if (options_.record) {
        questions_.push_back({std::string(prompt), buttons, std::string(title)});
    }
    // Raised even when questions are not recorded. The buttons play no part in the answer, which
    // double_click has set beforehand.
    report(EventKind::question, prompt);
    return answer_;
}

bool SimHost::append_bytes(const std::string& path, std::string_view bytes) {
    bool ok = false;
    if (options_.files != nullptr) {
        // The first append creates the file; in memory the append is always reported as done.
        options_.files->contents[path].append(bytes);
        ok = true;
    } else {
        ok = profile::detail::append_file(path, bytes);
    }
    std::string_view line = bytes;
    // The event carries the line without its end: "abc\r\n" is reported as "abc". Only one such
    // pair is removed, and a failed append reports its line as well.
    if (line.ends_with("\r\n")) {
        line.remove_suffix(2);
    }
    report(ok ? EventKind::log : EventKind::log_failed, code_page_.from_ansi(line));
    return ok;
}

}  // namespace dialmeter::sim
