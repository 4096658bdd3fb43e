/*
 * Joins a path named by a skin to its folder and gives "" unless the result lies under the
 * resource path. The comparison is on text, so both sides pass through Normal first.
 */
#include "platform/ui/skin_path.h"

#include <filesystem>

#include "platform/base/thread_check.h"
#include "platform/os/wide_text.h"
#include "platform/ui/global_resources.h"

namespace ui {

namespace {

std::string Normal(std::string text) {
  for (char& c : text) {
    if (c == '\\') c = '/';
  }
  if (text.empty()) return text;
  std::string n = std::filesystem::path(text).lexically_normal().generic_string();
  return n == "." ? std::string() : n;
}

// Normal leaves ".." only at the front of a relative path, so looking there is enough; "..name" is
// an ordinary name.
bool ClimbsOut(const std::string& normal) { return normal == ".." || normal.starts_with("../"); }

}  // namespace

std::string ResolveSkinPath(std::string_view folder, std::string_view path) {
  NBASE_CHECK_THREAD(0);
  // Tested alone, since an absolute path would look relative once joined to the folder.
  std::string p = Normal(std::string(path));
  if (p.empty() || p[0] == '/') return std::string();
  std::string f(folder);
  if (!f.empty() && f.back() != '/' && f.back() != '\\') f.push_back('/');
  std::string joined = Normal(f + std::string(path));
  if (joined.empty() || ClimbsOut(joined)) return std::string();

  std::string root = Normal(os::WideToUtf8(GetResourcePath()));
  if (root.empty()) {
    // No resource path: inside the folder when it is absolute, else inside
    // the current directory.
    std::string base = Normal(f);
    if (!base.empty() && base[0] == '/') {
      if (base.back() != '/') base.push_back('/');
      return joined.starts_with(base) ? joined : std::string();
    }
    return joined[0] == '/' ? std::string() : joined;
  }
  // With the "/" the root "themes/default" does not match "themes/default2/a.png".
  if (root.back() != '/') root.push_back('/');
  return joined.starts_with(root) ? joined : std::string();
}

}  // namespace ui
