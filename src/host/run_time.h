// The rules of running the form, the same on every platform: its events one at a time, an
// error that escapes a handler reported and survived, a close asked for while a handler runs
// (the question's own message loop included) held back until the outermost handler returns,
// Unload exactly once and nothing after it. A host turns its platform's events into these
// calls and keeps only the platform's side: timers, window, label, event pump, question, files.
#pragma once

#include <cstdint>
#include <functional>

#include "host/host.h"

namespace dialmeter {

// The timers' design intervals in milliseconds; start-up replaces both before their first tick.
inline constexpr std::uint32_t kInetDesignInterval = 1000;
inline constexpr std::uint32_t kReDrawDesignInterval = 500;

class RunTime {
  public:
    // `end` runs once, when the form has been unloaded and no handler runs: there the host ends
    // its event loop.
    explicit RunTime(Host& host, std::function<void()> end = {});
    RunTime(const RunTime&) = delete;
    RunTime& operator=(const RunTime&) = delete;

    // The form's two timers at their design intervals, Inet first: where the host creates the
    // form, before Load.
    void create_timers();

    // Raises Load; the events after it go to `form`. Once only, and not after a close.
    void load(FormEvents& form);
    void tick(TimerId timer);
    // ReDraw's next `count` ticks, one interval apart, as far as the form takes them in one move
    // (FormEvents::ReDraw_Timer_times): how many it took; one when the handler failed.
    std::uint64_t redraw_ticks(std::uint64_t count);
    void double_click();

    // The platform closes the form: Unload runs now, or when the outermost handler returns.
    // From here on no other event reaches the form.
    void request_close();
    // The session ends and the process may end with it: Unload runs at once, also inside a
    // handler; the close completes when the outermost handler returns.
    void unload_now();

    bool loaded() const { return form_ != nullptr; }
    // A close is asked for: the form takes no more events.
    bool closing() const { return closing_; }
    // The close is complete: Unload has run (when Load had) and no handler runs.
    bool closed() const { return ended_; }

  private:
    template <typename Handler>
    void deliver(const char* event, Handler handler);
    template <typename Handler>
    void guarded(const char* event, Handler handler);
    void unload();
    void finish();

    Host& host_;
    std::function<void()> end_;
    FormEvents* form_ = nullptr;
    int depth_ = 0;  // handlers running, nested ones included
    bool closing_ = false;
    bool unloaded_ = false;
    bool ended_ = false;
};

}  // namespace dialmeter
