// Skin documents come with the skin archive, which the launcher's own update
// replaces: any bytes must parse or be refused, and any document that parses
// must build (as a window document that is laid out and painted, a
// fragment and "global.xml") without crashing, within the reader's limits
// on nesting and control count.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string_view>

#include "platform/base/thread_check.h"
#include "platform/ui/box.h"
#include "platform/ui/font_registry.h"
#include "platform/ui/global_resources.h"
#include "platform/ui/host/headless_host.h"
#include "platform/ui/list_box.h"
#include "platform/ui/markup_reader.h"
#include "platform/ui/markup_values.h"
#include "platform/ui/window.h"

namespace {

size_t CountControls(ui::Control* c) {
  if (!c) return 0;
  size_t n = 1;
  if (ui::Box* box = c->AsBox()) {
    for (size_t i = 0; i < box->GetCount(); ++i) n += CountControls(box->GetItemAt(i));
  }
  return n;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // The kit runs on thread 0; the fuzzer's thread stands in for it, with no
  // loop, so a closing window finishes at once.
  static nbase::ScopedThreadRoleForTests thread0(0);
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  std::shared_ptr<const ui::MarkupDocument> doc = ui::MarkupDocument::Parse(bytes);
  if (!doc) return 0;

  // Paths the document names lead nowhere.
  ui::SetResourcePath(L"/nonexistent-skin/");

  // A window document's root, built for a headless window, laid out and
  // painted.
  {
    ui::Window window;
    window.Create(nullptr, L"fuzz");
    std::unique_ptr<ui::Control> root = ui::BuildRootFromMarkup(*doc, {}, &window);
    if (CountControls(root.get()) > ui::kMaxControlsPerBuild) __builtin_trap();
    window.SetShadowAttached(false);
    window.SetInitSize(160, 120, false);
    window.AttachRoot(std::move(root));
    ui::RenderWindow(window);
  }

  // Into a parent, and as a fragment into an existing container.
  ui::VBox parent;
  ui::BuildFromMarkup(*doc, {}, nullptr, &parent, nullptr);
  if (CountControls(&parent) > ui::kMaxControlsPerBuild + 1) __builtin_trap();
  ui::ListContainerElement item;
  ui::BuildFromMarkup(*doc, {}, nullptr, nullptr, &item);
  if (CountControls(&item) > ui::kMaxControlsPerBuild + 1) __builtin_trap();

  // As "global.xml": the registries fill and empty again for the next input.
  ui::ApplyGlobalMarkup(*doc);
  ui::ClearGlobalResources();
  ui::ClearFontRegistry();
  return 0;
}
