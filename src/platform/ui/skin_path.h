// Paths a skin names (image files, included documents) kept inside the
// skin: the skin archive is outside input (the launcher's own update
// replaces it), so no path it writes may reach a file outside the resource
// path.
//
//   ui::SetResourcePath(L"resources/themes/default/");
//   ui::ResolveSkinPath("resources/themes/default/main/", "../public/bk_shadow.png");
//       // "resources/themes/default/public/bk_shadow.png"
//   ui::ResolveSkinPath("resources/themes/default/main/", "../../../etc/passwd");   // ""
//
// Thread rules: Runs on thread 0 (reads the resource path).
#pragma once

#include <string>
#include <string_view>

namespace ui {

// `path` ("/" or "\" separators) taken relative to `folder` (which ends in
// "/" or is empty), with "." and ".." segments resolved. "" when the result
// lies outside the resource path, and for an absolute or empty `path`.
// With an empty resource path the result must stay inside the current
// directory (or inside `folder` when that is absolute).
std::string ResolveSkinPath(std::string_view folder, std::string_view path);

}  // namespace ui
