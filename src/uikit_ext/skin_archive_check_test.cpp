// Checks the skin archive built into the program as the launcher reads it:
// every document parses, and every font, colour, class, image and text id
// that a document or the channel configuration names exists in it.
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <pugixml.hpp>

#include "core/channel_config.h"
#include "core/language_table.h"
#include "platform/os/wide_text.h"
#include "platform/ui/markup_reader.h"
#include "platform/ui/markup_values.h"
#include "platform/ui/resource_zip.h"
#include "uikit_ext/skin_archive.h"
#include "uikit_ext/string_table.h"

namespace {

// The trailing slash is needed, because entry names are made by plain concatenation onto this
// prefix.
constexpr char kSkin[] = "resources/themes/default/";

bool EndsWith(const std::string& text, const std::string& end) {
  // The size test comes first: with a text shorter than `end`, the subtraction would wrap round.
  return text.size() >= end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
}

// What "global.xml" defines and the English text ids.
struct Definitions {
  // Font ids have to be unique; the test fails when an insert finds the id already here.
  std::set<std::string> fonts;
  std::set<std::string> colors;
  std::set<std::string> classes;
  std::set<std::string> textIds;
  // The window-local classes of each folder's window document
  // ("<folder>/skin.xml"), which its fragments are built with too.
  std::map<std::string, std::set<std::string>> folderClasses;
};

// Opens the built-in archive afresh for each test. CheckAttribute does the lookups, while the test
// body fills the Definitions it reads, so the order in which the body fills them decides what can
// resolve.
class SkinArchiveCheckTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ui::ResourceError error = ui::ResourceError::kOk;
    zip_ = ui::ResourceZip::OpenMemory(BuiltInSkinArchive(), &error);
    // A fatal failure in SetUp keeps the test body from running, so the helpers below can use
    // `zip_` without a null check.
    ASSERT_NE(nullptr, zip_) << ui::ResourceErrorText(error);
  }

  std::string Entry(const std::string& name) {
    std::string bytes;
    // A failed read is reported but does not stop the test, since the fatal form cannot be used in
    // a function that returns a value. The caller's own parse check then sees whatever bytes there
    // are.
    EXPECT_EQ(ui::ResourceError::kOk, zip_->ReadEntry(name, ui::kMaxResourceEntryBytes, &bytes)) << name;
    return bytes;
  }

  // `path` of an image or document named from `folder` (an entry folder
  // ending in "/"), as the kit resolves it.
  bool Exists(const std::string& folder, const std::string& path) {
    // Normalizing resolves "..": from "resources/themes/default/main/", "../public/bk_shadow.png"
    // becomes "resources/themes/default/public/bk_shadow.png".
    return zip_->HasEntry(ui::NormalizeEntryName(folder + path));
  }

  // Checks one attribute of a control element or class. `folder` is the
  // folder images are relative to.
  void CheckAttribute(const Definitions& defs, const std::string& where, const std::string& folder,
                      const std::string& name, const std::string& value) {
    SCOPED_TRACE(where + " " + name + "=\"" + value + "\"");
    if (name == "font") {
      EXPECT_TRUE(defs.fonts.count(value)) << "no font";
    } else if (EndsWith(name, "color")) {
      // A literal starting with "#" passes without a lookup. An empty value is fine to index, as a
      // string yields a null character there, and goes on to the lookup.
      EXPECT_TRUE(value[0] == '#' || defs.colors.count(value)) << "no colour";
    } else if (name == "class") {
      // The key must have the form the test stores, with the closing "/". A folder without classes
      // of its own has no entry, hence the end() test below.
      const auto local = defs.folderClasses.find(folder);
      // One value may name several classes, and each word has to resolve, either globally or in
      // this folder.
      for (const std::wstring& word : ui::SplitWords(os::Utf8ToWide(value))) {
        const std::string cls = os::WideToUtf8(word);
        const bool known = defs.classes.count(cls) || (local != defs.folderClasses.end() && local->second.count(cls));
        EXPECT_TRUE(known) << "no class " << cls;
      }
    } else if (EndsWith(name, "image")) {
      const std::string file = os::WideToUtf8(ui::ParseImageDescriptor(os::Utf8ToWide(value)).file);
      // With an empty file name the next check would only look up the folder itself, so this case
      // gets its own failure.
      EXPECT_FALSE(file.empty());
      EXPECT_TRUE(Exists(folder, file)) << "no image " << folder + file;
    } else if (name == "textid" || name == "tooltiptextid") {
      EXPECT_TRUE(defs.textIds.count(value)) << "no text";
    } else if (name == "dropbox") {
      // A "dropbox" value packs a whole attribute list into one string. Each pair goes through
      // this same method, so a font or image named inside it is checked like a plain attribute,
      // against the same folder.
      for (const auto& [n, v] : ui::ParseAttributeList(os::Utf8ToWide(value))) {
        CheckAttribute(defs, where, folder, os::WideToUtf8(n), os::WideToUtf8(v));
      }
    }
  }

  std::unique_ptr<ui::ResourceZip> zip_;
};

