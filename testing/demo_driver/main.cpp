// demo_driver: plays the player's road through the launcher's own windows
// on an X server where no player sits (Xvfb): it finds the controls by name
// through the kit (the launcher's skin archive laid out headless at the
// size of the window on the screen), clicks them with XTest at their
// rectangles, types the folder into GTK's folder chooser, saves a
// screenshot of each step and prints the road as it goes.
//
//   demo_driver install --pick FOLDER --screens DIR [--timeout SECONDS]
//   demo_driver update --game FOLDER --screens DIR [--timeout SECONDS]
//   demo_driver offer --screens DIR [--timeout SECONDS]
//   demo_driver restart --pid-file FILE --screens DIR [--timeout SECONDS]
//
// install: the install page; the install-path window opened from it; the
//   folder browser given FOLDER (an existing folder: the game goes into
//   its "Varnholt Game"); the installation's progress, a pause and the
//   continue from the page's button; the finished installation; a click on
//   START until the game runs ("zelt_command_line.txt" in the game folder).
// update: the update offered on the start button; a click on it; the
//   update's progress until the game runs again.
// In both, the game's command line must carry the MD5 of the game folder's
// "version_map.txt".
// offer: the pre-download offer of the next version on the main window's
//   pre-download area; then a click on the settings button, the settings
//   window, and Esc, which closes it without a change.
// restart: the launcher's notice that its own update is ready; a click on
//   CONFIRM; the launcher ends, its replace step puts the update in place
//   and starts it again: its window shows anew. The new launcher's process
//   id goes to FILE.
//
// Screenshots go to DIR as PNG files numbered in the road's order. The
// launcher must already be running on $DISPLAY at the screen's DPI of 96.
// Exit status: 0 when the road was walked, 1 when a step did not happen in
// time (the message says which), 2 for bad arguments.
//
// Single-threaded: the kit runs headless on this thread (thread 0) only to
// lay the skins out.
#include <cairo.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "platform/os/wide_text.h"
#include "platform/ui/box.h"
#include "platform/ui/host/headless_host.h"
#include "platform/ui/host/headless_loop.h"
#include "platform/ui/markup_reader.h"
#include "platform/ui/resource_zip.h"
#include "platform/ui/window.h"
#include "platform/x11/x11_display.h"
#include "platform/x11/x11_window.h"
#include "uikit_ext/skin_archive.h"
#include "uikit_ext/ui_startup.h"
#include "util/md5.h"

// Last: Xlib's macros (None, Bool) clash with names in the headers above.
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <X11/XKBlib.h>
#include <X11/keysym.h>

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr char kLauncherProperty[] = "_VHT_LAUNCHER_VN";
constexpr char kSetupPathClass[] = "SetupPathForm";
constexpr char kSettingClass[] = "SettingForm";
constexpr char kMsgBoxClass[] = "MsgBox";
constexpr char kChooserTitle[] = "Select Directory";
constexpr char kInstallFolderName[] = "Varnholt Game";
constexpr char kCommandLineFile[] = "zelt_command_line.txt";

// The asset pages of the main window's `tab_assets`, as the window builds
// them.
constexpr const wchar_t* kAssetPages[] = {L"main/tab_asset_none.xml", L"main/tab_asset_setup.xml",
                                          L"main/tab_asset_download.xml", L"main/tab_asset_check.xml"};
constexpr int kSetupPage = 1;
constexpr int kDownloadPage = 2;
// The pre-download pages of `tab_predlc`.
constexpr const wchar_t* kPreDownloadPages[] = {L"main/tab_predlc_none.xml", L"main/tab_predlc_before.xml",
                                                L"main/tab_predlc_download.xml", L"main/tab_predlc_finish.xml"};
constexpr int kPreDownloadOfferPage = 1;

// A tab box of the main window and the skins of its pages, as the window
// builds them.
struct PagedTab {
  const wchar_t* name;
  const wchar_t* const* skins;
  size_t count;
};
constexpr PagedTab kAssetTab{L"tab_assets", kAssetPages, std::size(kAssetPages)};
constexpr PagedTab kPreDownloadTab{L"tab_predlc", kPreDownloadPages, std::size(kPreDownloadPages)};

