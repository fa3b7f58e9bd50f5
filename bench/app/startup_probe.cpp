// SPDX-License-Identifier: GPL-3.0-or-later
// Starts a program and times it to the moment the X server maps its top-level window, then
// reads the program's resident memory a while later and ends it.
//   startup_probe <window title> <seconds before RSS> <program> [args...]
// Prints "<seconds to map> <RSS in MB>". The map is seen as a MapNotify on the root window, so
// the figure carries no polling delay; the title is read from the mapped window itself.
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <thread>

namespace {

using Clock = std::chrono::steady_clock;

std::string WindowTitle(Display* display, Window window) {
  Atom netName = XInternAtom(display, "_NET_WM_NAME", False);
  Atom utf8 = XInternAtom(display, "UTF8_STRING", False);
  Atom type;
  int format;
  unsigned long count, after;
  unsigned char* data = nullptr;
  std::string title;
  if (XGetWindowProperty(display, window, netName, 0, 1024, False, utf8, &type, &format, &count,
                         &after, &data) == Success &&
      data) {
    title.assign(reinterpret_cast<char*>(data), count);
    XFree(data);
  }
  if (title.empty()) {
    char* name = nullptr;
    if (XFetchName(display, window, &name) && name) {
      title = name;
      XFree(name);
    }
  }
  return title;
}

long ResidentKb(pid_t pid) {
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.rfind("VmRSS:", 0) == 0) return std::strtol(line.c_str() + 6, nullptr, 10);
  }
  return -1;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 4) {
    std::fprintf(stderr, "usage: %s <window title> <seconds before RSS> <program> [args...]\n",
                 argv[0]);
    return 2;
  }
  const std::string wanted = argv[1];
  const double rssDelay = std::atof(argv[2]);
  Display* display = XOpenDisplay(nullptr);
  if (!display) {
    std::fprintf(stderr, "no X display\n");
    return 2;
  }
  XSelectInput(display, DefaultRootWindow(display), SubstructureNotifyMask);
  XSync(display, False);

  const auto start = Clock::now();
  const pid_t pid = fork();
  if (pid == 0) {
    execvp(argv[3], argv + 3);
    _exit(127);
  }
  if (pid < 0) return 2;

  double seconds = -1;
  while (seconds < 0) {
    if (!XPending(display)) {
      // Wait for the server, but notice a program that ends before its window appears.
      pollfd fd{.fd = ConnectionNumber(display), .events = POLLIN, .revents = 0};
      poll(&fd, 1, 50);
      if (waitpid(pid, nullptr, WNOHANG) == pid) {
        std::fprintf(stderr, "%s ended before its window was mapped\n", argv[3]);
        return 1;
      }
      continue;
    }
    XEvent event;
    XNextEvent(display, &event);
    if (event.type != MapNotify) continue;
    const auto mapped = Clock::now();
    if (WindowTitle(display, event.xmap.window) == wanted) {
      seconds = std::chrono::duration<double>(mapped - start).count();
    }
  }
  std::this_thread::sleep_for(std::chrono::duration<double>(rssDelay));
  const long rssKb = ResidentKb(pid);
  kill(pid, SIGTERM);
  waitpid(pid, nullptr, 0);
  XCloseDisplay(display);
  std::printf("%.4f %.1f\n", seconds, static_cast<double>(rssKb) / 1024.0);
  return rssKb < 0 ? 1 : 0;
}
