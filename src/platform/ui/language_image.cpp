/*
 * Finds the file that a control's image slot should show and loads it. ResolveControlImagePath
 * takes the control's path, has LanguageImageCandidate build the variant's name and uses it only
 * when VariantExists finds that file; otherwise the plain path stands.
 */
#include "platform/ui/language_image.h"

#include <filesystem>

#include "platform/base/thread_check.h"
#include "platform/os/wide_text.h"
#include "platform/ui/control.h"
#include "platform/ui/image.h"
#include "platform/ui/resource_zip.h"
#include "platform/ui/ui_environment.h"

namespace ui {

namespace {

// The ranges are ASCII only, so "/" and "." are refused, as are accented letters.
bool IsPlainLanguageCode(std::wstring_view language) {
  if (language.empty()) return false;
  for (wchar_t c : language) {
    bool ok = (c >= L'a' && c <= L'z') || (c >= L'A' && c <= L'Z') || (c >= L'0' && c <= L'9') || c == L'_' ||
              c == L'-';
    if (!ok) return false;
  }
  return true;
}

bool VariantExists(const std::string& path) {
  // An open archive decides alone; the disk is not tried after it.
  if (IsResourceZipOpen()) return ResourceZipHasEntry(path);
  std::error_code ec;
  // With the error code passed, a failed lookup gives false instead of throwing.
  return std::filesystem::is_regular_file(path, ec);
}

}  // namespace

std::string LanguageImageCandidate(const std::string& path, std::wstring_view language) {
  if (!IsPlainLanguageCode(language)) return std::string();
  size_t dot = path.rfind('.');
  if (dot == std::string::npos) return std::string();
  return path.substr(0, dot) + "_" + os::WideToUtf8(language) + path.substr(dot);
}

void ResolveControlImagePath(const Control& control, ImageSlot& slot) {
  NBASE_CHECK_THREAD(0);
  std::string path = control.ResolveImagePath(slot.desc.file);
  if (!path.empty() && control.IsImageLanguageAdapted()) {
    std::string candidate = LanguageImageCandidate(path, ImageVariantLanguage());
    if (!candidate.empty() && VariantExists(candidate)) path = std::move(candidate);
  }
  slot.image = ImageCache::Get(path);
  slot.loaded = true;
}

}  // namespace ui