[[noreturn]] void Fail(const std::string& what) {
  std::fprintf(stderr, "demo_driver: %s\n", what.c_str());
  std::exit(1);
}

void Say(const std::string& line) {
  std::printf("road: %s\n", line.c_str());
  std::fflush(stdout);
}

void Sleep(int ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }

// --- The screen, through the driver's own X connection. ---

class XScreen {
 public:
  explicit XScreen(std::unique_ptr<os::X11Display> x) : x_(std::move(x)) {}
  Display* get() const { return x_->get(); }

  // The window's client area in screen pixels.
  std::optional<ui::Rect> RectOf(os::WindowHandle window) {
    XWindowAttributes attributes{};
    if (!XGetWindowAttributes(get(), window, &attributes) || attributes.map_state != IsViewable) return std::nullopt;
    int x = 0, y = 0;
    ::Window child = 0;
    XTranslateCoordinates(get(), window, DefaultRootWindow(get()), 0, 0, &x, &y, &child);
    return ui::Rect{x, y, x + attributes.width, y + attributes.height};
  }

  uint32_t Pixel(ui::Point at) {
    XImage* image = XGetImage(get(), DefaultRootWindow(get()), at.x, at.y, 1, 1, AllPlanes, ZPixmap);
    if (image == nullptr) return 0;
    const uint32_t pixel = static_cast<uint32_t>(XGetPixel(image, 0, 0)) & 0xFFFFFF;
    XDestroyImage(image);
    return pixel;
  }

  void Click(ui::Point at) {
    XTestFakeMotionEvent(get(), DefaultScreen(get()), at.x, at.y, CurrentTime);
    XFlush(get());
    Sleep(120);  // the hover look first, as a hand would
    XTestFakeButtonEvent(get(), 1, True, CurrentTime);
    XFlush(get());
    Sleep(60);
    XTestFakeButtonEvent(get(), 1, False, CurrentTime);
    XFlush(get());
  }

  void Key(KeySym keysym, bool down) {
    XTestFakeKeyEvent(get(), XKeysymToKeycode(get(), keysym), down ? True : False, CurrentTime);
    XFlush(get());
  }

  // `key` pressed while `modifier` is held.
  void Chord(KeySym modifier, KeySym key) {
    Key(modifier, true);
    Key(key, true);
    Key(key, false);
    Key(modifier, false);
  }

  // Types printable ASCII text, with Shift where the key needs it.
  void Type(std::string_view text) {
    for (char c : text) {
      KeySym keysym = static_cast<KeySym>(static_cast<unsigned char>(c));
      if (c == '/') keysym = XK_slash;
      if (c == ' ') keysym = XK_space;
      if (c == '_') keysym = XK_underscore;
      if (c == '-') keysym = XK_minus;
      if (c == '.') keysym = XK_period;
      const ::KeyCode code = XKeysymToKeycode(get(), keysym);
      if (code == 0) Fail(std::string("no key types '") + c + "'");
      const bool shift = XkbKeycodeToKeysym(get(), code, 0, 0) != keysym;
      if (shift) Key(XK_Shift_L, true);
      XTestFakeKeyEvent(get(), code, True, CurrentTime);
      XTestFakeKeyEvent(get(), code, False, CurrentTime);
      if (shift) Key(XK_Shift_L, false);
      XFlush(get());
      Sleep(25);
    }
  }

  // The visible top-level window whose title is `title`.
  os::WindowHandle FindByTitle(const std::string& title) {
    for (os::WindowHandle window : os::TopLevelWindows(get())) {
      char* name = nullptr;
      if (XFetchName(get(), window, &name) == 0 || name == nullptr) continue;
      const bool match = title == name;
      XFree(name);
      if (match && os::IsWindowVisible(window, get())) return window;
    }
    return os::kNoWindow;
  }

