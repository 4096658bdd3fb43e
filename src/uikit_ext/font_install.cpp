/*
 * Puts the program's fonts into the font folder, makes them usable in the running process and
 * points the kit's aliases at them. InstallFonts keeps that order: activation looks at the folder
 * only after the staged update has had its turn. The font slots and the anti-aliasing setting
 * change only when the file installation reports 1. InstallFontHooks lets the core reach the same
 * functions without calling them by name.
 */
#include "uikit_ext/font_install.h"

#include <sys/stat.h>

#include <vector>

#include "core/command_line.h"
#include "core/engine_hooks.h"
#include "core/fonts.h"
#include "platform/base/thread_check.h"
#include "platform/os/embedded_resource.h"
#include "platform/os/wide_text.h"
#include "platform/ui/font_activation.h"
#include "platform/ui/global_resources.h"
#include "uikit_ext/font_slots.h"
#include "util/file_util.h"
#include "util/paths.h"

namespace {

bool IsRegularFile(const std::string& path) {
  struct stat st;
  return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

// The family each font's face has in the file the program carries; the
// alias gives it the family of the table (the Loma faces are "Loma").
constexpr const char* kFaceFamilies[kFontCount] = {"Loma", "Loma", "Noto Sans CJK SC", "Noto Sans CJK SC",
                                                   "Noto Sans CJK SC"};

std::span<const uint8_t> FontResource(int id) { return os::FindEmbeddedResource(kFontResourceType, id); }

// Makes the fonts present in `fontFolder` usable now, under the table's
// family names. The configuration is written only when it changes.
void ActivateInstalledFonts(const std::string& fontFolder) {
  std::vector<ui::FontAlias> aliases;
  std::vector<std::string> files;
  for (int i = 0; i < kFontCount; ++i) {
    const std::string file = JoinPath(fontFolder, FontFileNames[i]);
    if (!IsRegularFile(file)) continue;
    files.push_back(file);
    const std::string family = os::WideToUtf8(FontFamilyNames[i]);
    // The name arrays share one index. The "Loma" row equals its face's own family and needs no
    // alias; "Loma Bold" differs from "Loma" and gets one.
    if (family != kFaceFamilies[i]) aliases.push_back({file, kFaceFamilies[i], family});
  }
  if (files.empty()) return;
  const std::string config = JoinPath(fontFolder, kFontAliasConfigName);
  const std::string text = ui::BuildFontAliasConfig(aliases);
  std::string old;
  // A failed read also leads to a write, which covers a folder that has no configuration yet.
  if (!(ReadWholeFile(config, &old) && old == text)) WriteWholeFile(config, text);
  ui::ActivateFonts(config, files);
}

}  // namespace

bool AntiAliasFromWord(bool given, const std::wstring& word) {
  return !given || word == L"text_anti_alias" || word == L"taa";
}

int InstallFonts() {
  NBASE_CHECK_THREAD(0);
  return InstallFonts(GetProgramDir(), FontFolder());
}

int InstallFonts(const std::string& programFolder, const std::string& fontFolder) {
  const int result = InstallFontFiles(fontFolder, &FontResource);
  if (result == 1) ApplyFontUpdate(programFolder, fontFolder);
  // Runs for results other than 1 as well, so fonts already present in the folder are still
  // activated.
  if (!fontFolder.empty()) ActivateInstalledFonts(fontFolder);
  if (result != 1) return result;
  // The third argument is the italic slot, which gets the regular face again.
  SetSystemFontSlots(FontFamilyNames[2], FontFamilyNames[3], FontFamilyNames[2]);
  SetButtonFontSlots();
  const CommandLineOptions& options = GetCommandLineOptions();
  ui::SetTextAntialias(AntiAliasFromWord(options.antiAliasWordGiven, options.antiAliasWord));
  return 1;
}

void SetButtonFontSlots() {
  NBASE_CHECK_THREAD(0);
  SetButtonFontSlots(FontFamilyNames[2], FontFamilyNames[3], FontFamilyNames[2]);
}

bool TextAntialiasEnabled() { return ui::IsTextAntialias(); }

void InstallFontHooks() {
  EngineHooks& hooks = GetEngineHooks();
  // The lambda selects the overload without arguments and drops its int result.
  hooks.installFonts = [] { InstallFonts(); };
  hooks.setButtonFontSlots = [] { SetButtonFontSlots(); };
  hooks.removeFonts = [] { RemoveFonts(); };
}
