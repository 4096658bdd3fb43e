/*
 * Feeds small XML documents, written inline or served from scratch archives and folders, to the
 * markup reader and compares the controls, registries and error codes that come out. A test
 * usually parses a text, builds it into a local VBox or an owned root, then finds controls by name
 * or index. The global document below serves two tests and has to be built before markup that
 * names its classes. Tests that load by name set the resource path first, since Include and Load
 * resolve names against it. Builds pass a null window except in the test of window documents.
 */
#include "platform/ui/markup_reader.h"

#include <functional>
#include <string>

#include <gtest/gtest.h>

#include "platform/os/wide_text.h"
#include "platform/ui/box.h"
#include "platform/ui/button.h"
#include "platform/ui/combo.h"
#include "platform/ui/control_factory.h"
#include "platform/ui/font_registry.h"
#include "platform/ui/list_box.h"
#include "platform/ui/progress.h"
#include "platform/ui/rich_edit.h"
#include "platform/ui/window.h"
#include "testing/support/ui_test_support.h"

namespace ui {
namespace {

using ui_test::MakeZip;

// Usable definitions stand beside ones the registries must refuse or replace: fonts without a
// face, a repeated font id, a colour defined twice, an empty colour, a class without a name. The
// underscore in `_value` matters: a class attribute spelled `value` is read as a list of further
// attributes, while `_value` is stored as one plain attribute called `value`.
constexpr char kGlobal[] = R"(<?xml version="1.0" encoding="utf-8"?>
<!-- shared resources -->
<Global>
  <Font id="system_12" name="system" size="12" default="true"/>
  <Font id="system_bold_16" name="system" size="16" bold="true"/>
  <Font id="system_button_12" name="button" size="12" default="true"/>
  <Font id="no_face" size="12"/>
  <Font id="empty_face" name="" size="12"/>
  <Font id="system_12" name="DejaVu Serif" size="30"/>
  <Font name="DejaVu Sans" size="14"/>
  <TextColor name="white" value="#FFFFFFFF"/>
  <TextColor name="blue" value="#ff0000FF"/>
  <TextColor name="blue" value="#ff006DD9"/>
  <TextColor name="nothing" value=""/>
  <Image name="ignored" value="x.png"/>
  <Class name="btn_close" width="auto" height="auto" normalimage="../public/img_btn_Close_17x16_normal.png"
         hotimage="../public/img_btn_Close_17x16_hovered.png" fadehot="false" name2="x"/>
  <Class name="progress_white" valign="center" _value="0" height="3" width="stretch" hor="true" max="100" min="0"
         bkcolor="white" progresscolor="blue"/>
  <Class name="wide" width="300"/>
  <Class width="5"/>
</Global>
)";

// Adds to the shared UI fixture a way to serve markup from an archive made on the spot, and a
// parse step that reports the text it failed on.
class MarkupReaderTest : public ui_test::UiTest {
 protected:
  // Entry names get the same prefix the resource path is set to, so "row.xml" here is what
  // `source="row.xml"` finds in markup. A failing ASSERT leaves only this helper, not the test
  // that called it.
  void OpenArchive(const std::map<std::string, std::string>& files) {
    std::map<std::string, std::string> entries;
    for (const auto& [name, data] : files) entries["resources/themes/default/" + name] = data;
    ASSERT_EQ(OpenResourceZip(MakeZip(entries)), ResourceError::kOk);
    SetResourcePath(L"resources/themes/default/");
  }

