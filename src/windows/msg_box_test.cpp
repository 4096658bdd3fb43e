#include "windows/msg_box.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/ui/event.h"
#include "testing/support/dialog_fixture_for_tests.h"
#include "testing/support/engine_test_support.h"
#include "windows/card_height.h"

namespace {

class MsgBoxTest : public DialogFixture {
 protected:
  // A box over the owner as the requests open one.
  MsgBox* Open(std::unique_ptr<MsgBox> box, bool swap = false, ui::Window* owner = nullptr) {
    EXPECT_TRUE(MsgBox::Show(std::move(box), owner != nullptr ? owner : owner_.get(),
                             answers_.Callback(owner_.get(), L"MsgBox"), swap));
    return OpenForm<MsgBox>();
  }
  std::unique_ptr<MsgBox> Box(const std::wstring& content, const std::wstring& noId, const std::wstring& yesId) {
    auto box = std::make_unique<MsgBox>(&context_, false);
    box->SetTitle(L"STRING_NOTICE", true);
    box->SetContent(content, false);
    box->SetButtonTextIds(noId, yesId);
    return box;
  }

  Answers answers_;
};

// Every way of answering a box gives one answer: the yes button 1, all
// others 0; whatever follows before the box is destroyed (a click, a key,
// the system close) adds nothing.
TEST_F(MsgBoxTest, EachWayOfAnsweringGivesOneAnswer) {
  struct Case {
    const char* what;
    std::function<void(MsgBox&)> act;
    int answer;
  };
  const Case cases[] = {
      {"the yes button", [](MsgBox& b) { Click(&b, L"btn_yes"); }, 1},
      {"the no button", [](MsgBox& b) { Click(&b, L"btn_no"); }, 0},
      {"Esc", [](MsgBox& b) { ui::SendKey(b, ui::kKeyEscape); }, 0},
      {"the system close", [](MsgBox& b) { b.OnHostCloseRequest(); }, 0},
      {"Alt+F4", [](MsgBox& b) { ui::SendKey(b, ui::kKeyF4, ui::kModAlt); }, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    answers_.got.clear();
    MsgBox* box = Open(Box(L"Proceed?", L"STRING_CANCEL", L"STRING_CONFIRM"));
    ASSERT_NE(box, nullptr);
    c.act(*box);
    // The box is hidden but not yet destroyed: everything else races it.
    Click(box, L"btn_yes");
    Click(box, L"btn_no");
    ui::SendKey(*box, ui::kKeyEscape);
    box->OnHostCloseRequest();
    box->OnYes();
    loop_->RunUntilIdle();
    ASSERT_EQ(answers_.got.size(), 1u);
    EXPECT_EQ(answers_.got[0].value, c.answer);
    EXPECT_EQ(answers_.got[0].thread, 0);
    EXPECT_TRUE(answers_.got[0].ownerEnabled);
    EXPECT_TRUE(answers_.got[0].formGone);
    EXPECT_EQ(OpenForm<MsgBox>(), nullptr);
  }
}

// The buttons show by their texts; the focus goes to the yes button when it
// shows, else to the no button; a box without buttons still answers Esc
// with 0.
TEST_F(MsgBoxTest, ButtonsShowByTheirTextsAndTheFocusFollows) {
  struct Case {
    const char* what;
    std::wstring noId;
    std::wstring yesId;
    bool noShown;
    bool yesShown;
    const wchar_t* focused;  // null: none
  };
  const Case cases[] = {
      {"both", L"STRING_CANCEL", L"STRING_CONFIRM", true, true, L"btn_yes"},
      {"yes only", L"", L"STRING_CONFIRM", false, true, L"btn_yes"},
      {"no only", L"STRING_CANCEL", L"", true, false, L"btn_no"},
      {"none", L"", L"", false, false, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    answers_.got.clear();
    MsgBox* box = Open(Box(L"text", c.noId, c.yesId));
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(box->FindControl(L"btn_no")->IsVisible(), c.noShown);
    EXPECT_EQ(box->FindControl(L"btn_yes")->IsVisible(), c.yesShown);
    ui::Control* focus = box->GetFocusControl();
    if (c.focused == nullptr) {
      EXPECT_EQ(focus, nullptr);
    } else {
      ASSERT_NE(focus, nullptr);
      EXPECT_EQ(focus->GetName(), c.focused);
    }
    if (c.noShown) {
      EXPECT_EQ(TextOf(box, L"btn_no"), L"CANCEL");
    }
    if (c.yesShown) {
      EXPECT_EQ(TextOf(box, L"btn_yes"), L"CONFIRM");
    }
    ui::SendKey(*box, ui::kKeyEscape);
    loop_->RunUntilIdle();
    EXPECT_EQ(answers_.Values(), std::vector<int>{0});
  }
}

// Literal texts show as they are; an id wins over a literal text; the
// detail line takes its own text.
TEST_F(MsgBoxTest, TextSlotsShowTheirIdsOrLiteralTexts) {
  auto box = std::make_unique<MsgBox>(&context_, false);
  box->SetTitle(L"Literal title", false);
  box->SetContent(L"STRING_CLOSE_CONFIRM_FOR_DOWNLOAD", true);
  box->SetDetail(L"12\nDownload Failed:timeout", false);
  box->SetButtonTexts(L"no thanks", L"yes please");
  MsgBox* shown = Open(std::move(box));
  ASSERT_NE(shown, nullptr);
  EXPECT_EQ(TextOf(shown, L"title"), L"Literal title");
  EXPECT_EQ(TextOf(shown, L"content"), L"Exiting the Launcher will interrupt your download. Proceed?");
  EXPECT_EQ(TextOf(shown, L"detail"), L"12\nDownload Failed:timeout");
  EXPECT_EQ(TextOf(shown, L"btn_no"), L"no thanks");
  EXPECT_EQ(TextOf(shown, L"btn_yes"), L"yes please");
}

// The card keeps the skin's height for a short text, grows to twice it for
// a long one, and no taller than the owner's client area when that is
// smaller.
TEST(CardHeightTest, GrowsWithTheContentWithinItsLimits) {
  struct Case {
    int skin;
    int ownerClient;
    int content;
    int height;
  };
  const Case cases[] = {
      {320, 750, 211, 320},   // short text
      {320, 750, 900, 640},   // long text: twice the skin's height
      {320, 750, 500, 500},   // in between: the content's
      {320, 500, 900, 500},   // the owner's client area limits it
      {320, 200, 900, 320},   // never below the skin's height
      {320, 0, 900, 640},     // no owner client known
      {480, 1125, 2000, 960}, // 150 %
  };
  for (const Case& c : cases) {
    EXPECT_EQ(FitCardHeight(c.skin, c.ownerClient, c.content), c.height)
        << c.skin << " " << c.ownerClient << " " << c.content;
  }
}

TEST_F(MsgBoxTest, TheCardFitsItsTextByTheHeightRule) {
  const std::wstring longText(1500, L'x');
  std::wstring words;
  for (int i = 0; i < 200; ++i) words += L"download interrupted ";
  struct Case {
    const char* what;
    std::wstring content;
    int ownerHeight;
    int card;
  };
  const Case cases[] = {
      {"short text", L"Proceed?", 750, 320},
      {"long text", words, 750, 640},
      {"long text, owner client 500", words, 500, 500},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    auto owner = ui_test::MakeWindow(R"(<VBox bkcolor="#FF1B2A3C"/>)", ui::Size{1340, c.ownerHeight});
    MsgBox* box = Open(Box(c.content, L"STRING_CANCEL", L"STRING_CONFIRM"), false, owner.get());
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(box->FindControl(L"card")->GetFixedHeight(), c.card);
    box->OnNo();
    loop_->RunUntilIdle();
  }
}

// The swap gives the yes button the no button's looks in all four states
// and the other way round; the texts stay.
TEST_F(MsgBoxTest, TheSwapExchangesTheFourStateImages) {
  MsgBox* plain = Open(Box(L"text", L"STRING_CANCEL", L"STRING_CONFIRM"), false);
  ASSERT_NE(plain, nullptr);
  auto* plainYes = dynamic_cast<ui::Button*>(plain->FindControl(L"btn_yes"));
  auto* plainNo = dynamic_cast<ui::Button*>(plain->FindControl(L"btn_no"));
  MsgBox* swapped = Open(Box(L"text", L"STRING_CANCEL", L"STRING_CONFIRM"), true);
  ASSERT_NE(swapped, nullptr);
  ASSERT_NE(swapped, plain);
  auto* yes = dynamic_cast<ui::Button*>(swapped->FindControl(L"btn_yes"));
  auto* no = dynamic_cast<ui::Button*>(swapped->FindControl(L"btn_no"));
  for (ui::ControlState state : {ui::ControlState::kNormal, ui::ControlState::kHot, ui::ControlState::kPushed,
                                 ui::ControlState::kDisabled}) {
    SCOPED_TRACE(static_cast<int>(state));
    EXPECT_EQ(yes->GetStateImage(state), plainNo->GetStateImage(state));
    EXPECT_EQ(no->GetStateImage(state), plainYes->GetStateImage(state));
    EXPECT_EQ(yes->GetStateTextColor(state), plainNo->GetStateTextColor(state));
    EXPECT_EQ(no->GetStateTextColor(state), plainYes->GetStateTextColor(state));
  }
  EXPECT_EQ(yes->GetStateImage(ui::ControlState::kNormal), L"img_btn_gray_156x52_normal.png");
  EXPECT_EQ(no->GetStateImage(ui::ControlState::kHot), L"img_btn_blue_156x52_hovered.png");
  EXPECT_EQ(TextOf(swapped, L"btn_yes"), L"CONFIRM");
  EXPECT_EQ(TextOf(swapped, L"btn_no"), L"CANCEL");
  // What the player sees: the yes button grey, the no button blue.
  ui::SurfacePtr image = ui::RenderWindow(*swapped);
  const ui::Rect yesRect = yes->GetPos();
  const ui::Rect noRect = no->GetPos();
  const uint32_t yesPixel = ui::PixelAt(image.get(), yesRect.left + 12, yesRect.top + 8);
  const uint32_t noPixel = ui::PixelAt(image.get(), noRect.left + 12, noRect.top + 8);
  auto blue = [](uint32_t argb) { return (argb & 0xFF) > 0xB0 && ((argb >> 16) & 0xFF) < 0x40; };
  EXPECT_FALSE(blue(yesPixel)) << std::hex << yesPixel;
  EXPECT_TRUE(blue(noPixel)) << std::hex << noPixel;
}

// Closing posts the main window's refresh; a box asked through ShowMsgBox
// stops counting as open.
TEST_F(MsgBoxTest, ClosingRefreshesTheMainWindowAndEndsTheOpenCount) {
  context_.windowFlags.NoteMsgBoxAsked();
  auto box = std::make_unique<MsgBox>(&context_, true);
  box->SetButtonTextIds(L"", L"STRING_CONFIRM");
  MsgBox* shown = Open(std::move(box));
  ASSERT_NE(shown, nullptr);
  EXPECT_TRUE(context_.windowFlags.msgBoxOpen.load());
  shown->OnYes();
  EXPECT_FALSE(context_.windowFlags.msgBoxOpen.load());
  EXPECT_TRUE(context_.windowFlags.msgBoxShown.load());
  loop_->RunUntilIdle();
  EXPECT_EQ(RefreshCount(), 1u);
  EXPECT_EQ(answers_.Values(), std::vector<int>{1});
}

}  // namespace
