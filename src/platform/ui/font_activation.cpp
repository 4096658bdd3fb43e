/*
 * Writes fontconfig rules that give faces further family names, and loads rules and font files
 * into the running program. The caller saves the text from BuildFontAliasConfig to a file and
 * passes its path to ActivateFonts, which applies rules, then files, then notifies Pango.
 */
#include "platform/ui/font_activation.h"

#include <fontconfig/fontconfig.h>
#include <pango/pangocairo.h>
#include <pango/pangofc-fontmap.h>

#include "platform/base/thread_check.h"
#include "platform/ui/font_registry.h"

namespace ui {
namespace {

// Keeps a path or family name with an ampersand or angle bracket from being read as markup.
std::string XmlText(const std::string& text) {
  std::string out;
  for (char c : text) {
    switch (c) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '"': out += "&quot;"; break;
      case '\'': out += "&apos;"; break;
      default: out += c;
    }
  }
  return out;
}

}  // namespace

std::string BuildFontAliasConfig(const std::vector<FontAlias>& aliases) {
  std::string xml =
      "<?xml version=\"1.0\"?>\n"
      "<!DOCTYPE fontconfig SYSTEM \"urn:fontconfig:fonts.dtd\">\n"
      "<fontconfig>\n";
  for (const FontAlias& a : aliases) {
    xml += "  <match target=\"scan\">\n";
    xml += "    <test name=\"file\"><string>" + XmlText(a.file) + "</string></test>\n";
    xml += "    <test name=\"family\"><string>" + XmlText(a.faceFamily) + "</string></test>\n";
    xml += "    <edit name=\"family\" mode=\"prepend_first\"><string>" + XmlText(a.alias) + "</string></edit>\n";
    // Fontconfig pairs family names with languages by position, so the new first name needs a
    // first language too.
    xml += "    <edit name=\"familylang\" mode=\"prepend_first\"><string>en</string></edit>\n";
    xml += "  </match>\n";
  }
  xml += "</fontconfig>\n";
  return xml;
}

bool ActivateFonts(const std::string& configPath, const std::vector<std::string>& files) {
  NBASE_CHECK_THREAD(0);
  FcConfig* config = FcConfigGetCurrent();
  if (config == nullptr) return false;
  bool ok = true;
  // The rules first: they act when the files are read.
  if (!configPath.empty()) {
    ok = FcConfigParseAndLoad(config, reinterpret_cast<const FcChar8*>(configPath.c_str()), FcTrue) == FcTrue;
  }
  for (const std::string& file : files) {
    // The call stands before "&& ok" so that an earlier failure does not skip the remaining files.
    ok = FcConfigAppFontAddFile(config, reinterpret_cast<const FcChar8*>(file.c_str())) == FcTrue && ok;
  }
  // A rescan builds a new configuration without the program's fonts.
  FcConfigSetRescanInterval(config, 0);
  PangoFontMap* map = pango_cairo_font_map_get_default();
  // The cast is valid only for a fontconfig-based map; the default map may use another backend.
  if (PANGO_IS_FC_FONT_MAP(map)) pango_fc_font_map_config_changed(PANGO_FC_FONT_MAP(map));
  ForgetFontFamilies();
  return ok;
}

}  // namespace ui
