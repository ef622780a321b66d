// ready_time: milliseconds from the start of a program to the moment it is ready, and the CPU
// time its main thread used until then, printed on standard output as "READY_MS CPU_MS"; the
// program is then ended (SIGTERM) and waited for.
//   ready_time --line PROGRAM [ARG...]          ready at its first line on standard output
//   ready_time --window CLASS PROGRAM [ARG...]  ready when a top-level window of WM_CLASS CLASS
//                                               is viewable on $DISPLAY (the window manager
//                                               has mapped it, frame and all)
//   ready_time --commit PROGRAM [ARG...]        ready when the Wayland client commits its first
//                                               buffer to a surface (its first frame), as
//                                               WAYLAND_DEBUG=client shows its requests
// Exit 1 when it is not ready within 20 seconds or ends first, 2 on a usage error.
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace {

double now_ms() {
    timespec t{};
    clock_gettime(CLOCK_MONOTONIC, &t);
    return t.tv_sec * 1e3 + t.tv_nsec / 1e6;
}

pid_t start(char** argv, int out) {
    pid_t pid = fork();
    if (pid == 0) {
        if (out >= 0) {
            dup2(out, 1);
        }
        execv(argv[0], argv);
        _exit(127);
    }
    return pid;
}

// The CPU time of the program's main thread so far.
double cpu_ms(pid_t pid) {
    std::string path = "/proc/" + std::to_string(pid) + "/schedstat";
    FILE* file = std::fopen(path.c_str(), "r");
    unsigned long long ns = 0;
    if (file != nullptr) {
        if (std::fscanf(file, "%llu", &ns) != 1) {
            ns = 0;
        }
        std::fclose(file);
    }
    return ns / 1e6;
}

double g_cpu_ms = 0;

bool ended(pid_t pid) {
    int status = 0;
    return waitpid(pid, &status, WNOHANG) == pid;
}

bool has_class(Display* display, Window window, const char* name) {
    XClassHint hint{};
    if (XGetClassHint(display, window, &hint) == 0) {
        return false;
    }
    bool same = hint.res_class != nullptr && std::strcmp(hint.res_class, name) == 0;
    XFree(hint.res_name);
    XFree(hint.res_class);
    return same;
}

bool viewable(Display* display, Window window, const char* name) {
    XWindowAttributes attributes{};
    return XGetWindowAttributes(display, window, &attributes) != 0 &&
           attributes.map_state == IsViewable && has_class(display, window, name);
}

// Windows come and go while this watches; their errors mean nothing here.
int ignore_errors(Display*, XErrorEvent*) {
    return 0;
}

double wait_for_line(char** argv) {
    int pipe_fds[2];
    if (pipe(pipe_fds) != 0) {
        return -1;
    }
    double start_ms = now_ms();
    pid_t pid = start(argv, pipe_fds[1]);
    close(pipe_fds[1]);
    double ready = -1;
    pollfd fd{pipe_fds[0], POLLIN, 0};
    char c = 0;
    while (poll(&fd, 1, 20000) == 1 && read(pipe_fds[0], &c, 1) == 1) {
        if (c == '\n') {
            ready = now_ms() - start_ms;
            g_cpu_ms = cpu_ms(pid);
            break;
        }
    }
    kill(pid, SIGTERM);
    waitpid(pid, nullptr, 0);
    return ready;
}

// The client's requests, one a line on its standard error: "[time] -> wl_surface@5.attach(
// wl_buffer@12, 0, 0)", then "[time] -> wl_surface@5.commit()".
double wait_for_commit(char** argv) {
    int pipe_fds[2];
    if (pipe(pipe_fds) != 0) {
        return -1;
    }
    setenv("WAYLAND_DEBUG", "client", 1);
    double start_ms = now_ms();
    pid_t pid = fork();
    if (pid == 0) {
        dup2(pipe_fds[1], 2);
        execv(argv[0], argv);
        _exit(127);
    }
    close(pipe_fds[1]);
    double ready = -1;
    std::string line;
    std::string attached;  // the surface a buffer was attached to, "wl_surface@N."
    pollfd fd{pipe_fds[0], POLLIN, 0};
    char c = 0;
    while (ready < 0 && poll(&fd, 1, 20000) == 1 && read(pipe_fds[0], &c, 1) == 1) {
        if (c != '\n') {
            line += c;
            continue;
        }
        const std::size_t at = line.find("-> wl_surface@");
        if (at != std::string::npos) {
            const std::string request = line.substr(at + 3);
            const std::size_t dot = request.find('.');
            if (request.find(".attach(wl_buffer@") != std::string::npos) {
                attached = request.substr(0, dot + 1);
            } else if (!attached.empty() && request.starts_with(attached + "commit(")) {
                ready = now_ms() - start_ms;
                g_cpu_ms = cpu_ms(pid);
            }
        }
        line.clear();
    }
    kill(pid, SIGTERM);
    // Its last requests, said while it ends, go nowhere.
    close(pipe_fds[0]);
    waitpid(pid, nullptr, 0);
    return ready;
}

double wait_for_window(const char* name, char** argv) {
    Display* display = XOpenDisplay(nullptr);
    if (display == nullptr) {
        std::fprintf(stderr, "ready_time: cannot open the display\n");
        return -1;
    }
    XSetErrorHandler(&ignore_errors);
    Window root = DefaultRootWindow(display);
    XSelectInput(display, root, SubstructureNotifyMask);
    XSync(display, False);
    std::vector<Window> windows;
    double start_ms = now_ms();
    pid_t pid = start(argv, -1);
    double ready = -1;
    pollfd fd{ConnectionNumber(display), POLLIN, 0};
    while (ready < 0 && now_ms() - start_ms < 20000 && !ended(pid)) {
        if (XPending(display) == 0) {
            poll(&fd, 1, 100);
            continue;
        }
        XEvent event;
        XNextEvent(display, &event);
        if (event.type == CreateNotify && event.xcreatewindow.parent == root) {
            // A window manager's frame or a client's own window: the client is watched inside
            // the frame as well.
            windows.push_back(event.xcreatewindow.window);
            XSelectInput(display, event.xcreatewindow.window,
                         StructureNotifyMask | SubstructureNotifyMask);
        } else if (event.type == ReparentNotify) {
            windows.push_back(event.xreparent.window);
        } else if (event.type == MapNotify) {
            for (Window window : windows) {
                if (viewable(display, window, name)) {
                    ready = now_ms() - start_ms;
                    g_cpu_ms = cpu_ms(pid);
                    break;
                }
            }
        }
    }
    kill(pid, SIGTERM);
    waitpid(pid, nullptr, 0);
    XCloseDisplay(display);
    return ready;
}

}  // namespace

int main(int argc, char** argv) {
    double ready = -1;
    if (argc >= 3 && std::strcmp(argv[1], "--line") == 0) {
        ready = wait_for_line(argv + 2);
    } else if (argc >= 3 && std::strcmp(argv[1], "--commit") == 0) {
        ready = wait_for_commit(argv + 2);
    } else if (argc >= 4 && std::strcmp(argv[1], "--window") == 0) {
        ready = wait_for_window(argv[2], argv + 3);
    } else {
        std::fprintf(
            stderr,
            "usage: ready_time --line PROGRAM [ARG...] | --window CLASS PROGRAM [ARG...] |\n"
            "       ready_time --commit PROGRAM [ARG...]\n");
        return 2;
    }
    if (ready < 0) {
        std::fprintf(stderr, "ready_time: %s was not ready\n", argv[argc > 3 ? 3 : 2]);
        return 1;
    }
    std::printf("%.1f %.1f\n", ready, g_cpu_ms);
    return 0;
}
