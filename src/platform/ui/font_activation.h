// Fonts installed while the program runs, made usable at once: fontconfig
// takes the files as fonts of the running program (FcConfigAppFontAddFile)
// together with a configuration that gives installed faces further family
// names, and Pango's font map is told the fonts changed, so the next text
// laid out finds them.
//
//   std::vector<ui::FontAlias> aliases = {{"/home/ann/.local/share/fonts/NotoSansHans-Regular.ttf",
//                                          "Noto Sans CJK SC", "Noto Sans S Chinese"}};
//   WriteFile(conf, ui::BuildFontAliasConfig(aliases));
//   ui::ActivateFonts(conf, {aliases[0].file});
//   // a Pango font description of family "Noto Sans S Chinese" now resolves
//   // to that file, and IsFontFamilyAvailable("Noto Sans S Chinese") holds.
//
// An alias is bound to one file and one family in it: a face of another
// file with the same family name never gets the alias. Automatic rescans
// of the font folders are turned off for the running program, so the fonts
// added stay until it ends.
//
// Thread rules: Runs on thread 0, the thread whose Pango font map draws the kit's
// texts.
#pragma once

#include <string>
#include <vector>

namespace ui {

struct FontAlias {
  std::string file;         // absolute path of the font file
  std::string faceFamily;  // the family name the face has in the file
  std::string alias;        // the further family name it is to answer to
};

// A fontconfig configuration document that gives each face its alias as
// its first family name when the face is read from its file. Pure.
std::string BuildFontAliasConfig(const std::vector<FontAlias>& aliases);

// Loads the configuration `configPath` (when not empty) into the program's
// fontconfig configuration, adds `files` as fonts of the program and tells
// Pango. True when the configuration and every file were taken.
bool ActivateFonts(const std::string& configPath, const std::vector<std::string>& files);

}  // namespace ui
