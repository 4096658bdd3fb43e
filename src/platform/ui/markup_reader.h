// The skin markup reader: parses skin documents (UTF-8 XML) and builds
// controls from them. Three kinds of document: "global.xml" (root `Global`:
// fonts, text colours, classes into the kit's registries), window documents
// (root `Window` with window attributes and one control element) and
// fragments (root `Window` without attributes, built into a container the
// window's code made).
//
//   auto doc = ui::MarkupDocument::Load(L"main/skin.xml");       // resource path + name
//   std::unique_ptr<ui::Control> root =
//       ui::BuildRootFromMarkup(*doc, [](std::wstring_view name) { return MakeCef(name); }, window);
//   ui::BuildFromMarkup(*ui::MarkupCache::Get(L"main/tab_page.xml"), {}, window, nullptr, page);
//
// Building: elements become controls through the kit's factory, then the
// global create-control callback, then the given one; an element no one
// makes is skipped with its subtree. Each new control joins the window,
// gets its attributes in document order (a `class` attribute applies its
// classes at that point), builds its children and is added to its parent.
// `Include` builds another document `count` times in place; `Event` and
// `BubbledEvent` attach handlers to the parent ("type", "receiver",
// "applyattribute").
//
// Outside input: documents are read with a size cap (kMaxDocumentBytes);
// an `Include` source must lie inside the resource path (ResolveSkinPath);
// `Include` nests at most kMaxIncludeDepth deep with a `count` of at most
// kMaxIncludeCount; elements nested deeper than kMaxElementDepth are
// skipped; one build makes at most kMaxControlsPerBuild controls. A
// document that cannot be read or parsed builds nothing; no markup makes
// the reader fail in any other way.
//
// Thread rules: Runs on thread 0 (the cache, the builds and the global
// markup), except a MarkupDocument's Parse, Load and RootName: a document is
// its own and is read on any thread (the resource archive is safe from any).
#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>

#include "platform/ui/global_resources.h"
#include "platform/ui/resource_zip.h"

namespace pugi {
class xml_document;
}

namespace ui {

class Box;
class Control;
class Window;

inline constexpr int kMaxIncludeDepth = 8;
inline constexpr int kMaxIncludeCount = 64;
inline constexpr int kMaxElementDepth = 200;
inline constexpr size_t kMaxControlsPerBuild = 20000;
inline constexpr size_t kMaxIncludeSourceChars = 499;

class MarkupDocument {
 public:
  // Null when the bytes are not a well-formed XML document. A leading
  // UTF-8 byte-order mark is skipped; bytes that are not UTF-8 become
  // U+FFFD where they reach a name or value.
  static std::shared_ptr<const MarkupDocument> Parse(std::string_view bytes);
  // Reads `path` (relative paths are taken inside the resource path) from
  // the archive, else the disk; null when it cannot be read or parsed, with
  // *error (when given) saying why (kReadFailed for a parse error).
  static std::shared_ptr<const MarkupDocument> Load(std::wstring_view path, ResourceError* error = nullptr);

  MarkupDocument(const MarkupDocument&) = delete;
  MarkupDocument& operator=(const MarkupDocument&) = delete;
  ~MarkupDocument();

  // The root element's name ("Global", "Window", ...).
  std::wstring RootName() const;
  const pugi::xml_document& document() const { return *doc_; }

 private:
  MarkupDocument();
  std::unique_ptr<pugi::xml_document> doc_;
};

// Parsed documents by path, for fragments built many times.
class MarkupCache {
 public:
  MarkupCache() = delete;
  static std::shared_ptr<const MarkupDocument> Get(std::wstring_view path);
  static void Clear();
};

// Builds `doc`: a `Global` root fills the registries (and builds nothing);
// a `Window` root applies its attributes to `window` when the window is
// created and reads its `Class` children; then its control elements are
// built. With `container`, the first control element's attributes go to
// the container and its children are built into it (the container is
// returned); else the elements are built into `parent` and the first
// control built is returned. Without parent and container only the first
// control survives: use BuildRootFromMarkup to own it.
Control* BuildFromMarkup(const MarkupDocument& doc, const CreateControlCallback& callback, Window* window,
                         Box* parent, Box* container);
// The first control element of the document, built and owned by the caller.
std::unique_ptr<Control> BuildRootFromMarkup(const MarkupDocument& doc, const CreateControlCallback& callback,
                                             Window* window);

// Reads the `Global` elements of `doc` into the registries: `Font` through
// RegisterFont, `TextColor`, `Class`; the root's colour attributes.
void ApplyGlobalMarkup(const MarkupDocument& doc);

}  // namespace ui
