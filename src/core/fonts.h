// The launcher's five fonts and their files: the table of the fonts, their
// installation into the font folder from the program's resources, the
// take-over of fonts staged by the launcher's own update, and their removal
// before such an update puts new ones in place.
//
//   if (InstallFontFiles(FontFolder(), [](int id) { return os::FindEmbeddedResource("FONTS", id); }) == 1) ...
//   ApplyFontUpdate();        // normal start and the replace mode
//   RemoveFonts();            // exit with staged fonts
//
// The system's font folder and fonts key are served by the user's font
// folder (os::UserFontFolder) and the registry stand-in's fonts key, whose
// values name the font files. The launcher records each font file it puts
// into the font folder, with the MD5 of what it wrote, under its own key;
// RemoveFonts deletes only files so recorded and still holding those bytes,
// so a font the user installed under the same name stays.
//
// A font file is written to a temporary file and renamed into place: a
// write cut short (a full disk, a killed process) never leaves a file under
// a font's name.
//
// Thread rules: no shared state; the launcher calls these on thread 0
// before thread 1 starts or after it stopped, and the replace mode in its
// own process.
#pragma once

#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

inline constexpr int kFontCount = 5;
// Parallel tables, in installation order. The regular Source Han Sans face
// is resource 143, the bold one 142.
inline constexpr int FontResourceIds[kFontCount] = {138, 139, 143, 142, 144};
inline constexpr const char* FontFileNames[kFontCount] = {
    "LomaN.ttf", "LomaB.ttf", "SourceHanSansCNRegular.ttf", "SourceHanSansCNBold.ttf", "NotoSansHans-Regular.ttf"};
inline constexpr const wchar_t* FontRegistryNames[kFontCount] = {
    L"Loma (TrueType)", L"Loma Bold (TrueType)", L"思源黑体 CN Regular (TrueType)", L"思源黑体 CN Bold (TrueType)",
    L"Noto Sans S Chinese (TrueType)"};
inline constexpr const wchar_t* FontFamilyNames[kFontCount] = {
    L"Loma", L"Loma Bold", L"思源黑体 CN Regular", L"思源黑体 CN Bold", L"Noto Sans S Chinese"};

inline constexpr char kFontResourceType[] = "FONTS";
inline constexpr wchar_t kFontsKey[] = L"SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion\\Fonts";
// Value name: a font's file name; text: the MD5 of the file the launcher
// wrote.
inline constexpr wchar_t kInstalledFontsKey[] = L"SOFTWARE\\Varnholt\\Launcher\\InstalledFonts";

// The row of a font's file name (exact), or -1 for any other name.
int FontIndexOf(std::string_view fileName);

// The font folder: the user's font folder.
std::string FontFolder();

// A font's bytes by resource id; empty when the program has no such
// resource.
using FontResourceFinder = std::function<std::span<const uint8_t>(int resourceId)>;

// For each row in order: a font file that opens for reading is left as it
// is; a missing one is written from the row's resource. Then the fonts key
// is made to hold the row's file name under its registry name. Returns 1
// when all five are in place and registered, 0 at the first row that fails
// (no resource, no write, no registry value); the rows before it stay.
int InstallFontFiles(const std::string& fontFolder, const FontResourceFinder& findResource);

// What the take-over of staged fonts did.
struct FontUpdateResult {
  bool listRead = false;
  int taken = 0;                     // copied into the font folder and beside the program
  std::vector<std::string> failed;   // could not be put in place; kept for a later start
  std::vector<std::string> refused;  // not the file name of one of the five fonts
};

// Takes over the fonts listed in `programFolder`/update/font_update.txt:
// each listed name that is the file name of one of the five is copied from
// the update folder into the font folder (replacing, recorded as the
// launcher's), then beside the program; once both copies are made the
// staged file is deleted. The list is deleted when every name was taken
// over, and otherwise rewritten with the names failed and refused (a name
// whose staged file is gone is dropped). Nothing
// happens when the list cannot be read or is no array of strings.
FontUpdateResult ApplyFontUpdate(const std::string& programFolder, const std::string& fontFolder);
// ApplyFontUpdate for the program folder and the font folder.
void ApplyFontUpdate();

// Deletes the five registry values, then each font file that the launcher
// recorded as its own and that still holds the bytes it wrote (and the
// record with it); any other file stays. Reports nothing.
void RemoveFonts(const std::string& fontFolder);
// RemoveFonts for the font folder.
void RemoveFonts();

// Writes `bytes` as the file `name` in `folder` (made when missing): into a
// file without a name first, which gets one only once all of it is on disk,
// then renamed over the old file. True when the new file is in place.
bool WriteFontFile(const std::string& folder, const std::string& name, std::span<const uint8_t> bytes);
