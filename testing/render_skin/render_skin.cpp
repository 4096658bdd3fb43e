// render_skin ARCHIVE_OR_FOLDER DOCUMENT OUT.png [--dpi 100|125|150]
//
// Paints one skin document headless into a PNG. ARCHIVE_OR_FOLDER is a skin
// archive (entries under "resources/themes/default/") or a folder: the skin
// folder itself (holding "global.xml"), or a folder holding
// "themes/default/" or "resources/themes/default/". DOCUMENT is a path inside
// the skin folder ("main/skin.xml"). "global.xml" is read first when it
// exists. A window document gets its own size; a fragment is built into an
// 800 x 600 box. Elements the kit does not make (the web view) become plain
// placeholders. Controls are filtered and images chosen for the launcher's
// channel "VN" and image language "en", text anti-aliased. Exit status: 0 written, 1 failed,
// 2 usage.
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>

#include "platform/os/wide_text.h"
#include "platform/ui/box.h"
#include "platform/ui/dpi.h"
#include "platform/ui/global_resources.h"
#include "platform/ui/host/headless_host.h"
#include "platform/ui/host/headless_loop.h"
#include "platform/ui/markup_reader.h"
#include "platform/ui/resource_zip.h"
#include "platform/ui/ui_environment.h"
#include "platform/ui/window.h"

namespace {

constexpr char kSkinPrefix[] = "resources/themes/default/";
constexpr int kFragmentWidth = 800;
constexpr int kFragmentHeight = 600;

int Usage() {
  std::fprintf(stderr, "usage: render_skin ARCHIVE_OR_FOLDER DOCUMENT OUT.png [--dpi 100|125|150]\n");
  return 2;
}

// The skin folder (ending in "/") for a folder argument.
std::string SkinFolderOf(const std::filesystem::path& folder) {
  for (const char* inner : {"", "themes/default", "resources/themes/default"}) {
    std::filesystem::path p = folder / inner;
    if (std::filesystem::exists(p / "global.xml")) return std::filesystem::absolute(p).lexically_normal().string() + "/";
  }
  return std::filesystem::absolute(folder).lexically_normal().string() + "/";
}

// Makes a placeholder for every element the kit does not know, so the
// layout keeps its shape.
std::unique_ptr<ui::Control> Placeholder(std::wstring_view /*elementName*/) {
  return std::make_unique<ui::Control>();
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 4 && argc != 6) return Usage();
  int dpi = 100;
  if (argc == 6) {
    if (std::strcmp(argv[4], "--dpi") != 0) return Usage();
    std::string v = argv[5];
    if (v != "100" && v != "125" && v != "150") return Usage();
    dpi = std::stoi(v);
  }
  const std::string source = argv[1];
  const std::wstring document = os::Utf8ToWide(argv[2]);
  const std::string out = argv[3];

  auto loop = std::make_shared<ui::HeadlessLoop>();
  ui::HeadlessLoop::ScopedThread0 thread0(loop);
  ui::SetHostPlatform(std::make_unique<ui::HeadlessPlatform>(ui::Rect{0, 0, 1920, 1040}, ui::MulDiv(96, dpi, 100)));
  ui::SetDpiScale(dpi);
  // The launcher's channel and image language, so `channel` and
  // `bkimageadaptlanguage` show what the launcher shows.
  ui::SetCurrentChannel(L"VN");
  ui::SetImageLanguage(L"en");
  // Text anti-aliased, as the launcher draws it once its fonts are installed.
  ui::SetTextAntialias(true);

  std::error_code ec;
  if (std::filesystem::is_directory(source, ec)) {
    ui::SetResourcePath(os::Utf8ToWide(SkinFolderOf(source)));
  } else {
    ui::ResourceError e = ui::OpenResourceZip(source);
    if (e != ui::ResourceError::kOk) {
      std::fprintf(stderr, "render_skin: cannot open %s: %s\n", source.c_str(), ui::ResourceErrorText(e));
      return 1;
    }
    ui::SetResourcePath(os::Utf8ToWide(kSkinPrefix));
  }

  if (std::shared_ptr<const ui::MarkupDocument> global = ui::MarkupDocument::Load(L"global.xml")) {
    ui::BuildFromMarkup(*global, {}, nullptr, nullptr, nullptr);
  }

  ui::ResourceError error = ui::ResourceError::kOk;
  std::shared_ptr<const ui::MarkupDocument> doc = ui::MarkupDocument::Load(document, &error);
  if (!doc) {
    std::fprintf(stderr, "render_skin: cannot read %s: %s\n", argv[2], ui::ResourceErrorText(error));
    return 1;
  }

  ui::Window window;
  if (!window.Create(nullptr, L"render_skin")) return 1;
  std::string folder = os::WideToUtf8(ui::GetResourcePath()) +
                       std::filesystem::path(argv[2]).parent_path().generic_string();
  if (!folder.empty() && folder.back() != '/') folder.push_back('/');
  window.SetSkinFolder(folder);

  std::unique_ptr<ui::Control> root = ui::BuildRootFromMarkup(*doc, Placeholder, &window);
  if (window.GetInitSize().cx <= 0 || window.GetInitSize().cy <= 0) {
    // A fragment: its first element's attributes and children go into a box.
    window.SetShadowAttached(false);
    auto box = std::make_unique<ui::Box>();
    box->SetWindow(&window, nullptr);
    ui::BuildFromMarkup(*doc, Placeholder, &window, nullptr, box.get());
    root = std::move(box);
    window.SetInitSize(kFragmentWidth, kFragmentHeight);
  }
  window.AttachRoot(std::move(root));
  window.ShowWindow();
  loop->RunUntilIdle();

  if (!ui::RenderToPng(window, out)) {
    std::fprintf(stderr, "render_skin: cannot write %s\n", out.c_str());
    return 1;
  }
  ui::CloseResourceZip();
  return 0;
}