// Works in passes: first the global definitions and text ids, then the global classes, then the
// window-local classes, and last every document. Each pass relies on the sets filled before it.
TEST_F(SkinArchiveCheckTest, EveryReferenceResolves) {
  Definitions defs;
  const std::shared_ptr<const ui::MarkupDocument> global =
      ui::MarkupDocument::Parse(Entry(std::string(kSkin) + "global.xml"));
  ASSERT_NE(nullptr, global);
  ASSERT_EQ(L"Global", global->RootName());
  // Elements are counted apart from the sets, because a repeated colour or class name would vanish
  // in a set but still raises its count.
  size_t fontElements = 0, colorElements = 0, classElements = 0;
  std::vector<pugi::xml_node> classNodes;
  for (const pugi::xml_node& node : global->document().document_element().children()) {
    const std::string element = node.name();
    if (element == "Font") {
      ++fontElements;
      // `second` is false when the id was already present, which makes a duplicate font id a
      // failure.
      EXPECT_TRUE(defs.fonts.insert(node.attribute("id").value()).second) << node.attribute("id").value();
    } else if (element == "TextColor") {
      ++colorElements;
      defs.colors.insert(node.attribute("name").value());
      EXPECT_TRUE(ui::ParseHexColor(os::Utf8ToWide(node.attribute("value").value()))) << node.attribute("name").value();
    } else if (element == "Class") {
      ++classElements;
      defs.classes.insert(node.attribute("name").value());
      // Attributes are checked after this loop, since a class may name a font or colour defined
      // further down. The stored nodes are only handles into `global`, which must outlive them.
      classNodes.push_back(node);
    }
  }
  // These three counts are exact, so adding or removing such an element in "global.xml" means
  // changing them too.
  EXPECT_EQ(76u, fontElements);
  EXPECT_EQ(79u, colorElements);
  EXPECT_EQ(16u, classElements);
  StringTable english;
  // The table only shows that the file loads; the ids to collect come from the parsed map below.
  ASSERT_TRUE(english.LoadFromMemory(Entry("resources/lang/en.ini")));
  TextMap englishMap;
  ParseLanguageFileBytes(Entry("resources/lang/en.ini"), &englishMap);
  for (const auto& [id, text] : englishMap) defs.textIds.insert(os::WideToUtf8(id));
  ASSERT_EQ(114u, defs.textIds.size());

  // The classes are applied in the windows' folders, one below the skin's.
  const std::string windowFolder = std::string(kSkin) + "main/";
  for (const pugi::xml_node& node : classNodes) {
    for (const pugi::xml_attribute& a : node.attributes()) {
      // This attribute names the class itself and refers to nothing.
      if (std::string(a.name()) == "name") continue;
      // No window-local classes are collected yet, so a class named by a global class has to be
      // global as well.
      CheckAttribute(defs, std::string("class ") + node.attribute("name").value(), windowFolder, a.name(),
                     a.value());
    }
  }

  // The window documents' own classes.
  for (const std::string& name : zip_->EntryNames()) {
    if (!EndsWith(name, "/skin.xml")) continue;
    const std::shared_ptr<const ui::MarkupDocument> doc = ui::MarkupDocument::Parse(Entry(name));
    // Skipped without a failure here, because the loop over all documents below fails on the same
    // entry.
    if (doc == nullptr) continue;
    // Keeps the slash: "a/b/skin.xml" gives "a/b/", the form CheckAttribute looks up.
    const std::string folder = name.substr(0, name.rfind('/') + 1);
    for (const pugi::xml_node& node : doc->document().document_element().children("Class")) {
      defs.folderClasses[folder].insert(node.attribute("name").value());
    }
  }

  // Every other document of the skin, with its images relative to its folder.
  size_t documents = 0;
  // A second walk over the names is needed because a fragment may be listed before the "skin.xml"
  // whose classes it uses.
  for (const std::string& name : zip_->EntryNames()) {
    if (!EndsWith(name, ".xml") || name == std::string(kSkin) + "global.xml") continue;
    ++documents;
    const std::shared_ptr<const ui::MarkupDocument> doc = ui::MarkupDocument::Parse(Entry(name));
    ASSERT_NE(nullptr, doc) << name;
    EXPECT_EQ(L"Window", doc->RootName()) << name;
    const std::string folder = name.substr(0, name.rfind('/') + 1);
    // Selects the elements at every depth, the root included.
    for (const pugi::xpath_node& x : doc->document().select_nodes("//*")) {
      for (const pugi::xml_attribute& a : x.node().attributes()) {
        CheckAttribute(defs, name + " <" + x.node().name() + ">", folder, a.name(), a.value());
      }
    }
  }
  // The number of documents goes into the test report and is not compared with anything.
  RecordProperty("documents", static_cast<int>(documents));

  // The link buttons' images of both channel files, in every language.
  for (const char* file : {"common_config_CHANNEL_VN.json", "common_config.json"}) {
    // The configuration is parsed once per language, so links that differ between languages are
    // all covered.
    for (const char* code : LanguageCodes) {
      ChannelConfig config;
      ASSERT_TRUE(ParseCommonConfig(Entry(std::string(kSkin) + file), code, &config)) << file;
      for (const JumpLink& link : config.jumpLinks) {
        EXPECT_TRUE(Exists(windowFolder, link.normalImage)) << file << " " << link.normalImage;
        EXPECT_TRUE(Exists(windowFolder, link.hotImage)) << file << " " << link.hotImage;
      }
    }
  }
  // The kit's default window shadow.
  EXPECT_TRUE(Exists(windowFolder, "../public/bk_shadow.png"));
}

TEST_F(SkinArchiveCheckTest, EveryLanguageFileIsThereWithTheEnglishIds) {
  TextMap english;
  ASSERT_TRUE(ParseLanguageFileBytes(Entry("resources/lang/en.ini"), &english));
  for (const char* code : LanguageCodes) {
    SCOPED_TRACE(code);
    TextMap language;
    ASSERT_TRUE(ParseLanguageFileBytes(Entry(std::string("resources/lang/") + code + ".ini"), &language));
    std::set<std::wstring> ids, englishIds;
    for (const auto& [id, text] : language) ids.insert(id);
    for (const auto& [id, text] : english) englishIds.insert(id);
    // Sets are compared, so the order of the lines plays no part; an id that is lacking and one
    // that is extra both fail.
    EXPECT_EQ(englishIds, ids);
  }
}

}  // namespace
