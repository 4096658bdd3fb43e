// Paints the UI kit headless and prints how long it takes.
//   ui_bench SKIN_FOLDER [CASE ...]
// SKIN_FOLDER holds "global.xml" and the documents the cases paint
// (testing/render_skin/effect_texts). Without CASE every case runs. Each
// case is run a few times unmeasured, then RUNS times; the median, the
// fastest and the slowest run are printed in milliseconds:
//   frame              one full 1340x750 frame of "effects/skin.xml" (every
//                      label an effect text or a plain one), painted and
//                      copied out as a host does; the effect texts repainted
//                      from their kept pixels
//   frame_cold         the same frame with every effect text drawn afresh
//                      (its first paint, after a change of text or skin)
//   label_effect       one label with a gradient fill, a gradient outline and
//                      a shadow, repainted
//   label_effect_cold  the same label drawn afresh
//   label_plain        the same label without effects
//   label_spaced_cold  the effect label with its characters spaced apart,
//                      drawn afresh
//
// A new case: add a row to Cases() with a name, a run count and a function
// that builds what it paints and returns the step to time.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <cairo.h>

#include "platform/os/wide_text.h"
#include "platform/ui/control.h"
#include "platform/ui/global_resources.h"
#include "platform/ui/host/headless_host.h"
#include "platform/ui/host/headless_loop.h"
#include "platform/ui/markup_reader.h"
#include "platform/ui/render_context.h"
#include "platform/ui/ui_environment.h"
#include "platform/ui/window.h"

