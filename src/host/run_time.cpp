#include "host/run_time.h"
#include "text/translation.h"

#include <algorithm>
#include <exception>
#include <utility>

namespace dialmeter {

RunTime::RunTime(Host& host, std::function<void()> end) : host_(host), end_(std::move(end)) {}

void RunTime::create_timers() {
    host_.set_interval(TimerId::Inet, kInetDesignInterval);
    host_.set_interval(TimerId::ReDraw, kReDrawDesignInterval);
}

void RunTime::load(FormEvents& form) {
    if (form_ != nullptr || closing_) {
        return;
    }
    form_ = &form;
    deliver("Form_Load", [](FormEvents& f) { f.Form_Load(); });
}

void RunTime::tick(TimerId timer) {
    if (timer == TimerId::Inet) {
        deliver("Inet_Timer", [](FormEvents& f) { f.Inet_Timer(); });
    } else {
        deliver("ReDraw_Timer", [](FormEvents& f) { f.ReDraw_Timer(); });
    }
}

std::uint64_t RunTime::redraw_ticks(std::uint64_t count) {
    std::uint64_t taken = 1;
    deliver("ReDraw_Timer", [&](FormEvents& f) { taken = f.ReDraw_Timer_times(count); });
    return std::max<std::uint64_t>(taken, 1);
}

void RunTime::double_click() {
    deliver("s_DblClick", [](FormEvents& f) { f.s_DblClick(); });
}

void RunTime::request_close() {
    closing_ = true;
    if (depth_ == 0) {
        finish();
    }
}

void RunTime::unload_now() {
    closing_ = true;
    unload();
    if (depth_ == 0) {
        finish();
    }
}

template <typename Handler>
void RunTime::deliver(const char* event, Handler handler) {
    if (form_ == nullptr || closing_) {
        return;
    }
    guarded(event, handler);
    if (depth_ == 0 && closing_) {
        finish();
    }
}

// What escapes a handler ends that handler only: it is reported and the meter goes on.
template <typename Handler>
void RunTime::guarded(const char* event, Handler handler) {
    ++depth_;
    try {
        handler(*form_);
    } catch (const std::exception& error) {
        host_.report_error(event, error.what());
    } catch (...) {
        host_.report_error(event, tr("unknown error"));
    }
    --depth_;
}

void RunTime::unload() {
    if (form_ == nullptr || unloaded_) {
        return;
    }
    unloaded_ = true;
    // The meter leaves Cancel as it is: closing always proceeds.
    guarded("Form_Unload", [](FormEvents& f) {
        int Cancel = 0;
        f.Form_Unload(Cancel);
    });
}

void RunTime::finish() {
    unload();
    if (!ended_) {
        ended_ = true;
        if (end_) {
            end_();
        }
    }
}

}  // namespace dialmeter
