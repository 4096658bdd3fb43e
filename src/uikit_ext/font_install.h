// The font installation of a normal start: the five fonts put in place in
// the user's font folder from the program's resources (core/fonts.h), the
// fonts staged by the launcher's update taken over, the fonts made usable
// in the running launcher under the family names the skins ask for, then
// the UI kit's font aliases pointed at the Chinese faces and text
// anti-aliasing set from the command line.
//
//   InstallFontHooks();          // process entry, before any thread starts
//   // LauncherContext::Init on thread 0 then runs InstallFonts():
//   ResolveFontAlias(L"system", true, false);   // L"思源黑体 CN Bold" once the UI probed it
//
// The faces answer to the families "Loma", "Loma Bold", "思源黑体 CN
// Regular", "思源黑体 CN Bold" and "Noto Sans S Chinese" (a fontconfig
// configuration written beside them, kFontAliasConfigName), so a label that
// asks for one of them is drawn with that face, not a substitute.
//
// Thread rules: Runs on thread 0, before the UI starts (InstallFonts) and on a
// language switch (SetButtonFontSlots).
#pragma once

#include <string>

inline constexpr char kFontAliasConfigName[] = "varnholt-launcher-fonts.conf";

// InstallFontFiles with the program's resources; when it returns 1:
// ApplyFontUpdate, the "system" trio of FontSlots := (family 2, family 3,
// family 2), SetButtonFontSlots, and TextAntialiasEnabled from the
// command line's anti-alias word. The font files present are made usable in
// the running launcher in either case. Returns InstallFontFiles' result; on
// 0 the slots and anti-aliasing stay as they were.
int InstallFonts();
int InstallFonts(const std::string& programFolder, const std::string& fontFolder);

// The "button" trio of FontSlots := (family 2, family 3, family 2).
void SetButtonFontSlots();

// Whether the kit draws text anti-aliased; off until InstallFonts sets it.
bool TextAntialiasEnabled();

// The anti-alias word's answer: on without a word, or for exactly
// "text_anti_alias" or "taa"; off for any other word. Pure.
bool AntiAliasFromWord(bool given, const std::wstring& word);

// Points the core's font hooks (installFonts, setButtonFontSlots,
// removeFonts) at this code. Call before the launcher's threads start.
void InstallFontHooks();