  // Row `y` of the screen from `left` to `right` (exclusive), as pixels.
  std::vector<uint32_t> Row(int left, int right, int y) {
    std::vector<uint32_t> pixels;
    if (right <= left) return pixels;
    XImage* image =
        XGetImage(get(), DefaultRootWindow(get()), left, y, static_cast<unsigned>(right - left), 1, AllPlanes, ZPixmap);
    if (image == nullptr) return pixels;
    for (int x = 0; x < right - left; ++x) pixels.push_back(static_cast<uint32_t>(XGetPixel(image, x, 0)) & 0xFFFFFF);
    XDestroyImage(image);
    return pixels;
  }

  // The whole screen as a PNG.
  void Save(const fs::path& file) {
    Display* d = get();
    const int w = DisplayWidth(d, DefaultScreen(d));
    const int h = DisplayHeight(d, DefaultScreen(d));
    XImage* image =
        XGetImage(d, DefaultRootWindow(d), 0, 0, static_cast<unsigned>(w), static_cast<unsigned>(h), AllPlanes, ZPixmap);
    if (image == nullptr) Fail("cannot read the screen");
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_RGB24, w, h);
    unsigned char* data = cairo_image_surface_get_data(surface);
    const int stride = cairo_image_surface_get_stride(surface);
    for (int y = 0; y < h; ++y) {
      auto* row = reinterpret_cast<uint32_t*>(data + y * stride);
      for (int x = 0; x < w; ++x) row[x] = static_cast<uint32_t>(XGetPixel(image, x, y)) & 0xFFFFFF;
    }
    XDestroyImage(image);
    cairo_surface_mark_dirty(surface);
    const bool written = cairo_surface_write_to_png(surface, file.c_str()) == CAIRO_STATUS_SUCCESS;
    cairo_surface_destroy(surface);
    if (!written) Fail("cannot write " + file.string());
  }

 private:
  std::unique_ptr<os::X11Display> x_;
};

// --- The skins, laid out by the kit as the launcher lays them out. ---

class SkinWindow : public ui::WindowImplBase {
 public:
  SkinWindow(std::wstring folder, std::wstring file) : folder_(std::move(folder)), file_(std::move(file)) {}
  std::wstring GetSkinFolder() override { return folder_; }
  std::wstring GetSkinFile() override { return file_; }
  // The web view's element: a plain control in its place.
  std::unique_ptr<ui::Control> CreateControl(std::wstring_view name) override {
    if (name == L"CefControl") return std::make_unique<ui::Control>();
    return nullptr;
  }

 private:
  std::wstring folder_;
  std::wstring file_;
};

// The rectangle of control `name` in a window of the skin `folder`/"skin.xml"
// laid out at `client` size, in client pixels; for the main window inside
// page `page` of the tab box `tab` (its pages built as the window builds
// them).
ui::Rect ControlRect(const std::wstring& folder, ui::Size client, const std::wstring& name, int page = -1,
                     const PagedTab& tab = kAssetTab) {
  // The window deletes itself once closed.
  auto* window = new SkinWindow(folder, L"skin.xml");
  if (!window->Create(nullptr, L"layout")) Fail("cannot build the skin " + os::WideToUtf8(folder));
  ui::Control* found = nullptr;
  ui::Box* scope = window->GetRoot() != nullptr ? window->GetRoot()->AsBox() : nullptr;
  if (page >= 0) {
    auto* tabs = dynamic_cast<ui::TabBox*>(window->FindControl(tab.name));
    if (tabs == nullptr) Fail("the main skin has no " + os::WideToUtf8(tab.name));
    for (size_t i = 0; i < tab.count; ++i) {
      const wchar_t* skin = tab.skins[i];
      auto box = std::make_unique<ui::VBox>();
      ui::VBox* raw = box.get();
      raw->SetWindow(window, tabs);
      if (std::shared_ptr<const ui::MarkupDocument> doc = ui::MarkupCache::Get(skin)) {
        ui::BuildFromMarkup(*doc, {}, window, nullptr, raw);
      }
      tabs->Add(std::move(box));
    }
    tabs->SelectItem(page);
    scope = tabs->GetItemAt(static_cast<size_t>(page))->AsBox();
  }
  window->ResizeWindow(client.cx, client.cy);
  window->ArrangeIfNeeded();
  if (scope != nullptr) found = scope->FindControl(name);
  if (found == nullptr) Fail("no control " + os::WideToUtf8(name) + " in " + os::WideToUtf8(folder));
  const ui::Rect rect = found->GetPos();
  window->CloseWithResult(0);
  return rect;
}

