// Language variants of a control's images (`bkimageadaptlanguage`): a
// control with the flag draws "img_logo_en.png" for "img_logo.png" when the
// skin has that file, in the language of image variants
// (ui::ImageVariantLanguage).
//
//   ui::LanguageImageCandidate("skin/main/img_logo.png", L"en");   // "skin/main/img_logo_en.png"
//   ui::ResolveControlImagePath(control, slot);   // slot.image loaded, variant or plain
//
// Thread rules: Runs on thread 0.
#pragma once

#include <string>
#include <string_view>

namespace ui {

class Control;
struct ImageSlot;

// `path` with "_" + language put before its last "."; "" when the path
// has no "." or the language is empty or holds anything but letters,
// digits, "_" and "-" (a language code never names another folder).
std::string LanguageImageCandidate(const std::string& path, std::wstring_view language);

// Resolves the file of `slot` for `control` and loads it through the image
// cache into the slot (marking it loaded; the image stays null when the
// file is missing, outside the skin or not an image). The path is taken
// relative to the control's skin folder; with the control's adapt-language
// flag set, the language variant is taken instead when it exists: as an
// entry of the skin archive when one is open, else as a file on disk.
void ResolveControlImagePath(const Control& control, ImageSlot& slot);

}  // namespace ui
