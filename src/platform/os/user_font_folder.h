// The user's font folder: the stand-in of the system's font folder for the
// fonts the launcher installs. Fontconfig reads it for every program of the
// user (Debian's configuration names it), so fonts there are the user's
// own installed fonts.
//
//   std::string folder = os::UserFontFolder();   // "/home/ann/.local/share/fonts"
//
// Thread rules: reads the environment; call while no other thread changes it.
#pragma once

#include <string>

namespace os {

// $XDG_DATA_HOME/fonts when XDG_DATA_HOME is an absolute path, else
// $HOME/.local/share/fonts when HOME is one; "" when neither is.
std::string UserFontFolder();

// The same from the two values (null: unset). Pure.
std::string UserFontFolderFor(const char* xdgDataHome, const char* home);

}  // namespace os