ui::Point CentreOf(const ui::Rect& rc) { return ui::Point{(rc.left + rc.right) / 2, (rc.top + rc.bottom) / 2}; }

ui::Point OnScreen(const ui::Rect& window, ui::Point client) {
  return ui::Point{window.left + client.x, window.top + client.y};
}

// --- Waiting for what the player would see. ---

bool WaitFor(int timeoutMs, const std::function<bool()>& done, ui::HeadlessLoop* loop) {
  const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
  while (Clock::now() < deadline) {
    if (done()) return true;
    if (loop != nullptr) loop->RunUntilIdle();
    Sleep(50);
  }
  return done();
}

// The start button's face is yellow while it is enabled, grey while not.
bool LooksEnabled(uint32_t pixel) {
  const int r = static_cast<int>(pixel >> 16) & 0xFF, g = static_cast<int>(pixel >> 8) & 0xFF,
            b = static_cast<int>(pixel) & 0xFF;
  return r > 200 && g > 140 && b < 140 && r - b > 90;
}

bool IsWhite(uint32_t pixel) { return (pixel & 0xF0F0F0) == 0xF0F0F0; }

// The pause and continue button's face.
bool IsBlue(uint32_t pixel) { return (pixel & 0xFF) > 0xB0 && (pixel >> 16) < 0x60; }