  // For texts that must parse: callers dereference the result at once. Cases where null is an
  // expected answer call MarkupDocument::Parse directly. EXPECT is used because ASSERT cannot
  // stand in a function that returns a value.
  static std::shared_ptr<const MarkupDocument> Parse(std::string_view text) {
    std::shared_ptr<const MarkupDocument> doc = MarkupDocument::Parse(text);
    EXPECT_TRUE(doc) << text;
    return doc;
  }
};

TEST_F(MarkupReaderTest, GlobalDocumentFillsTheRegistries) {
  // Maps the two symbolic faces of kGlobal to one real family, which the family check below relies
  // on; other faces pass through unchanged.
  SetFontFaceResolver([](std::wstring_view face, bool, bool) {
    return face == L"system" || face == L"button" ? std::wstring(L"DejaVu Sans") : std::wstring(face);
  });
  BuildFromMarkup(*Parse(kGlobal), {}, nullptr, nullptr, nullptr);

  EXPECT_EQ(FindTextColor(L"blue"), 0xFF006DD9u);  // the second definition
  EXPECT_EQ(FindTextColor(L"white"), 0xFFFFFFFFu);
  EXPECT_EQ(FindTextColor(L"nothing"), std::nullopt);
  // A "#" literal resolves without a registry entry, while a plain name must have been registered.
  EXPECT_EQ(ResolveColor(L"#80102030"), 0x80102030u);
  EXPECT_EQ(ResolveColor(L"missing"), std::nullopt);

  EXPECT_EQ(GetDefaultFontId(), L"system_button_12");  // the later default
  // No face or an empty face: ignored. A repeated id: the first stays.
  EXPECT_EQ(GetFont(L"no_face"), nullptr);
  EXPECT_EQ(GetFont(L"empty_face"), nullptr);
  ASSERT_TRUE(GetFont(L"system_12"));
  // The repeated id asked for DejaVu Serif at size 30, so family and size together show that the
  // first registration stood.
  EXPECT_EQ(GetFont(L"system_12")->family, "DejaVu Sans");
  EXPECT_EQ(GetFont(L"system_12")->size, 12);
  EXPECT_TRUE(GetFont(L"system_bold_16")->bold);
  // An element without id gets the entry count at its turn.
  ASSERT_TRUE(GetFont(L"3"));
  EXPECT_EQ(GetFont(L"3")->size, 14);
  // Seven Font elements leave four fonts: two have no usable face and one repeats an id. Three
  // were registered when the element without id came up, hence its id "3".
  EXPECT_EQ(FontCount(), 4u);

  const AttributeList* progress = FindGlobalClass(L"progress_white");
  ASSERT_TRUE(progress);
  // Entries keep document order with `name` left out, so valign is at 0 and the former `_value` at
  // 1, now without its underscore.
  EXPECT_EQ((*progress)[1], (std::pair<std::wstring, std::wstring>{L"value", L"0"}));
  EXPECT_EQ(progress->size(), 9u);
  // Only an attribute called exactly `name` names the class; `name2` is stored like the others and
  // comes last.
  EXPECT_EQ(FindGlobalClass(L"btn_close")->back().first, L"name2");
}

TEST_F(MarkupReaderTest, FontsScaleWithTheDpiAndMissingFacesFallBack) {
  SetDpiScale(150);
  BuildFromMarkup(*Parse(R"(<Global>
      <Font id="system_16" name="DejaVu Sans" size="16"/>
      <Font id="title_noto_22" name="No Such Face Anywhere" size="16"/>
      <Font id="huge" name="DejaVu Sans" size="99999999999"/>
      <Font id="tiny" name="DejaVu Sans" size="-5"/>
    </Global>)"),
                  {}, nullptr, nullptr, nullptr);
  std::shared_ptr<const Font> f = GetFont(L"system_16");
  ASSERT_TRUE(f);
  // 16 pixels at 150 % are 16 * 150 / 100 = 24.
  EXPECT_EQ(f->size, 24);
  EXPECT_FALSE(f->sizeInPoints);
  std::shared_ptr<const Font> fallback = GetFont(L"title_noto_22");
  ASSERT_TRUE(fallback);
  // A face that cannot be found gets the generic family, and its size then counts as points, so
  // the DPI factor is not applied. The requested face stays readable in `face`.
  EXPECT_EQ(fallback->family, "sans-serif");
  EXPECT_EQ(fallback->size, 16);  // points, unscaled
  EXPECT_TRUE(fallback->sizeInPoints);
  EXPECT_EQ(fallback->face, L"No Such Face Anywhere");
  // Sizes from the skin are held to a sane range.
  EXPECT_EQ(GetFont(L"huge")->size, kMaxFontSize);
  EXPECT_EQ(GetFont(L"tiny")->size, 2);  // 1 pixel at 150 %
  // Unknown ids draw with the default font, and without one with the kit's own.
  EXPECT_TRUE(GetFontOrDefault(L"unknown"));
}

// A class overwrites what was set before it and is overwritten by what follows, so moving the
// `class` attribute within an element changes the result.
TEST_F(MarkupReaderTest, ClassesApplyWhereTheClassAttributeStands) {
  BuildFromMarkup(*Parse(kGlobal), {}, nullptr, nullptr, nullptr);
  VBox parent;
  BuildFromMarkup(*Parse(R"(<Window><HBox>
      <Button width="10" class="btn_close" name="btn_close"/>
      <Control class="wide missing" width="20"/>
      <Control width="20" class="wide"/>
      <Progress name="bar" class="progress_white" value="0"/>
    </HBox></Window>)"),
                  {}, nullptr, &parent, nullptr);
  // Without a container the HBox is itself built and added to the parent, which therefore has one
  // child and not four.
  ASSERT_EQ(parent.GetCount(), 1u);
  Box* row = parent.GetItemAt(0)->AsBox();
  ASSERT_TRUE(row);
  ASSERT_EQ(row->GetCount(), 4u);
  Control* close = row->GetItemAt(0);
  EXPECT_EQ(close->GetName(), L"btn_close");
  EXPECT_EQ(close->GetFixedWidth(), kSizeAuto);  // the class came after width="10"
  EXPECT_EQ(close->GetStateImage(ControlState::kHot), L"../public/img_btn_Close_17x16_hovered.png");
  EXPECT_FALSE(close->IsHotFadeEnabled());  // fadehot="false" after the hot image
  EXPECT_EQ(close->GetKeptAttribute(L"name2"), L"x");
  // The class sets 300 first and the element's own 20 replaces it. The unknown class name
  // "missing" has no effect on the one beside it.
  EXPECT_EQ(row->GetItemAt(1)->GetFixedWidth(), 20);
  // Same two attributes in the other order: 20 is set first, then the class replaces it with 300.
  EXPECT_EQ(row->GetItemAt(2)->GetFixedWidth(), 300);
  auto* bar = dynamic_cast<Progress*>(row->GetItemAt(3));
  ASSERT_TRUE(bar);
  EXPECT_EQ(bar->GetMaxValue(), 100);
  EXPECT_EQ(bar->GetFixedHeight(), 3);
  EXPECT_EQ(bar->GetVerAlign(), VerAlign::kCenter);
}

// Covers two rules of class attributes: values reach the control with their inner quotes intact,
// and an attribute called `value` is replaced by the attributes listed inside it.
TEST_F(MarkupReaderTest, ClassesKeepTheirValuesAsWrittenAndTakeAValueListInPlace) {
  BuildFromMarkup(*Parse(R"(<Global>
      <Class name="quoted" text="say &quot;hi&quot; 'there'" normalimage="file='a b.png' corner='1,1,1,1'"/>
      <Class name="listed" width="5" value="height='7' margin=&quot;1,2&quot; nonsense" height="9"/>
    </Global>)"),
                  {}, nullptr, nullptr, nullptr);
  const AttributeList* listed = FindGlobalClass(L"listed");
  ASSERT_TRUE(listed);
  // The listed pairs take the place where `value` stood, between width and the second height.
  // "nonsense" has no "=", so the list ends there and the pairs read before it are kept. The
  // repeated height is not merged.
  EXPECT_EQ(*listed, (AttributeList{{L"width", L"5"}, {L"height", L"7"}, {L"margin", L"1,2"}, {L"height", L"9"}}));

  std::unique_ptr<Control> root = BuildRootFromMarkup(
      *Parse(R"(<Window><VBox><Button name="b" class="quoted listed"/></VBox></Window>)"), {}, nullptr);
  auto* b = dynamic_cast<Button*>(root->FindControl(L"b"));
  ASSERT_TRUE(b);
  EXPECT_EQ(b->GetText(), L"say \"hi\" 'there'");
  EXPECT_EQ(b->GetStateImage(ControlState::kNormal), L"file='a b.png' corner='1,1,1,1'");
  // The stored list is applied in order, so height is 7 for a moment and 9 at the end.
  EXPECT_EQ(b->GetFixedHeight(), 9);
  // A margin of two numbers fills left and top; the missing right and bottom are 0.
  EXPECT_EQ(b->GetMargin(), (Insets{1, 2, 0, 0}));
}

// Both event elements are instructions to their parent, not controls, so no callback may turn them
// into children.
TEST_F(MarkupReaderTest, EventElementsAreNeverOfferedToTheCallbacks) {
  std::vector<std::wstring> asked;
  // This callback makes a control for whatever name it is given. If an event element were offered
  // to it, the VBox would end up with an extra child.
  CreateControlCallback cb = [&](std::wstring_view name) -> std::unique_ptr<Control> {
    asked.emplace_back(name);
    return std::make_unique<Control>();
  };
  std::unique_ptr<Control> root = BuildRootFromMarkup(
      *Parse(R"(<Window><VBox><Event type="click"/><BubbledEvent type="click"/><Thing/></VBox></Window>)"), cb,
      nullptr);
  ASSERT_TRUE(root);
  EXPECT_EQ(root->AsBox()->GetCount(), 1u);
  // VBox is missing from the list as well, because the factory makes it before the callbacks get a
  // turn.
  EXPECT_EQ(asked, std::vector<std::wstring>{L"Thing"});
}

// In this mode the first element is not built: it only describes the container that the caller
// already owns, and its children become the container's children.
TEST_F(MarkupReaderTest, FragmentGivesItsFirstElementsAttributesToTheContainer) {
  ListContainerElement page;
  Control* result = BuildFromMarkup(*Parse(R"(<?xml version="1.0" encoding="utf-8"?>
    <Window>
      <ListContainerElement width="300" height="120" margin="36">
        <VBox name="inner"><Label name="title" text="Hello"/></VBox>
      </ListContainerElement>
    </Window>)"),
                                    {}, nullptr, nullptr, &page);
  // The returned pointer is the container itself, so the caller gains nothing new to own.
  EXPECT_EQ(result, &page);
  EXPECT_EQ(page.GetFixedWidth(), 300);
  EXPECT_EQ(page.GetFixedHeight(), 120);
  EXPECT_EQ(page.GetMargin(), (Insets{36, 0, 0, 0}));
  // One child, the VBox: a nested ListContainerElement here would mean that the fragment's first
  // element had been built as a control.
  ASSERT_EQ(page.GetCount(), 1u);
  EXPECT_EQ(page.GetItemAt(0)->GetName(), L"inner");
  EXPECT_NE(page.FindControl(L"title"), nullptr);
}

TEST_F(MarkupReaderTest, BytesThatAreNotUtf8InCommentsStillLoad) {
  // The stray bytes stand in two places: inside a comment, where they must not stop the parse, and
  // in a text value, where they show up in the result. The valid two-byte sequence between them
  // checks that good text is still decoded.
  std::string doc = "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<Window><VBox>"
                    "<!-- \xC9\xE8\xD6\xC3 \xFF\xFE -->"
                    "<Label name=\"a\" text=\"caf\xC3\xA9\"/><Label name=\"b\" text=\"\xFF\"/>"
                    "</VBox></Window>";
  std::unique_ptr<Control> root = BuildRootFromMarkup(*Parse(doc), {}, nullptr);
  ASSERT_TRUE(root);
  auto* a = dynamic_cast<Label*>(root->FindControl(L"a"));
  auto* b = dynamic_cast<Label*>(root->FindControl(L"b"));
  ASSERT_TRUE(a && b);
  EXPECT_EQ(a->GetText(), L"caf\u00E9");
  // One undecodable byte gives exactly one replacement character.
  EXPECT_EQ(b->GetText(), L"\uFFFD");
  // A byte-order mark in front is skipped.
  EXPECT_TRUE(MarkupDocument::Parse("\xEF\xBB\xBF<Window/>"));
}

// Two logs record who was asked for which name, which fixes the order factory, global callback,
// given callback, and shows that the first one to make a control ends the search.
TEST_F(MarkupReaderTest, UnknownElementsAreOfferedToTheCallbacksThenSkipped) {
  std::vector<std::wstring> globalAsked;
  std::vector<std::wstring> windowAsked;
  // Makes only GlobalThing and returns null otherwise; null passes the name on to the next
  // callback.
  SetGlobalCreateControlCallback([&](std::wstring_view name) -> std::unique_ptr<Control> {
    globalAsked.emplace_back(name);
    if (name == L"GlobalThing") return std::make_unique<Label>();
    return nullptr;
  });
  CreateControlCallback windowCb = [&](std::wstring_view name) -> std::unique_ptr<Control> {
    windowAsked.emplace_back(name);
    if (name == L"CefControl") return std::make_unique<Control>();
    return nullptr;
  };
  std::unique_ptr<Control> root = BuildRootFromMarkup(*Parse(R"(<Window><VBox>
      <CefControl name="web"/>
      <GlobalThing name="g"/>
      <MenuItem name="menu"><Button name="inside_unknown"/></MenuItem>
      <Label name="after" unknownattr="kept"/>
    </VBox></Window>)"),
                                                      windowCb, nullptr);
  ASSERT_TRUE(root);
  EXPECT_NE(root->FindControl(L"web"), nullptr);
  EXPECT_NE(dynamic_cast<Label*>(root->FindControl(L"g")), nullptr);
  // Nobody makes MenuItem, so the element is dropped together with the Button inside it, although
  // the factory knows Button. Its later sibling is still built.
  EXPECT_EQ(root->FindControl(L"menu"), nullptr);
  EXPECT_EQ(root->FindControl(L"inside_unknown"), nullptr);
  ASSERT_NE(root->FindControl(L"after"), nullptr);
  // An attribute the control does not know is kept as text and can be read back by name.
  EXPECT_EQ(root->FindControl(L"after")->GetKeptAttribute(L"unknownattr"), L"kept");
  EXPECT_EQ(globalAsked, (std::vector<std::wstring>{L"CefControl", L"GlobalThing", L"MenuItem"}));
  // GlobalThing is absent because the global callback had already made it. Label and VBox are in
  // neither log, since the factory made them.
  EXPECT_EQ(windowAsked, (std::vector<std::wstring>{L"CefControl", L"MenuItem"}));
}

// A Label cannot hold children, so the nested Button has no place to go; the Label itself is kept.
TEST_F(MarkupReaderTest, ChildrenOfAControlThatIsNoContainerAreDropped) {
  std::unique_ptr<Control> root = BuildRootFromMarkup(
      *Parse(R"(<Window><VBox><Label name="l"><Button name="lost"/></Label></VBox></Window>)"), {}, nullptr);
  ASSERT_TRUE(root);
  EXPECT_NE(root->FindControl(L"l"), nullptr);
  EXPECT_EQ(root->FindControl(L"lost"), nullptr);
}

TEST_F(MarkupReaderTest, IncludeBuildsInPlaceCountTimesAndStopsAtTheDepthLimit) {
  // row.xml is a plain fragment, self.xml includes itself once per level, and huge.xml includes
  // itself 128 times per level.
  OpenArchive({
      {"row.xml", R"(<Window><Label name="row"/></Window>)"},
      {"self.xml", R"(<Window><VBox name="level"><Include source="self.xml"/></VBox></Window>)"},
      {"huge.xml", R"(<Window><VBox><Include source="huge.xml" count="64"/><Include source="huge.xml" count="64"/></VBox></Window>)"},
  });
  VBox parent;
  BuildFromMarkup(*Parse(R"(<Window><Include source="row.xml" count="3"/><Include source="missing.xml"/></Window>)"),
                  {}, nullptr, &parent, nullptr);
  // Three copies of the row; the missing source adds nothing and does not stop the build.
  EXPECT_EQ(parent.GetCount(), 3u);

  VBox nested;
  BuildFromMarkup(*Parse(R"(<Window><Include source="self.xml"/></Window>)"), {}, nullptr, &nested, nullptr);
  int depth = 0;
  // Counts the boxes that have a child, starting with `nested`. Each Include adds one VBox, and
  // the innermost one is empty because its own Include is past the limit: `nested` plus seven
  // levels with a child makes 8.
  for (Box* b = &nested; b && b->GetCount() > 0; b = b->GetItemAt(0)->AsBox()) ++depth;
  EXPECT_EQ(depth, kMaxIncludeDepth);

  // A document that would multiply itself stops at the build's control budget.
  VBox bomb;
  // The depth limit alone would not hold this: levels of 1, 128, 16384 and 2097152 boxes pass the
  // budget of 20000 on the fourth, well before depth 8.
  BuildFromMarkup(*Parse(R"(<Window><Include source="huge.xml"/></Window>)"), {}, nullptr, &bomb, nullptr);
  size_t total = 0;
  // A work list visits each box once and adds up its children, so `bomb` itself, which the test
  // made, is not counted.
  std::vector<Box*> todo{&bomb};
  while (!todo.empty()) {
    Box* b = todo.back();
    todo.pop_back();
    total += b->GetCount();
    for (size_t i = 0; i < b->GetCount(); ++i) {
      if (Box* c = b->GetItemAt(i)->AsBox()) todo.push_back(c);
    }
  }
  EXPECT_LE(total, kMaxControlsPerBuild);
}

TEST_F(MarkupReaderTest, EventElementsApplyAttributesToTheirReceivers) {
  // The button's event names a receiver that comes later in the document, so the name cannot be
  // resolved at the moment the Event element is read. The two lists also cover both kinds of
  // quote.
  std::unique_ptr<Control> root = BuildRootFromMarkup(*Parse(R"(<Window><VBox name="root">
      <Button name="btn"><Event type="click" receiver="target" applyattribute="visible=&quot;false&quot;"/></Button>
      <Control name="target"/>
      <BubbledEvent type="click" applyattribute="bkcolor='#FF000000'"/>
    </VBox></Window>)"),
                                                      {}, nullptr);
  ASSERT_TRUE(root);
  Control* btn = root->FindControl(L"btn");
  Control* target = root->FindControl(L"target");
  ASSERT_TRUE(btn && target);
  EXPECT_TRUE(target->IsVisible());
  // One click drives both handlers: the button's own event hides the target, then the click
  // bubbles up to the root. The BubbledEvent has no receiver, so its attribute goes to the control
  // it is attached to.
  btn->FireEvent(EventType::kClick);
  EXPECT_FALSE(target->IsVisible());
  EXPECT_EQ(root->GetBkColor(), L"#FF000000");
}

TEST_F(MarkupReaderTest, DocumentsAreReadFromTheArchiveElseTheDiskWithACap) {
  ui_test::ScratchFolder dir;
  ui_test::WriteFile(dir.path() + "/res/disk.xml", std::string("<Window><Label name=\"d\"/></Window>"));
  ui_test::WriteFile(dir.path() + "/res/empty.xml", std::string());
  // One byte over the cap, the smallest size that must be refused.
  ui_test::WriteFile(dir.path() + "/res/big.xml", std::string(kMaxDocumentBytes + 1, ' '));
  ui_test::WriteFile(dir.path() + "/res/broken.xml", std::string("<Window><VBox></Window>"));
  SetResourcePath(os::Utf8ToWide(dir.path() + "/res/"));
  ResourceError error;
  EXPECT_TRUE(MarkupDocument::Load(L"disk.xml", &error));
  EXPECT_EQ(error, ResourceError::kOk);
  EXPECT_FALSE(MarkupDocument::Load(L"empty.xml", &error));
  EXPECT_EQ(error, ResourceError::kEmpty);
  EXPECT_FALSE(MarkupDocument::Load(L"big.xml", &error));
  // The content is only blanks and would not parse either; this code shows that size is judged
  // before parsing.
  EXPECT_EQ(error, ResourceError::kTooLarge);
  EXPECT_FALSE(MarkupDocument::Load(L"broken.xml", &error));
  // The bytes were readable but the VBox is never closed; a parse error is reported with the same
  // code as a failed read.
  EXPECT_EQ(error, ResourceError::kReadFailed);
  EXPECT_FALSE(MarkupDocument::Load(L"none.xml", &error));
  EXPECT_EQ(error, ResourceError::kOpenFailed);

  // With an archive open, its entry wins; a name it lacks comes from disk.
  std::string prefix = dir.path().substr(1) + "/res/";  // entry names have no leading "/"
  // The same path now exists in both places with different label names, so the name of the built
  // control tells which copy was read.
  ASSERT_EQ(OpenResourceZip(MakeZip({{prefix + "disk.xml", "<Window><Label name=\"zip\"/></Window>"}})),
            ResourceError::kOk);
  SetResourcePath(os::Utf8ToWide(prefix));
  std::unique_ptr<Control> fromZip = BuildRootFromMarkup(*MarkupDocument::Load(L"disk.xml"), {}, nullptr);
  ASSERT_TRUE(fromZip);
  EXPECT_EQ(fromZip->GetName(), L"zip");
  SetResourcePath(os::Utf8ToWide(dir.path() + "/res/"));
  EXPECT_TRUE(MarkupDocument::Load(L"disk.xml"));
}

// The types of the controls in `box`, each with its own in brackets:
// "Label,VBox(Button)".
std::string ShapeOfItems(const Box& box);

// Calls ShapeOfItems for the children and is called by it for each of them, so the text follows
// the tree. Brackets appear only for a box with children; an empty one prints as its bare type.
// The type is what the control reports, which can differ from its element name.
std::string ShapeOf(const Control& control) {
  std::string shape = os::WideToUtf8(std::wstring(control.GetType()));
  const Box* box = dynamic_cast<const Box*>(&control);
  if (box != nullptr && box->GetCount() > 0) shape += "(" + ShapeOfItems(*box) + ")";
  return shape;
}

// An empty box gives an empty string, which the cases below use to say that nothing was built.
std::string ShapeOfItems(const Box& box) {
  std::string shape;
  for (size_t i = 0; i < box.GetCount(); ++i) shape += (i == 0 ? "" : ",") + ShapeOf(*box.GetItemAt(i));
  return shape;
}

// Runs damaged, empty, unusable and very deep documents through both build functions. A bad
// document must give null, and a bad value must cost no more than its own effect.
TEST_F(MarkupReaderTest, NoMarkupMakesTheReaderFail) {
  std::string deep;
  for (int i = 0; i < 5000; ++i) deep += "<VBox>";
  for (int i = 0; i < 5000; ++i) deep += "</VBox>";
  // What is left of the 5000: the levels up to the depth limit.
  std::string kept = "VBox";
  // The loop wraps 200 times around the innermost "VBox", so 201 nested boxes remain of the 5000.
  for (int i = 0; i < kMaxElementDepth; ++i) kept = "VBox(" + kept + ")";
  // `check` looks at values that the shape cannot show; an empty one means that the shape is
  // enough.
  struct Case {
    const char* what;
    std::string text;
    bool parses;
    std::string built;  // ShapeOfItems of the container built into
    std::function<void(const Box& built)> check;
  };
  const Case cases[] = {
      {"nothing", "", false, "", {}},
      {"no XML", "not xml", false, "", {}},
      {"global resources with unusable values build no control",
       "<Global><Font/><Font id=\"x\" name=\"y\" size=\"-99999999999\"/><TextColor name=\"c\" value=\"#\"/>"
       "<Class/><Class name=\"\"/></Global>",
       true, "", {}},
      {"unusable sizes and margins keep their defaults",
       "<Window size=\"a,b\" caption=\",,,\" edging=\"\"><Box width=\"-5\" height=\"auto\" margin=\",\"/></Window>",
       true, "Box",
       [](const Box& built) {
         const Control* box = built.GetItemAt(0);
         // A negative width is refused and the box keeps its starting size, while "auto" beside it
         // is usable and applied.
         EXPECT_EQ(box->GetFixedWidth(), kSizeStretch);
         EXPECT_EQ(box->GetFixedHeight(), kSizeAuto);
         const Insets& margin = box->GetMargin();
         // The lone comma holds no number, so all four sides stay 0. The sum is enough as long as
         // no side is negative.
         EXPECT_EQ(margin.left + margin.top + margin.right + margin.bottom, 0);
       }},
      {"includes without a usable source build nothing",
       "<Window><Include/><Include source=\"\"/><Include source=\"x\" count=\"-7\"/></Window>", true, "", {}},
      {"events without a receiver build nothing", "<Window><Event/><BubbledEvent type=\"nonsense\"/></Window>", true,
       "", {}},
      {"nesting stops at the depth limit", "<Window>" + deep + "</Window>", true, kept, {}},
      {"unusable values leave the controls as they start",
       "<Window><Combo dropbox=\"'''\"/><RichEdit number=\"true\" text=\"12ab\"/><TabBox selectedid=\"99\"/></Window>",
       true, "Combo,RichEdit,TabBox",
       [](const Box& built) {
         EXPECT_EQ(dynamic_cast<const Combo*>(built.GetItemAt(0))->GetCurSel(), -1);
         const RichEdit* edit = dynamic_cast<const RichEdit*>(built.GetItemAt(1));
         EXPECT_TRUE(edit->IsNumberOnly());
         EXPECT_EQ(edit->GetText(), L"12ab") << "the skin's own text stands as written";
         // The tab box has no pages, so index 99 selects nothing.
         EXPECT_EQ(dynamic_cast<const TabBox*>(built.GetItemAt(2))->GetCurSel(), -1);
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::shared_ptr<const MarkupDocument> doc = MarkupDocument::Parse(c.text);
    ASSERT_EQ(doc != nullptr, c.parses);
    if (!doc) continue;
    VBox parent;
    BuildFromMarkup(*doc, {}, nullptr, &parent, nullptr);
    EXPECT_EQ(ShapeOfItems(parent), c.built);
    // The checks index into the parent, so they run only when it has children.
    if (c.check && parent.GetCount() > 0) c.check(parent);
    // The root is the first of them, built alike.
    std::unique_ptr<Control> root = BuildRootFromMarkup(*doc, {}, nullptr);
    // With several top-level controls the root is just the first: the case with three controls
    // expects "Combo" here.
    EXPECT_EQ(root ? ShapeOf(*root) : "", parent.GetCount() > 0 ? ShapeOf(*parent.GetItemAt(0)) : "");
  }
}

TEST_F(MarkupReaderTest, WindowDocumentSetsWindowAttributesAndClasses) {
  OpenArchive({{"msgbox/skin.xml", R"(<?xml version="1.0" encoding="utf-8"?>
      <Window shadowattached="false" size="504,320" caption="0,0,0,30" expand="0,0" edging="20,20,20,20" sizebox="4,4,4,4">
        <Class name="local" bkcolor="#FF112233"/>
        <VBox name="root" class="local"/>
      </Window>)"}});
  // Set before the window and its markup are made, because the sizes in the document are scaled
  // when they are applied.
  SetDpiScale(150);
  // Declared before `root`, so the controls that joined the window are destroyed first.
  Window window;
  ASSERT_TRUE(window.Create(nullptr, L"MsgBox"));
  std::unique_ptr<Control> root = BuildRootFromMarkup(*MarkupDocument::Load(L"msgbox/skin.xml"), {}, &window);
  ASSERT_TRUE(root);
  EXPECT_EQ(root->GetBkColor(), L"#FF112233");  // the window's own class
  EXPECT_FALSE(window.IsShadowAttached());
  // 504 * 1.5 = 756 and 320 * 1.5 = 480; caption and edging scale alike, 30 to 45 and 20 to 30.
  EXPECT_EQ(window.GetInitSize(), (Size{756, 480}));
  EXPECT_EQ(window.GetWindowRect().width(), 756);
  EXPECT_EQ(window.GetCaptionRect(), (Rect{0, 0, 0, 45}));
  EXPECT_EQ(window.GetEdging(), (Insets{30, 30, 30, 30}));
  EXPECT_FALSE(window.IsExpanded());  // no owner to expand over: the size stays
  // An attribute the window does not act on is kept as written, without scaling.
  EXPECT_EQ(window.GetKeptAttribute(L"sizebox"), L"4,4,4,4");
}

TEST_F(MarkupReaderTest, FactoryKnowsTheSkinElements) {
  const wchar_t* known[] = {L"Box", L"HBox", L"VBox", L"TabBox", L"VListBox", L"ListContainerElement",
                            L"Control", L"Label", L"Button", L"Option", L"CheckBox", L"Combo",
                            L"RichEdit", L"Progress", L"TileBox", L"ListBox", L"HListBox", L"HTabBox",
                            L"VTabBox", L"Slider", L"TreeView", L"TreeNode", L"ChildBox", L"LabelBox",
                            L"ScrollBar", L"ButtonBox", L"OptionBox", L"TileListBox", L"CheckBoxBox",
                            L"VirtualListBox", L"CircleProgress"};
  for (const wchar_t* name : known) EXPECT_TRUE(CreateControlByName(name)) << name;
  // These two names must stay unknown to the factory: the callback test above uses them as
  // elements that only a callback can make.
  EXPECT_FALSE(CreateControlByName(L"MenuItem"));
  EXPECT_FALSE(CreateControlByName(L"CefControl"));
  EXPECT_FALSE(CreateControlByName(L"button"));  // names are case-sensitive
  // Two element names can lead to one type: a VListBox reports itself as ListBox.
  EXPECT_EQ(CreateControlByName(L"VListBox")->GetType(), L"ListBox");
}

}  // namespace
}  // namespace ui