namespace {

using Step = std::function<void()>;

struct Case {
  const char* name;
  int runs;
  // Builds what the case paints (kept alive by the step) and returns the
  // step to time; null when it cannot be built.
  std::function<Step()> prepare;
};

// A headless window built from a document of the skin folder, shown and
// laid out.
std::shared_ptr<ui::Window> WindowOf(const std::wstring& document) {
  std::shared_ptr<const ui::MarkupDocument> doc = ui::MarkupDocument::Load(document);
  if (!doc) return nullptr;
  auto window = std::make_shared<ui::Window>();
  if (!window->Create(nullptr, L"ui_bench")) return nullptr;
  window->SetSkinFolder(os::WideToUtf8(ui::GetResourcePath()));
  window->AttachRoot(ui::BuildRootFromMarkup(*doc, {}, window.get()));
  window->ShowWindow();
  window->ArrangeIfNeeded();
  return window;
}

// A window of one label with the attributes given.
std::shared_ptr<ui::Window> LabelWindow(const std::string& attributes) {
  std::string markup = "<Window shadowattached=\"false\" size=\"640,60\"><Box bkcolor=\"dark_blue\">"
                       "<Label name=\"label\" font=\"bold_28\" text=\"PRE-DOWNLOAD READY\" normaltextcolor=\"white\" "
                       "align=\"center vcenter\" " + attributes + "/></Box></Window>";
  std::shared_ptr<const ui::MarkupDocument> doc = ui::MarkupDocument::Parse(markup);
  auto window = std::make_shared<ui::Window>();
  if (!doc || !window->Create(nullptr, L"ui_bench")) return nullptr;
  window->AttachRoot(ui::BuildRootFromMarkup(*doc, {}, window.get()));
  window->ShowWindow();
  window->ArrangeIfNeeded();
  return window;
}

// The step that paints the window's whole client area and copies it into
// a surface of its own, as a host's draw does; `cold`: every kept drawing
// (the effect texts' pixels) dropped first.
Step FrameStep(std::shared_ptr<ui::Window> window, bool cold) {
  if (!window) return nullptr;
  ui::Rect client = window->GetClientRect();
  auto target = std::shared_ptr<cairo_surface_t>(
      cairo_image_surface_create(CAIRO_FORMAT_ARGB32, client.width(), client.height()), cairo_surface_destroy);
  return [window, target, client, cold] {
    if (cold) window->GetRoot()->ClearImageCache();
    cairo_t* cr = cairo_create(target.get());
    window->Paint(cr, client);
    cairo_destroy(cr);
    cairo_surface_flush(target.get());
  };
}

// The step that paints one label of the window (and nothing else).
Step LabelStep(std::shared_ptr<ui::Window> window, bool cold) {
  ui::Control* label = window ? window->FindControl(L"label") : nullptr;
  if (!label) return nullptr;
  ui::Rect rc = label->GetPos();
  auto target = std::shared_ptr<cairo_surface_t>(
      cairo_image_surface_create(CAIRO_FORMAT_ARGB32, rc.right, rc.bottom), cairo_surface_destroy);
  return [window, label, target, rc, cold] {
    if (cold) label->ClearImageCache();
    cairo_t* cr = cairo_create(target.get());
    ui::RenderContext ctx(cr);
    label->Paint(ctx, rc);
    cairo_destroy(cr);
    cairo_surface_flush(target.get());
  };
}

constexpr char kEffects[] =
    "gradient_text=\"yellow,red,1,1,horizontal\" gradient_outline=\"black,brown,3\" text_shadow=\"shadow,2,2\"";
constexpr char kSpacedEffects[] =
    "gradient_text=\"yellow,red,1,1,horizontal,4\" gradient_outline=\"black,brown,3\" text_shadow=\"shadow,2,2\"";

std::vector<Case> Cases() {
  return {
      {"frame", 50, [] { return FrameStep(WindowOf(L"effects/skin.xml"), false); }},
      {"frame_cold", 50, [] { return FrameStep(WindowOf(L"effects/skin.xml"), true); }},
      {"label_effect", 200, [] { return LabelStep(LabelWindow(kEffects), false); }},
      {"label_effect_cold", 200, [] { return LabelStep(LabelWindow(kEffects), true); }},
      {"label_plain", 200, [] { return LabelStep(LabelWindow(""), false); }},
      {"label_spaced_cold", 200, [] { return LabelStep(LabelWindow(kSpacedEffects), true); }},
  };
}

double Milliseconds(const Step& step) {
  auto start = std::chrono::steady_clock::now();
  step();
  return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: ui_bench SKIN_FOLDER [CASE ...]\n");
    return 2;
  }
  auto loop = std::make_shared<ui::HeadlessLoop>();
  ui::HeadlessLoop::ScopedThread0 thread0(loop);
  ui::SetHostPlatform(std::make_unique<ui::HeadlessPlatform>());
  std::string folder = argv[1];
  if (folder.back() != '/') folder.push_back('/');
  ui::SetResourcePath(os::Utf8ToWide(folder));
  ui::SetCurrentChannel(L"VN");
  ui::SetTextAntialias(true);
  std::shared_ptr<const ui::MarkupDocument> global = ui::MarkupDocument::Load(L"global.xml");
  if (!global) {
    std::fprintf(stderr, "ui_bench: no global.xml in %s\n", folder.c_str());
    return 1;
  }
  ui::BuildFromMarkup(*global, {}, nullptr, nullptr, nullptr);

  int failed = 0;
  for (const Case& c : Cases()) {
    bool wanted = argc == 2;
    for (int i = 2; i < argc; ++i) wanted = wanted || std::strcmp(argv[i], c.name) == 0;
    if (!wanted) continue;
    Step step = c.prepare();
    if (!step) {
      std::fprintf(stderr, "ui_bench: %s: cannot build what it paints\n", c.name);
      ++failed;
      continue;
    }
    for (int i = 0; i < 3; ++i) step();
    std::vector<double> ms;
    for (int i = 0; i < c.runs; ++i) ms.push_back(Milliseconds(step));
    std::sort(ms.begin(), ms.end());
    std::printf("%-18s median %7.3f ms  (fastest %.3f, slowest %.3f, %d runs)\n", c.name, ms[ms.size() / 2],
                ms.front(), ms.back(), c.runs);
  }
  return failed == 0 ? 0 : 1;
}
