/*
 * Parses XML markup with pugixml and turns it into a tree of controls, or into global colours,
 * fonts and classes when the root is Global. BuildDocument decides what a root element means, and
 * BuildChildren walks the elements below it, makes the controls and comes back to BuildDocument
 * for an Include. One control budget is shared by the whole build, and depth, include nesting and
 * repeat counts have limits of their own. Markup that can't be used is skipped, so a build may
 * return fewer controls than the document names.
 */
#include "platform/ui/markup_reader.h"

#include <pugixml.hpp>

#include <map>

#include "platform/base/thread_check.h"
#include "platform/os/wide_text.h"
#include "platform/ui/box.h"
#include "platform/ui/control.h"
#include "platform/ui/control_factory.h"
#include "platform/ui/font_registry.h"
#include "platform/ui/skin_path.h"
#include "platform/ui/window.h"

namespace ui {

namespace {

std::wstring W(const char* utf8) { return os::Utf8ToWide(utf8 ? utf8 : ""); }

// These elements hold definitions, not controls, so the tree walk passes over them.
bool IsResourceElement(std::string_view name) {
  return name == "Image" || name == "Font" || name == "Class" || name == "TextColor";
}

// A class keeps (name, value) pairs as read, so a value holding quotes or
// blanks reaches the control unchanged.
AttributeList ClassAttributes(const pugi::xml_node& node) {
  AttributeList list;
  for (const pugi::xml_attribute& a : node.attributes()) {
    std::string_view name = a.name();
    // The name is the key the class is registered under and must not reach a control as one of the
    // class's attributes.
    if (name == "name") continue;
    if (name == "value") {
      // The class's `value` holds attribute text of its own
      // ("width='3' height='4'"): its entries join the list in place.
      for (auto& entry : ParseAttributeList(W(a.value()))) list.push_back(std::move(entry));
      continue;
    }
    // `_value` stands for a control's "value" attribute.
    list.emplace_back(name == "_value" ? std::wstring(L"value") : W(a.name()), W(a.value()));
  }
  return list;
}

// The match is exact, case included. An unknown name gives nullopt, and AttachMarkupEvent then
// skips that name but still attaches the others.
std::optional<EventType> EventTypeByName(std::wstring_view n) {
  static const std::map<std::wstring_view, EventType> kTypes = {
      {L"all", EventType::kAll},           {L"click", EventType::kClick},
      {L"select", EventType::kSelect},     {L"unselect", EventType::kUnselect},
      {L"mouseenter", EventType::kMouseEnter}, {L"mouseleave", EventType::kMouseLeave},
      {L"buttondown", EventType::kButtonDown}, {L"buttonup", EventType::kButtonUp},
      {L"textchange", EventType::kTextChange}, {L"return", EventType::kReturn},
      {L"setfocus", EventType::kSetFocus}, {L"killfocus", EventType::kKillFocus},
      {L"tabselect", EventType::kTabSelect}, {L"valuechange", EventType::kValueChange},
      {L"scrollchange", EventType::kScrollChange},
  };
  auto it = kTypes.find(n);
  if (it == kTypes.end()) return std::nullopt;
  return it->second;
}

// Lives for one build call, since it refers to the caller's callback. The budget is a pointer so
// that included documents draw on the same count, while includeDepth is a value that grows by one
// per nesting level.
struct BuildContext {
  const CreateControlCallback& callback;
  Window* window;
  int includeDepth;
  size_t* budget;
};

// Declared ahead because BuildChildren and BuildDocument call each other through Include.
Control* BuildDocument(const MarkupDocument& doc, const BuildContext& ctx, Control* parent, Box* container,
                       std::unique_ptr<Control>* orphan);

// `Event` / `BubbledEvent`: when the event reaches `parent`, the attribute
// list is applied to each receiver (the parent itself when none is named).
void AttachMarkupEvent(const pugi::xml_node& node, Control* parent, bool bubbled) {
  if (!parent) return;
  std::wstring types = W(node.attribute("type").value());
  std::wstring receivers = W(node.attribute("receiver").value());
  std::wstring attributes = W(node.attribute("applyattribute").value());
  // Receivers may be split by semicolons or blanks: "a;b c" names three.
  for (wchar_t& r : receivers) {
    if (r == L';') r = L' ';
  }
  std::vector<std::wstring> names = SplitWords(receivers);
  for (const std::wstring& typeName : SplitWords(types)) {
    std::optional<EventType> type = EventTypeByName(typeName);
    if (!type) continue;
    // Names and attribute text are copied, as the handler outlives this call. Receivers are looked
    // up when the event fires, so one may be named that is built later in the document.
    auto handler = parent->ToWeakCallback([parent, names, attributes](const EventArgs&) {
      if (names.empty()) {
        parent->ApplyAttributeList(attributes);
        return true;
      }
      // The search starts at the topmost ancestor, so a receiver may sit in another branch of the
      // tree.
      Control* top = parent;
      while (top->GetParent()) top = top->GetParent();
      for (const std::wstring& n : names) {
        if (Control* target = top->FindControl(n)) target->ApplyAttributeList(attributes);
      }
      return true;
    });
    if (bubbled) {
      // Bubbled events need a box to attach to; on another kind of control the element has no
      // effect.
      if (Box* box = parent->AsBox()) box->AttachBubbledEvent(*type, handler);
    } else {
      parent->AttachEvent(*type, handler);
    }
  }
}

// The first source to return a control wins: the built-in names, then the global callback, then
// the callback of this build. A callback therefore can't replace a built-in element. Null makes
// the caller drop the element along with its children.
std::unique_ptr<Control> MakeControl(std::wstring_view name, const BuildContext& ctx) {
  if (std::unique_ptr<Control> c = CreateControlByName(name)) return c;
  if (const CreateControlCallback& global = GetGlobalCreateControlCallback()) {
    if (std::unique_ptr<Control> c = global(name)) return c;
  }
  if (ctx.callback) {
    if (std::unique_ptr<Control> c = ctx.callback(name)) return c;
  }
  return nullptr;
}

void ApplyAttributes(const pugi::xml_node& node, Control* control) {
  for (const pugi::xml_attribute& a : node.attributes()) control->ApplyMarkupAttribute(W(a.name()), W(a.value()));
}

// Builds the element children of `node` into `parent` (null: none); the
// first control made goes to *first, and, without a parent, into *orphan.
void BuildChildren(const pugi::xml_node& node, const BuildContext& ctx, Control* parent, int depth,
                   Control** first, std::unique_ptr<Control>* orphan) {
  // Elements nested too deeply are left out without failing the build. The count starts afresh in
  // an included document, where the include depth is the outer limit.
  if (depth > kMaxElementDepth) return;
  for (const pugi::xml_node& child : node.children()) {
    if (child.type() != pugi::node_element) continue;
    // A spent budget ends the walk, and what was built so far stays. The check also keeps the
    // decrement further down from wrapping below zero.
    if (*ctx.budget == 0) return;
    std::string_view name = child.name();
    if (IsResourceElement(name)) continue;
    if (name == "Include") {
      if (ctx.includeDepth >= kMaxIncludeDepth) continue;
      std::wstring source = W(child.attribute("source").value());
      if (source.empty() || source.size() > kMaxIncludeSourceChars) continue;
      // An included document lies inside the skin, like every path it names.
      if (ResolveSkinPath(os::WideToUtf8(GetResourcePath()), os::WideToUtf8(source)).empty()) continue;
      // A missing count means one copy, and zero or a negative number means none, because the loop
      // below doesn't run.
      int count = child.attribute("count") ? ParseInt(W(child.attribute("count").value())) : 1;
      count = std::min(count, kMaxIncludeCount);
      // Loaded once and built count times, so the copies are separate controls made from one
      // parsed document.
      std::shared_ptr<const MarkupDocument> included = MarkupDocument::Load(source);
      if (!included) continue;
      BuildContext inner{ctx.callback, ctx.window, ctx.includeDepth + 1, ctx.budget};
      for (int i = 0; i < count && *ctx.budget > 0; ++i) {
        std::unique_ptr<Control> includedOrphan;
        // The included root is not made into a control itself; its children go straight into this
        // parent. A Global root is applied instead and yields null.
        Control* built = BuildDocument(*included, inner, parent, nullptr, parent ? nullptr : &includedOrphan);
        if (!*first) *first = built;
        // Without a parent there is room for one control, so the first copy is kept and later ones
        // are destroyed at the end of their turn.
        if (orphan && !*orphan && includedOrphan) *orphan = std::move(includedOrphan);
      }
      continue;
    }
    if (name == "Event" || name == "BubbledEvent") {
      AttachMarkupEvent(child, parent, name == "BubbledEvent");
      continue;
    }
    std::wstring element = W(child.name());
    std::unique_ptr<Control> control = MakeControl(element, ctx);
    if (!control) continue;
    --*ctx.budget;
    Box* parentBox = parent ? parent->AsBox() : nullptr;
    // The window and parent box are set before the attributes, so attribute handling can already
    // use them.
    control->SetWindow(ctx.window, parentBox);
    ApplyAttributes(child, control.get());
    Control* raw = control.get();
    if (!*first) *first = raw;
    // Children are finished before the control is handed to its own parent. The raw pointer stays
    // good because moving the unique_ptr doesn't move the control. No orphan slot is needed, as
    // these children have a parent.
    BuildChildren(child, ctx, raw, depth + 1, first, nullptr);
    if (parentBox) {
      parentBox->Add(std::move(control));
    } else if (!parent && orphan && !*orphan) {
      *orphan = std::move(control);
    }
    // Otherwise the control has nowhere to go and dies here.
  }
}

Control* BuildDocument(const MarkupDocument& doc, const BuildContext& ctx, Control* parent, Box* container,
                       std::unique_ptr<Control>* orphan) {
  pugi::xml_node root = doc.document().document_element();
  if (!root) return nullptr;
  std::string_view rootName = root.name();
  if (rootName == "Global") {
    ApplyGlobalMarkup(doc);
    return nullptr;
  }
  // Window attributes are taken from the outermost document alone, and not when filling a
  // container, so an included file with a Window root can't change the window.
  if (rootName == "Window" && ctx.window && ctx.window->IsCreated() && !container && ctx.includeDepth == 0) {
    for (const pugi::xml_attribute& a : root.attributes()) ctx.window->ApplyWindowAttribute(W(a.name()), W(a.value()));
    // Classes have to be registered before the children are built, since a control's attributes
    // are applied as soon as it is made.
    for (const pugi::xml_node& c : root.children("Class")) {
      std::wstring name = W(c.attribute("name").value());
      if (!name.empty()) ctx.window->AddClass(std::move(name), ClassAttributes(c));
    }
  }
  // Filling a container uses the first element that isn't a resource: its attributes go onto the
  // container and its children into it, whatever the element is called. Further siblings are
  // ignored. Depth starts at 1 because that element takes up level 0.
  if (container) {
    for (const pugi::xml_node& child : root.children()) {
      if (child.type() != pugi::node_element || IsResourceElement(child.name())) continue;
      ApplyAttributes(child, container);
      Control* first = nullptr;
      BuildChildren(child, ctx, container, 1, &first, nullptr);
      return container;
    }
    return nullptr;
  }
  Control* first = nullptr;
  BuildChildren(root, ctx, parent, 0, &first, orphan);
  return first;
}

}  // namespace

MarkupDocument::MarkupDocument() : doc_(std::make_unique<pugi::xml_document>()) {}
// Defined here because unique_ptr needs the complete pugi type to destroy it.
MarkupDocument::~MarkupDocument() = default;

std::shared_ptr<const MarkupDocument> MarkupDocument::Parse(std::string_view bytes) {
  // A UTF-8 byte order mark is dropped before parsing; the size is tested first so that a shorter
  // buffer isn't read past its end.
  if (bytes.size() >= 3 && static_cast<unsigned char>(bytes[0]) == 0xEF &&
      static_cast<unsigned char>(bytes[1]) == 0xBB && static_cast<unsigned char>(bytes[2]) == 0xBF) {
    bytes.remove_prefix(3);
  }
  std::shared_ptr<MarkupDocument> doc(new MarkupDocument());
  // pugixml parses its own copy of the buffer, so the bytes may go away after this call.
  pugi::xml_parse_result result =
      doc->doc_->load_buffer(bytes.data(), bytes.size(), pugi::parse_default, pugi::encoding_utf8);
  if (!result || !doc->doc_->document_element()) return nullptr;
  return doc;
}

std::shared_ptr<const MarkupDocument> MarkupDocument::Load(std::wstring_view path, ResourceError* error) {
  std::string p = os::WideToUtf8(path);
  for (char& c : p) {
    if (c == '\\') c = '/';
  }
  // A path that doesn't start with a slash is taken relative to the resource path, after
  // backslashes are turned round: "a\b.xml" becomes "a/b.xml" with that path in front. No
  // separator is added between the two.
  if (p.empty() || p[0] != '/') p = os::WideToUtf8(GetResourcePath()) + p;
  std::string bytes;
  ResourceError e = ReadResource(p, kMaxDocumentBytes, &bytes);
  std::shared_ptr<const MarkupDocument> doc;
  if (e == ResourceError::kOk) {
    doc = Parse(bytes);
    // Text that was read but doesn't parse is reported as a failed read, so a null document never
    // comes with kOk.
    if (!doc) e = ResourceError::kReadFailed;
  }
  if (error) *error = e;
  return doc;
}

std::wstring MarkupDocument::RootName() const { return W(doc_->document_element().name()); }

namespace {
// Built on first use. The transparent comparison lets a wstring_view be looked up without making a
// string.
std::map<std::wstring, std::shared_ptr<const MarkupDocument>, std::less<>>& Cache() {
  static std::map<std::wstring, std::shared_ptr<const MarkupDocument>, std::less<>> cache;
  return cache;
}
}  // namespace

std::shared_ptr<const MarkupDocument> MarkupCache::Get(std::wstring_view path) {
  NBASE_CHECK_THREAD(0);
  auto it = Cache().find(path);
  if (it != Cache().end()) return it->second;
  std::shared_ptr<const MarkupDocument> doc = MarkupDocument::Load(path);
  // Failures aren't stored, so the next Get tries the file again. The key is the path as given,
  // and two spellings of one file get two entries.
  if (doc) Cache().emplace(std::wstring(path), doc);
  return doc;
}

void MarkupCache::Clear() {
  NBASE_CHECK_THREAD(0);
  // Callers that still hold a document keep it alive through their shared_ptr.
  Cache().clear();
}

Control* BuildFromMarkup(const MarkupDocument& doc, const CreateControlCallback& callback, Window* window,
                         Box* parent, Box* container) {
  NBASE_CHECK_THREAD(0);
  // The budget is counted per call, so one large build takes nothing from the next.
  size_t budget = kMaxControlsPerBuild;
  BuildContext ctx{callback, window, 0, &budget};
  std::unique_ptr<Control> orphan;  // without a parent the first control has no owner
  return BuildDocument(doc, ctx, parent, container, parent || container ? nullptr : &orphan);
}

std::unique_ptr<Control> BuildRootFromMarkup(const MarkupDocument& doc, const CreateControlCallback& callback,
                                             Window* window) {
  NBASE_CHECK_THREAD(0);
  size_t budget = kMaxControlsPerBuild;
  BuildContext ctx{callback, window, 0, &budget};
  std::unique_ptr<Control> root;
  // The returned pointer isn't needed, since root receives the same control and owns it. Root
  // stays null when no control was made, as with a Global document.
  BuildDocument(doc, ctx, nullptr, nullptr, &root);
  return root;
}

void ApplyGlobalMarkup(const MarkupDocument& doc) {
  NBASE_CHECK_THREAD(0);
  pugi::xml_node root = doc.document().document_element();
  // A document with another root is left alone. BuildDocument comes here too when it meets a
  // Global root, included ones among them.
  if (!root || std::string_view(root.name()) != "Global") return;
  GlobalColors& colors = GetGlobalColors();
  // Colours the element doesn't mention keep their present values.
  for (const pugi::xml_attribute& a : root.attributes()) {
    std::string_view n = a.name();
    if (n == "defaultfontcolor") colors.defaultFontColor = W(a.value());
    else if (n == "disabledfontcolor") colors.disabledFontColor = W(a.value());
    else if (n == "linkfontcolor") colors.linkFontColor = W(a.value());
    else if (n == "linkhoverfontcolor") colors.linkHoverFontColor = W(a.value());
    else if (n == "selectedcolor") colors.selectedColor = W(a.value());
  }
  for (const pugi::xml_node& child : root.children()) {
    if (child.type() != pugi::node_element) continue;
    std::string_view name = child.name();
    if (name == "Font") {
      std::wstring face = W(child.attribute("name").value());
      // A font needs a face name; a missing size becomes 12.
      if (face.empty()) continue;
      int size = child.attribute("size") ? ParseInt(W(child.attribute("size").value())) : 12;
      auto flag = [&](const char* attr) { return ParseBool(W(child.attribute(attr).value())); };
      RegisterFont(W(child.attribute("id").value()), face, size, flag("bold"), flag("underline"), flag("italic"),
                   flag("default"));
    } else if (name == "TextColor") {
      std::wstring colorName = W(child.attribute("name").value());
      std::wstring value = W(child.attribute("value").value());
      if (colorName.empty() || value.empty()) continue;
      // A colour that can't be parsed is still registered, with the value 0.
      AddTextColor(std::move(colorName), ParseHexColor(value).value_or(0));
    } else if (name == "Class") {
      std::wstring className = W(child.attribute("name").value());
      // Read the same way as a window's classes, but registered globally instead of on one window.
      if (!className.empty()) AddGlobalClass(std::move(className), ClassAttributes(child));
    }
  }
}

}  // namespace ui
