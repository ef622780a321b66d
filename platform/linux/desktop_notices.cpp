#include "platform/linux/desktop_notices.h"

#include <dbus/dbus.h>
#include <dlfcn.h>
#include <sys/stat.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <mutex>
#include <system_error>
#include <thread>
#include <utility>

#include "text/escape.h"

namespace dialmeter::linux_host {

namespace {

// The calls of libdbus-1 a notice takes, by name: the meter does not link it.
struct LibDbus {
    void* library = nullptr;
    decltype(&dbus_threads_init_default) threads_init_default = nullptr;
    decltype(&dbus_error_init) error_init = nullptr;
    decltype(&dbus_error_free) error_free = nullptr;
    decltype(&dbus_connection_open_private) open_private = nullptr;
    decltype(&dbus_bus_register) bus_register = nullptr;
    decltype(&dbus_connection_close) close = nullptr;
    decltype(&dbus_connection_unref) connection_unref = nullptr;
    decltype(&dbus_message_new_method_call) new_method_call = nullptr;
    decltype(&dbus_message_unref) message_unref = nullptr;
    decltype(&dbus_message_iter_init_append) iter_init_append = nullptr;
    decltype(&dbus_message_iter_append_basic) append_basic = nullptr;
    decltype(&dbus_message_iter_open_container) open_container = nullptr;
    decltype(&dbus_message_iter_close_container) close_container = nullptr;
    decltype(&dbus_connection_send_with_reply_and_block) send_and_wait = nullptr;

    LibDbus() {
        library = dlopen("libdbus-1.so.3", RTLD_NOW | RTLD_LOCAL);
        if (library == nullptr) {
            return;
        }
        bind(threads_init_default, "dbus_threads_init_default");
        bind(error_init, "dbus_error_init");
        bind(error_free, "dbus_error_free");
        bind(open_private, "dbus_connection_open_private");
        bind(bus_register, "dbus_bus_register");
        bind(close, "dbus_connection_close");
        bind(connection_unref, "dbus_connection_unref");
        bind(new_method_call, "dbus_message_new_method_call");
        bind(message_unref, "dbus_message_unref");
        bind(iter_init_append, "dbus_message_iter_init_append");
        bind(append_basic, "dbus_message_iter_append_basic");
        bind(open_container, "dbus_message_iter_open_container");
        bind(close_container, "dbus_message_iter_close_container");
        bind(send_and_wait, "dbus_connection_send_with_reply_and_block");
        if (complete()) {
            threads_init_default();
        }
    }

    template <typename Fn>
    void bind(Fn& fn, const char* name) {
        fn = reinterpret_cast<Fn>(dlsym(library, name));
    }