std::string ReadFile(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

struct Options {
  std::string phase;
  fs::path pick;    // install: the folder to pick
  fs::path game;    // update: the game folder
  fs::path pidFile;  // restart: where the new launcher's process id goes
  fs::path screens;
  int timeoutMs = 180000;
};

std::optional<Options> ParseOptions(int argc, char** argv) {
  if (argc < 2) return std::nullopt;
  Options options;
  options.phase = argv[1];
  for (int i = 2; i + 1 < argc; i += 2) {
    const std::string_view arg = argv[i];
    const std::string value = argv[i + 1];
    if (arg == "--pick") {
      options.pick = value;
    } else if (arg == "--pid-file") {
      options.pidFile = value;
    } else if (arg == "--game") {
      options.game = value;
    } else if (arg == "--screens") {
      options.screens = value;
    } else if (arg == "--timeout") {
      options.timeoutMs = std::atoi(value.c_str()) * 1000;
    } else {
      return std::nullopt;
    }
  }
  if ((argc - 2) % 2 != 0 || options.screens.empty() || options.timeoutMs <= 0) return std::nullopt;
  if (options.phase == "install" && !options.pick.empty()) return options;
  if (options.phase == "update" && !options.game.empty()) return options;
  if (options.phase == "offer" && options.pick.empty() && options.game.empty()) return options;
  if (options.phase == "restart" && !options.pidFile.empty()) return options;
  return std::nullopt;
}

class Road {
 public:
  Road(XScreen& screen, ui::HeadlessLoop& loop, const Options& options)
      : screen_(screen), loop_(loop), options_(options) {
    // The numbers go on from the screenshots already there (an earlier
    // part of the road).
    std::error_code error;
    for (const fs::directory_entry& entry : fs::directory_iterator(options.screens, error)) {
      const std::string name = entry.path().filename().string();
      if (name.size() > 3 && name[2] == '_') shots_ = std::max(shots_, std::atoi(name.substr(0, 2).c_str()));
    }
  }

  void Install() {
    const fs::path game = options_.pick / kInstallFolderName;
    ShowMain();
    Expect(WaitFor(30000, [&] { return ButtonEnabled(); }, &loop_), "the start button did not turn on");
    Shot("install_page", "the install page: where the game goes, DOWNLOAD on the start button");

    Say("clicks the install folder's button");
    Click(ControlRect(L"main", mainSize_, L"btn_set_path", kSetupPage));
    os::WindowHandle setup = os::kNoWindow;
    Expect(WaitFor(10000, [&] { return (setup = os::FindWindowByClass(kSetupPathClass, screen_.get())) != os::kNoWindow &&
                                        screen_.RectOf(setup).has_value(); },
                   &loop_),
           "the install-path window did not open");
    Sleep(400);
    const ui::Rect setupRect = *screen_.RectOf(setup);
    const ui::Size setupSize{setupRect.width(), setupRect.height()};
    Shot("install_window", "the install-path window with the needed and the free space");

    Say("clicks CHANGE and types " + options_.pick.string() + " into the folder browser");
    Click(setupRect, ControlRect(L"setup", setupSize, L"btn_change"));
    os::WindowHandle chooser = os::kNoWindow;
    Expect(WaitFor(10000, [&] { return (chooser = screen_.FindByTitle(kChooserTitle)) != os::kNoWindow; }, &loop_),
           "the folder browser did not open");
    Sleep(500);
    // A "/" opens the browser's location entry with it; the rest of the
    // path goes into the entry, then Enter. The entry's completion may
    // swallow keys while it reads a large folder (the machine busy): when
    // the browser stays open, the entry is emptied and the folder typed
    // again.
    const std::string path = fs::absolute(options_.pick).lexically_normal().string();
    for (int attempt = 1;; ++attempt) {
      // No window manager runs here to give the new window the keyboard.
      XSetInputFocus(screen_.get(), chooser, RevertToParent, CurrentTime);
      XFlush(screen_.get());
      Sleep(300);
      if (attempt == 1) {
        screen_.Key(XK_slash, true);
        Sleep(400);
        screen_.Key(XK_slash, false);
        TypeFolder(path.substr(1) + "/");
      } else {
        // Ctrl+L: the location entry; Ctrl+A: all its text, which the
        // typing replaces.
        screen_.Chord(XK_Control_L, XK_l);
        Sleep(300);
        screen_.Chord(XK_Control_L, XK_a);
        Sleep(200);
        TypeFolder(path + "/");
      }
      Sleep(400);
      if (attempt == 1) Shot("folder_browser", "GTK's folder browser with the folder typed");
      screen_.Key(XK_Return, true);
      screen_.Key(XK_Return, false);
      if (WaitFor(8000, [&] { return screen_.FindByTitle(kChooserTitle) == os::kNoWindow; }, &loop_)) break;
      Expect(attempt < 3, "the folder browser did not close");
      Say("the folder browser is still open: types the folder again");
    }
    Sleep(600);
    Shot("folder_chosen", "the folder chosen: the game goes into " + game.string());

    Say("clicks INSTALL");
    Click(setupRect, ControlRect(L"setup", setupSize, L"btn_ok"));
    Expect(WaitFor(10000, [&] { return !screen_.RectOf(setup).has_value(); }, &loop_),
           "the install-path window did not close");

    // The download page: its pause button shows, and its bar fills. (The
    // page may show a full bar for a moment before the first bytes come,
    // and a reading may catch the bar while it is being repainted: two
    // readings apart must agree.)
    bar_ = ControlRect(L"main", mainSize_, L"progress", kDownloadPage);
    const ui::Rect control = ControlRect(L"main", mainSize_, L"btn_download_ctrl", kDownloadPage);
    const ui::Point controlCentre = OnScreen(main_, CentreOf(control));
    Expect(WaitFor(options_.timeoutMs, [&] { return IsBlue(screen_.Pixel(controlCentre)) && BarFillingBetween(20, 90); },
                   &loop_),
           "the download did not get to 20 %");
    Shot("downloading", "downloading at " + std::to_string(BarPercent()) + " %: progress, speed and time left");

    Say("clicks the pause button");
    Click(control);
    // The pause takes effect once the click has gone through thread 0 and
    // thread 1 stopped the transfers, which a loaded machine can delay:
    // the bar counts as paused once two readings 1.5 s apart agree (at the
    // demo's pace an unpaused bar moves several percent in that time).
    int pausedAt = BarPercent();
    for (int reading = 0; reading < 8; ++reading) {
      Sleep(1500);
      const int now = BarPercent();
      if (now == pausedAt) break;
      pausedAt = now;
    }
    Expect(pausedAt < 95, "the download went on to its end instead of pausing");
    Sleep(2500);
    const int stillAt = BarPercent();
    Shot("paused", "paused at " + std::to_string(stillAt) + " %: PAUSED on the start button, the continue button on the page");
    Expect(stillAt == pausedAt, "the bar kept moving while paused (" + std::to_string(pausedAt) + " % -> " +
                                    std::to_string(stillAt) + " %)");
    Say("the bar stood still for 2.5 s; clicks continue");
    Click(control);
    Expect(WaitFor(options_.timeoutMs, [&] { return BarPercent() >= 95 || ButtonEnabled(); }, &loop_),
           "the download did not get to its end");

    Expect(WaitFor(options_.timeoutMs, [&] { return fs::exists(game / "version_map.txt") && ButtonEnabled(); }, &loop_),
           "the installation did not finish");
    Sleep(500);
    Shot("finished", "installed: START on the start button");
    StartGame(game, "START");
  }

  void Update() {
    const fs::path game = options_.game;
    fs::remove(game / kCommandLineFile);
    ShowMain();
    Expect(WaitFor(60000, [&] { return ButtonEnabled(); }, &loop_), "the start button did not turn on");
    // The launcher's own check ends first (START); the game's versions
    // follow from the servers a moment later (UPDATE).
    Sleep(3000);
    Shot("update_offered", "the next version is known: UPDATE on the start button");
    bar_ = ControlRect(L"main", mainSize_, L"progress", kDownloadPage);
    const ui::Point controlCentre =
        OnScreen(main_, CentreOf(ControlRect(L"main", mainSize_, L"btn_download_ctrl", kDownloadPage)));
    Say("clicks UPDATE");
    Click(btnGame_);
    if (WaitFor(options_.timeoutMs,
                [&] {
                  return (IsBlue(screen_.Pixel(controlCentre)) && BarFillingBetween(10, 90)) ||
                         fs::exists(game / kCommandLineFile);
                },
                &loop_) &&
        !fs::exists(game / kCommandLineFile)) {
      Shot("updating", "updating by patches, " + std::to_string(BarPercent()) + " %");
    }
    WaitForGame(game);
  }

  void Offer() {
    ShowMain();
    const ui::Rect offer =
        ControlRect(L"main", mainSize_, L"btn_download_ctrl", kPreDownloadOfferPage, kPreDownloadTab);
    Say("waits for the servers' offer of the next version");
    Expect(WaitFor(options_.timeoutMs, [&] { return YellowPercent(offer) >= 30; }, &loop_),
           "no pre-download offer showed");
    Sleep(500);
    Shot("predownload_offered", "the next version is offered for pre-download beside the news");

    Say("clicks the settings button");
    Click(ControlRect(L"main", mainSize_, L"btn_settings"));
    os::WindowHandle settings = os::kNoWindow;
    Expect(WaitFor(10000,
                   [&] {
                     return (settings = os::FindWindowByClass(kSettingClass, screen_.get())) != os::kNoWindow &&
                            screen_.RectOf(settings).has_value();
                   },
                   &loop_),
           "the settings window did not open");
    Sleep(800);
    Shot("settings", "the settings window: language, start and close, downloads and their limits, the game, versions");
    // No window manager runs here to give the new window the keyboard.
    XSetInputFocus(screen_.get(), settings, RevertToParent, CurrentTime);
    XFlush(screen_.get());
    Sleep(300);
    screen_.Key(XK_Escape, true);
    screen_.Key(XK_Escape, false);
    Expect(WaitFor(10000, [&] { return !screen_.RectOf(settings).has_value(); }, &loop_),
           "Esc did not close the settings window");
    Say("Esc closed the settings window; nothing was changed");
  }

  void Restart() {
    ShowMain();
    const os::WindowHandle before = mainWindow_;
    Say("waits for the launcher's own update");
    os::WindowHandle box = os::kNoWindow;
    Expect(WaitFor(options_.timeoutMs,
                   [&] {
                     return (box = os::FindWindowByClass(kMsgBoxClass, screen_.get())) != os::kNoWindow &&
                            screen_.RectOf(box).has_value();
                   },
                   &loop_),
           "the launcher did not ask to restart");
    Sleep(800);
    Shot("launcher_update", "the launcher fetched its own update (the browser folder cef) and asks to restart");
    const ui::Rect boxRect = *screen_.RectOf(box);
    Say("clicks CONFIRM");
    Click(boxRect, ControlRect(L"msgbox", ui::Size{boxRect.width(), boxRect.height()}, L"btn_yes"));
    Expect(WaitFor(30000, [&] { return !screen_.RectOf(before).has_value(); }, &loop_),
           "the launcher did not end for its restart");
    Say("the launcher ended; its replace step puts the update in place and starts it again");
    os::WindowHandle after = os::kNoWindow;
    Expect(WaitFor(60000,
                   [&] {
                     after = os::FindWindowBySelfProperty(kLauncherProperty, screen_.get());
                     return after != os::kNoWindow && after != before && screen_.RectOf(after).has_value();
                   },
                   &loop_),
           "the launcher did not start again");
    const std::optional<int> pid = os::WindowProcessId(after, screen_.get());
    Expect(pid.has_value(), "the new launcher's window names no process");
    std::ofstream out(options_.pidFile, std::ios::trunc);
    out << *pid << "\n";
    out.close();
    Expect(static_cast<bool>(out), "cannot write " + options_.pidFile.string());
    Say("the launcher started again (process " + std::to_string(*pid) + ")");
  }

 private:
  void ShowMain() {
    Expect(WaitFor(30000,
                   [&] {
                     mainWindow_ = os::FindWindowBySelfProperty(kLauncherProperty, screen_.get());
                     return mainWindow_ != os::kNoWindow && screen_.RectOf(mainWindow_).has_value();
                   },
                   &loop_),
           "the launcher's window did not show");
    main_ = *screen_.RectOf(mainWindow_);
    mainSize_ = ui::Size{main_.width(), main_.height()};
    btnGame_ = ControlRect(L"main", mainSize_, L"btn_game");
    Say("the launcher's window is on the screen at " + std::to_string(main_.left) + "," + std::to_string(main_.top));
  }

  bool ButtonEnabled() {
    const ui::Point at = OnScreen(main_, ui::Point{btnGame_.left + btnGame_.width() / 6, (btnGame_.top + btnGame_.bottom) / 2});
    return LooksEnabled(screen_.Pixel(at));
  }

  void StartGame(const fs::path& game, const std::string& label) {
    fs::remove(game / kCommandLineFile);
    Say("clicks " + label);
    Click(btnGame_);
    WaitForGame(game);
  }

  void WaitForGame(const fs::path& game) {
    Expect(WaitFor(options_.timeoutMs, [&] { return fs::exists(game / kCommandLineFile); }, &loop_),
           "the game did not start");
    // Hidden to the tray where a desktop shows one, else minimised, which
    // only a window manager carries out.
    const bool hidden = WaitFor(5000, [&] { return !screen_.RectOf(mainWindow_).has_value(); }, &loop_);
    Sleep(300);
    Shot("game_started", hidden ? "the game runs; the launcher's window is hidden"
                                : "the game runs; the launcher asked to be minimised (no window manager here)");
    std::string md5;
    int64_t count = 0;
    Expect(FileMd5Hex((game / "version_map.txt").string(), &md5, &count), "the game folder has no version map");
    const std::string commandLine = ReadFile(game / kCommandLineFile);
    Say("the game's command line: " + std::string(commandLine.substr(commandLine.find('\n') + 1, 32)) +
        " (the MD5 of version_map.txt is " + md5 + ")");
    Expect(commandLine.find(md5) != std::string::npos, "the game was not given its version map's MD5");
  }

  // Types a path into the folder browser's location entry, a folder at a
  // time: after each "/" the entry's completion reads that folder.
  void TypeFolder(const std::string& path) {
    size_t from = 0;
    while (from < path.size()) {
      const size_t slash = path.find('/', from);
      const size_t end = slash == std::string::npos ? path.size() : slash + 1;
      screen_.Type(path.substr(from, end - from));
      Sleep(250);
      from = end;
    }
  }

  void Click(const ui::Rect& controlInMain) { Click(main_, controlInMain); }
  void Click(const ui::Rect& window, const ui::Rect& control) { screen_.Click(OnScreen(window, CentreOf(control))); }

  void Shot(const std::string& name, const std::string& what) {
    char file[64];
    std::snprintf(file, sizeof(file), "%02d_%s.png", ++shots_, name.c_str());
    screen_.Save(options_.screens / file);
    Say(what + "  [" + (options_.screens / file).string() + "]");
  }

  // How much of the download page's bar is filled, in percent of its
  // width (its middle row's white pixels).
  int BarPercent() {
    const std::vector<uint32_t> row = MiddleRow(bar_);
    const auto white = std::count_if(row.begin(), row.end(), IsWhite);
    return static_cast<int>(white * 100 / std::max<ptrdiff_t>(1, static_cast<ptrdiff_t>(row.size())));
  }

  // How much of the middle row of a control of the main window is the
  // yellow of an enabled button, in percent.
  int YellowPercent(const ui::Rect& control) {
    const std::vector<uint32_t> row = MiddleRow(control);
    const auto yellow = std::count_if(row.begin(), row.end(), LooksEnabled);
    return static_cast<int>(yellow * 100 / std::max<ptrdiff_t>(1, static_cast<ptrdiff_t>(row.size())));
  }

  std::vector<uint32_t> MiddleRow(const ui::Rect& control) {
    return screen_.Row(main_.left + control.left, main_.left + control.right,
                       main_.top + (control.top + control.bottom) / 2);
  }

  // The bar is between `low` and `high` percent in two readings 300 ms
  // apart, the second not below the first.
  bool BarFillingBetween(int low, int high) {
    const int first = BarPercent();
    if (first < low || first > high) return false;
    Sleep(300);
    const int second = BarPercent();
    return second >= first && second <= high;
  }

  static void Expect(bool ok, const std::string& what) {
    if (!ok) Fail(what);
  }

  XScreen& screen_;
  ui::HeadlessLoop& loop_;
  const Options& options_;
  os::WindowHandle mainWindow_ = os::kNoWindow;
  ui::Rect main_;
  ui::Size mainSize_;
  ui::Rect btnGame_;
  ui::Rect bar_;
  int shots_ = 0;
};

}  // namespace

