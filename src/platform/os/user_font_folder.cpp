/*
 * Chooses the first of two environment values that starts with a slash, so an unset, empty or
 * relative one is passed over.
 */
#include "platform/os/user_font_folder.h"

#include <cstdlib>

namespace os {

std::string UserFontFolderFor(const char* xdgDataHome, const char* home) {
  if (xdgDataHome != nullptr && xdgDataHome[0] == '/') return std::string(xdgDataHome) + "/fonts";
  if (home != nullptr && home[0] == '/') return std::string(home) + "/.local/share/fonts";
  return "";
}

std::string UserFontFolder() { return UserFontFolderFor(std::getenv("XDG_DATA_HOME"), std::getenv("HOME")); }

}  // namespace os