    bool complete() const {
        return threads_init_default != nullptr && error_init != nullptr && error_free != nullptr &&
               open_private != nullptr && bus_register != nullptr && close != nullptr &&
               connection_unref != nullptr && new_method_call != nullptr &&
               message_unref != nullptr && iter_init_append != nullptr && append_basic != nullptr &&
               open_container != nullptr && close_container != nullptr && send_and_wait != nullptr;
    }
};

// Kept for the process once loaded: a library unloaded under a running thread is worse than
// one left mapped.
const LibDbus* lib_dbus() {
    static const LibDbus* lib = new LibDbus();
    return lib->complete() ? lib : nullptr;
}

// How long the service may take to answer: past it the notice is given up.
constexpr int kReplyMilliseconds = 5000;

// Notify(app_name, replaces_id, app_icon, summary, body, actions, hints, expire_timeout).
DBusMessage* notify_call(const LibDbus& d, const std::string& title, const std::string& body) {
    DBusMessage* message =
        d.new_method_call("org.freedesktop.Notifications", "/org/freedesktop/Notifications",
                          "org.freedesktop.Notifications", "Notify");
    if (message == nullptr) {
        return nullptr;
    }
    const char* app_name = "dialmeter";
    const dbus_uint32_t replaces_id = 0;
    const char* app_icon = "dialog-warning";
    const char* summary = title.c_str();
    // The body is markup to some services: its text is kept as text, and D-Bus takes UTF-8 only.
    const std::string escaped = html_text(body);
    const char* text = escaped.c_str();
    const char* urgency = "urgency";
    const unsigned char normal = 1;
    const dbus_int32_t expire_timeout = -1;  // the service's own
    DBusMessageIter args;
    DBusMessageIter actions;
    DBusMessageIter hints;
    DBusMessageIter entry;
    DBusMessageIter value;
    d.iter_init_append(message, &args);
    const bool built = d.append_basic(&args, DBUS_TYPE_STRING, &app_name) &&
                       d.append_basic(&args, DBUS_TYPE_UINT32, &replaces_id) &&
                       d.append_basic(&args, DBUS_TYPE_STRING, &app_icon) &&
                       d.append_basic(&args, DBUS_TYPE_STRING, &summary) &&
                       d.append_basic(&args, DBUS_TYPE_STRING, &text) &&
                       d.open_container(&args, DBUS_TYPE_ARRAY, "s", &actions) &&
                       d.close_container(&args, &actions) &&
                       d.open_container(&args, DBUS_TYPE_ARRAY, "{sv}", &hints) &&
                       d.open_container(&hints, DBUS_TYPE_DICT_ENTRY, nullptr, &entry) &&
                       d.append_basic(&entry, DBUS_TYPE_STRING, &urgency) &&
                       d.open_container(&entry, DBUS_TYPE_VARIANT, "y", &value) &&
                       d.append_basic(&value, DBUS_TYPE_BYTE, &normal) &&
                       d.close_container(&entry, &value) && d.close_container(&hints, &entry) &&
                       d.close_container(&args, &hints) &&
                       d.append_basic(&args, DBUS_TYPE_INT32, &expire_timeout);
    if (!built) {
        d.message_unref(message);
        return nullptr;
    }
    return message;
}

// One notice on a connection of its own, closed again: notices are rare, and a connection
// kept open would be one more descriptor for the whole run.
void send_notice(const std::string& title, const std::string& body) {
    const std::string address = session_bus_address();
    if (address.empty()) {
        return;
    }
    const LibDbus* d = lib_dbus();
    if (d == nullptr) {
        return;
    }
    DBusError error;
    d->error_init(&error);
    DBusConnection* connection = d->open_private(address.c_str(), &error);
    if (connection != nullptr && d->bus_register(connection, &error)) {
        if (DBusMessage* call = notify_call(*d, title, body)) {
            // The answer is waited for so that the call is delivered before the connection
            // closes; a missing service answers with an error, which changes nothing.
            if (DBusMessage* reply =
                    d->send_and_wait(connection, call, kReplyMilliseconds, &error)) {
                d->message_unref(reply);
            }
            d->message_unref(call);
        }
    }
    if (connection != nullptr) {
        d->close(connection);
        d->connection_unref(connection);
    }
    d->error_free(&error);
}

// D-Bus address escaping: bytes other than these are %XX.
std::string address_escaped(const std::string& path) {
    std::string out;
    for (unsigned char c : path) {
        if ((c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') ||
            c == '-' || c == '_' || c == '/' || c == '.' || c == '\\' || c == '*') {
            out += static_cast<char>(c);
        } else {
            char hex[4];
            std::snprintf(hex, sizeof hex, "%%%02X", c);
            out += hex;
        }
    }
    return out;
}

}  // namespace

std::string session_bus_address() {
    const char* given = std::getenv("DBUS_SESSION_BUS_ADDRESS");
    if (given != nullptr && *given != '\0') {
        // A bus made for the asking would be a bus with no notification service.
        const std::string address(given);
        return address.starts_with("autolaunch:") ? std::string() : address;
    }
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    if (runtime == nullptr || *runtime == '\0') {
        return {};
    }
    const std::string socket = std::string(runtime) + "/bus";
    struct stat st {};
    if (stat(socket.c_str(), &st) != 0 || !S_ISSOCK(st.st_mode)) {
        return {};
    }
    return "unix:path=" + address_escaped(socket);
}

struct DesktopNotices::Queue {
    std::mutex mutex;
    std::deque<std::pair<std::string, std::string>> pending;
    bool sending = false;
};

DesktopNotices::DesktopNotices() : queue_(std::make_shared<Queue>()) {}

DesktopNotices::~DesktopNotices() = default;

void DesktopNotices::notify(std::string title, std::string body) {
    std::lock_guard<std::mutex> lock(queue_->mutex);
    queue_->pending.emplace_back(std::move(title), std::move(body));
    if (queue_->sending) {
        return;
    }
    queue_->sending = true;
    // One thread at a time sends the notices in turn; it ends when none is left. Where no
    // thread can be made, the notice is not given.
    try {
        start_sending();
    } catch (const std::system_error&) {
        queue_->pending.clear();
        queue_->sending = false;
    }
}

void DesktopNotices::start_sending() {
    std::thread([queue = queue_] {
        for (;;) {
            std::pair<std::string, std::string> notice;
            {
                std::lock_guard<std::mutex> lock(queue->mutex);
                if (queue->pending.empty()) {
                    queue->sending = false;
                    return;
                }
                notice = std::move(queue->pending.front());
                queue->pending.pop_front();
            }
            send_notice(notice.first, notice.second);
        }
    }).detach();
}

}  // namespace dialmeter::linux_host