int main(int argc, char** argv) {
  std::optional<Options> options = ParseOptions(argc, argv);
  if (!options) {
    std::fputs("usage: demo_driver install --pick FOLDER --screens DIR [--timeout SECONDS]\n"
               "       demo_driver update --game FOLDER --screens DIR [--timeout SECONDS]\n"
               "       demo_driver offer --screens DIR [--timeout SECONDS]\n"
               "       demo_driver restart --pid-file FILE --screens DIR [--timeout SECONDS]\n",
               stderr);
    return 2;
  }
  std::unique_ptr<os::X11Display> x = os::X11Display::Open();
  if (!x) Fail("no X server on $DISPLAY");
  XScreen screen(std::move(x));
  std::error_code error;
  fs::create_directories(options->screens, error);

  // The kit headless on this thread, with the launcher's built-in skin in
  // English at 100 %: the same layout the launcher's windows have.
  auto loop = std::make_shared<ui::HeadlessLoop>();
  ui::HeadlessLoop::ScopedThread0 thread0(loop);
  ui::SetHostPlatform(std::make_unique<ui::HeadlessPlatform>());
  if (ui::OpenResourceZip(BuiltInSkinArchive()) != ui::ResourceError::kOk) Fail("cannot open the skin archive");
  StartupUi(L"resources/", {}, L"themes/default", L"en");

  Road road(screen, *loop, *options);
  if (options->phase == "install") {
    road.Install();
  } else if (options->phase == "update") {
    road.Update();
  } else if (options->phase == "offer") {
    road.Offer();
  } else {
    road.Restart();
  }
  ShutdownUi();
  return 0;
}
