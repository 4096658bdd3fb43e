// Starts a program that shows a window and measures it as a player meets
// it: the time from starting the program to the first painted frame of its
// window on the X server, then, once the program has been idle for a while
// with the window shown, its resident memory.
//
//   first_frame_probe --class Launcher --expect 1072,689,ffd65a,40 [--idle-ms 3000]
//                     [--timeout-ms 30000] -- ./launcher.exe
//   -> first_frame_ms=187.3 rss_kb=41236 pss_kb=30120 anon_kb=9120
//
// The window is the first mapped top-level window whose WM_CLASS name or
// class is --class. The frame counts as painted once the screen's pixel at
// --expect's point (relative to the window's top-left corner) has the
// colour RRGGBB within the tolerance on each channel. The clock starts
// just before the program is spawned. The program is ended with SIGTERM
// afterwards (SIGKILL after 10 s). Exit status: 0 measured, 1 the window
// or the frame did not come in time, 2 usage.
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;

struct Options {
  std::string windowClass;
  int x = -1;
  int y = -1;
  unsigned rgb = 0;
  int tolerance = 0;
  int idleMs = 3000;
  int timeoutMs = 30000;
  std::vector<std::string> program;
};

bool ParseOptions(int argc, char** argv, Options* o) {
  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i];
    if (a == "--") {
      for (++i; i < argc; ++i) o->program.push_back(argv[i]);
      break;
    }
    if (i + 1 >= argc) return false;
    std::string v = argv[++i];
    if (a == "--class") {
      o->windowClass = v;
    } else if (a == "--expect") {
      if (std::sscanf(v.c_str(), "%d,%d,%x,%d", &o->x, &o->y, &o->rgb, &o->tolerance) != 4) return false;
    } else if (a == "--idle-ms") {
      o->idleMs = std::atoi(v.c_str());
    } else if (a == "--timeout-ms") {
      o->timeoutMs = std::atoi(v.c_str());
    } else {
      return false;
    }
  }
  return !o->windowClass.empty() && o->x >= 0 && o->y >= 0 && !o->program.empty();
}

// The first viewable top-level window of that WM_CLASS name or class.
Window FindWindow(Display* d, const std::string& windowClass) {
  Window root = 0, parent = 0, *children = nullptr;
  unsigned count = 0;
  Window found = 0;
  if (!XQueryTree(d, DefaultRootWindow(d), &root, &parent, &children, &count)) return 0;
  for (unsigned i = 0; i < count && found == 0; ++i) {
    XClassHint hint{};
    if (!XGetClassHint(d, children[i], &hint)) continue;
    const bool match = (hint.res_name != nullptr && windowClass == hint.res_name) ||
                       (hint.res_class != nullptr && windowClass == hint.res_class);
    if (hint.res_name) XFree(hint.res_name);
    if (hint.res_class) XFree(hint.res_class);
    XWindowAttributes attributes;
    if (match && XGetWindowAttributes(d, children[i], &attributes) && attributes.map_state == IsViewable) {
      found = children[i];
    }
  }
  if (children != nullptr) XFree(children);
  return found;
}

bool PixelMatches(Display* d, Window window, const Options& o) {
  int wx = 0, wy = 0;
  Window child = 0;
  if (!XTranslateCoordinates(d, window, DefaultRootWindow(d), 0, 0, &wx, &wy, &child)) return false;
  XImage* image = XGetImage(d, DefaultRootWindow(d), wx + o.x, wy + o.y, 1, 1, AllPlanes, ZPixmap);
  if (image == nullptr) return false;
  const unsigned pixel = static_cast<unsigned>(XGetPixel(image, 0, 0)) & 0xFFFFFF;
  XDestroyImage(image);
  for (int shift : {16, 8, 0}) {
    const int got = static_cast<int>((pixel >> shift) & 0xFF);
    const int want = static_cast<int>((o.rgb >> shift) & 0xFF);
    if (std::abs(got - want) > o.tolerance) return false;
  }
  return true;
}

// A "Name:   123 kB" line of a /proc file, in kB; -1 when missing.
long ProcField(const std::string& path, const std::string& name) {
  std::ifstream in(path);
  for (std::string line; std::getline(in, line);) {
    if (line.compare(0, name.size(), name) == 0 && line.size() > name.size() && line[name.size()] == ':') {
      return std::atol(line.c_str() + name.size() + 1);
    }
  }
  return -1;
}

void Stop(pid_t pid) {
  kill(pid, SIGTERM);
  const Clock::time_point deadline = Clock::now() + std::chrono::seconds(10);
  int status = 0;
  while (waitpid(pid, &status, WNOHANG) == 0) {
    if (Clock::now() > deadline) {
      kill(pid, SIGKILL);
      waitpid(pid, &status, 0);
      return;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
}

}  // namespace

int main(int argc, char** argv) {
  Options o;
  if (!ParseOptions(argc, argv, &o)) {
    std::fprintf(stderr,
                 "usage: first_frame_probe --class NAME --expect X,Y,RRGGBB,TOL [--idle-ms N] [--timeout-ms N] "
                 "-- PROGRAM [ARGS...]\n");
    return 2;
  }
  Display* d = XOpenDisplay(nullptr);
  if (d == nullptr) {
    std::fprintf(stderr, "first_frame_probe: no X display\n");
    return 2;
  }
  std::vector<char*> args;
  for (std::string& a : o.program) args.push_back(a.data());
  args.push_back(nullptr);

  const Clock::time_point start = Clock::now();
  pid_t pid = 0;
  if (posix_spawn(&pid, args[0], nullptr, nullptr, args.data(), environ) != 0) {
    std::fprintf(stderr, "first_frame_probe: cannot start %s\n", args[0]);
    return 2;
  }
  const Clock::time_point deadline = start + std::chrono::milliseconds(o.timeoutMs);
  Window window = 0;
  bool painted = false;
  while (Clock::now() < deadline) {
    if (window == 0) window = FindWindow(d, o.windowClass);
    if (window != 0 && PixelMatches(d, window, o)) {
      painted = true;
      break;
    }
    std::this_thread::sleep_for(std::chrono::microseconds(500));
  }
  const double firstFrameMs = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
  if (!painted) {
    std::fprintf(stderr, "first_frame_probe: %s\n", window == 0 ? "no window came" : "the frame was never painted");
    Stop(pid);
    return 1;
  }
  std::this_thread::sleep_for(std::chrono::milliseconds(o.idleMs));
  const std::string proc = "/proc/" + std::to_string(pid);
  const long rss = ProcField(proc + "/status", "VmRSS");
  const long anon = ProcField(proc + "/status", "RssAnon");
  const long pss = ProcField(proc + "/smaps_rollup", "Pss");
  std::printf("first_frame_ms=%.1f rss_kb=%ld pss_kb=%ld anon_kb=%ld\n", firstFrameMs, rss, pss, anon);
  Stop(pid);
  XCloseDisplay(d);
  return 0;
}
