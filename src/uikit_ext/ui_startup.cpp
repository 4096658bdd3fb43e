#include "uikit_ext/ui_startup.h"

#include <utility>

#include "platform/base/thread_check.h"
#include "platform/os/wide_text.h"
#include "platform/ui/control.h"
#include "platform/ui/dpi.h"
#include "platform/ui/font_registry.h"
#include "platform/ui/image.h"
#include "platform/ui/markup_reader.h"
#include "platform/ui/resource_zip.h"
#include "platform/ui/window.h"
#include "platform/ui/window_host.h"
#include "uikit_ext/common_config.h"
#include "uikit_ext/font_slots.h"
#include "uikit_ext/skin_text_file.h"
#include "uikit_ext/skin_windows.h"
#include "uikit_ext/string_table.h"
#include "uikit_ext/ui_settings.h"

namespace {

constexpr wchar_t kGlobalDocument[] = L"global.xml";

// The screen's DPI as the kit's scale percentage; the process is always
// DPI-aware here, so the scale follows the screen.
void ApplyScreenDpi() {
  const int scale = ui::MulDiv(ui::GetHostPlatform().GetScreenDpi(), 100, 96);
  if (scale > 0) ui::SetDpiScale(scale);
}

// Fonts, text colours and classes of the skin's "global.xml". A document
// that is missing or does not parse leaves the registries empty.
void ReadGlobalResources() {
  if (std::shared_ptr<const ui::MarkupDocument> doc = ui::MarkupDocument::Load(kGlobalDocument)) {
    ui::ApplyGlobalMarkup(*doc);
  }
}

// Drops what the kit read from the skin, so the next read starts afresh.
void ClearSkinResources() {
  ui::ClearFontRegistry();
  ui::ClearGlobalResources();
  ForEachSkinWindow([](ui::Window& window) {
    if (ui::Control* root = window.GetRoot()) root->ClearImageCache();
  });
  ui::ImageCache::Clear();
  // A reopened archive may hold other fragments under the same names.
  ui::MarkupCache::Clear();
}

}  // namespace

void StartupUi(const std::wstring& resourceRoot, ui::CreateControlCallback callback, const std::wstring& theme,
               const std::wstring& language) {
  NBASE_CHECK_THREAD(0);
  SetResourceRoot(resourceRoot);
  ui::SetResourcePath(WithTrailingSeparator(resourceRoot + theme));
  ui::SetGlobalCreateControlCallback(std::move(callback));
  ApplyScreenDpi();
  ProbeFontSlots();
  ui::SetFontFaceResolver(
      [](std::wstring_view face, bool bold, bool italic) { return ResolveFontAlias(face, bold, italic); });
  ui::SetTextLookup([](std::wstring_view id) { return StringTable::Instance().GetText(id); });
  ReadGlobalResources();
  SetCurrentLanguage(language);
  LoadLanguageAndOverrides();
}

void ReloadSkinAndLanguage(const std::wstring& resourceFolder, const std::function<void()>& callback) {
  NBASE_CHECK_THREAD(0);
  ClearSkinResources();
  if (!resourceFolder.empty()) ui::SetResourcePath(WithTrailingSeparator(resourceFolder));
  ReadGlobalResources();
  LoadLanguageAndOverrides();
  if (callback) callback();
  ForEachSkinWindow([](ui::Window& window) { window.InvalidateAll(); });
}

bool LoadLanguageAndOverrides() {
  NBASE_CHECK_THREAD(0);
  const std::wstring path = LanguageFilePath(CurrentLanguage());
  if (path.empty()) return false;
  TextMap language;
  if (ui::IsResourceZipOpen()) {
    const std::string entry = os::WideToUtf8(path);
    if (!ui::ResourceZipHasEntry(entry)) return false;
    std::string bytes;
    // An entry that cannot be unpacked or is too large gives an empty table,
    // as a file on disk that cannot be read does.
    if (ui::ReadResource(entry, kMaxLanguageFileBytes, &bytes) == ui::ResourceError::kOk) {
      ParseLanguageFileBytes(bytes, &language);
    }
  } else {
    ReadLanguageFileFromDisk(path, &language);
  }
  // The overrides are the channel's, the same in every language.
  ChannelConfig channel;
  ReadCommonConfig(ReadSkinTextFile, "en", &channel);
  StringTable::Instance().Replace(std::move(language), std::move(channel.overrides));
  return true;
}

void ShutdownUi() {
  NBASE_CHECK_THREAD(0);
  ClearSkinResources();
  ui::CloseResourceZip();
}
