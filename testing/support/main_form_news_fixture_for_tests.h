// Test support for the main window's channel content: a main-window skin
// that has the poster carousel and the news tabs (the shipped one has
// neither), poster images drawn for the test, and a stand-in for the
// desktop's URL opener that records what it was asked to open.
//
//   ReplaceSkinFiles(NewsSkinFiles(kNewsTestSkin));
//   UrlOpenerRecorder opener(scratch_.Path("opener"));
//   context_.channel.posters = {{"posters/poster_0.png", "FAQ"}};
//   MainForm* form = MakeForm();
//   ...
//   EXPECT_EQ(opener.Urls(1), (std::multiset<std::string>{"https://example.org/faq"}));
//
// Thread rules: the test's own thread. Header-only so that it never becomes
// part of a product library.
#pragma once

#include <cairo.h>
#include <sys/stat.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <thread>

#include <gtest/gtest.h>

#include "testing/support/scoped_environment_for_tests.h"
#include "testing/support/scratch_folder_for_tests.h"

// A main-window skin with every control of the channel content: the window
// title and version, the channel titles, the carousel with the news tabs
// under it (the archive's "main/poster_frame_new.xml"), the web views and
// the link buttons.
inline constexpr char kNewsTestSkin[] = R"(<?xml version="1.0" encoding="UTF-8"?>
<Window size="1000,640" caption="0,0,0,30">
  <Box width="stretch" height="stretch" bkcolor="main_bk" bkimage="bg_main.png">
    <VBox width="stretch" height="stretch">
      <HBox width="stretch" height="30" bkcolor="transbkblack_p40">
        <Label name="wnd_title" textid="STRING_GAME_TITLE" width="auto" height="stretch" margin="16,0,0,0" font="system_bold_14" normaltextcolor="title_text" align="left vcenter"/>
        <Label name="text_version" width="auto" height="stretch" margin="10,0,0,0" font="system_12" normaltextcolor="gray" align="left vcenter"/>
        <Control width="stretch" height="stretch"/>
        <Button class="btn_close" name="btn_close" valign="center" margin="6,0,12,0"/>
      </HBox>
      <HBox width="stretch" height="stretch" padding="30,20,30,20" childmargin="36">
        <Box name="poster_frame" width="462" height="auto">
          <Include source="main/poster_frame_new.xml"/>
        </Box>
        <VBox width="stretch" height="stretch">
          <Label name="text_title_main" width="stretch" height="auto" font="system_bold_28" normaltextcolor="title_text"/>
          <Label name="text_title_sub" width="stretch" height="auto" margin="0,10,0,0" font="system_18" normaltextcolor="graycc" singleline="false"/>
          <Control width="stretch" height="stretch"/>
          <Box width="stretch" height="250">
            <CefControl name="webview" width="stretch" height="250" bkcolor="transbkblack_p60"/>
            <CefControl name="webview_debug" width="stretch" height="250" visible="false"/>
          </Box>
          <HBox name="jump_links" width="stretch" height="56" margin="0,12,0,0" childmargin="12"/>
        </VBox>
      </HBox>
    </VBox>
  </Box>
</Window>
)";

// The same carousel without its scroll buttons (a replaced skin may lack
// them), and without news tabs.
inline constexpr char kNoScrollButtonsSkin[] = R"(<?xml version="1.0" encoding="UTF-8"?>
<Window size="600,400">
  <VBox width="stretch" height="stretch" bkcolor="main_bk">
    <Box name="poster_frame" width="462" height="260">
      <HListBox name="scroll_pages" width="462" height="260" hscrollbar="true" hscrollunit="462"/>
      <HListBox name="dot_list" width="auto" height="20" halign="center" valign="bottom" childmargin="4"/>
    </Box>
  </VBox>
</Window>
)";

// A poster of the carousel's size: `argb` with a white band and a number,
// so that screenshots tell the posters apart. PNG bytes.
inline std::string PosterPng(uint32_t argb, int number) {
  cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 462, 260);
  cairo_t* cr = cairo_create(surface);
  cairo_set_source_rgba(cr, ((argb >> 16) & 0xFF) / 255.0, ((argb >> 8) & 0xFF) / 255.0, (argb & 0xFF) / 255.0,
                        (argb >> 24) / 255.0);
  cairo_paint(cr);
  cairo_set_source_rgba(cr, 1, 1, 1, 0.85);
  cairo_rectangle(cr, 0, 180, 462, 40);
  cairo_fill(cr);
  cairo_select_font_face(cr, "sans-serif", CAIRO_FONT_SLANT_NORMAL, CAIRO_FONT_WEIGHT_BOLD);
  cairo_set_font_size(cr, 72);
  cairo_move_to(cr, 40, 120);
  cairo_show_text(cr, std::to_string(number).c_str());
  cairo_destroy(cr);
  std::string bytes;
  cairo_surface_write_to_png_stream(
      surface,
      [](void* closure, const unsigned char* data, unsigned int length) {
        static_cast<std::string*>(closure)->append(reinterpret_cast<const char*>(data), length);
        return CAIRO_STATUS_SUCCESS;
      },
      &bytes);
  cairo_surface_destroy(surface);
  return bytes;
}

// The colours of the test's posters 0, 1 and 2.
inline constexpr uint32_t kPosterColors[] = {0xFFC0392B, 0xFF27AE60, 0xFF2E86C1};

// The archive entries of a test skin: `skin` as "main/skin.xml" and the
// three posters as "main/posters/poster_<i>.png".
inline std::map<std::string, std::string> NewsSkinFiles(const std::string& skin) {
  std::map<std::string, std::string> files = {{"resources/themes/default/main/skin.xml", skin}};
  for (int i = 0; i < 3; ++i) {
    files["resources/themes/default/main/posters/poster_" + std::to_string(i) + ".png"] =
        PosterPng(kPosterColors[i], i);
  }
  return files;
}

// A stand-in for xdg-open, first on PATH while it lives: each run leaves
// its arguments, one "[...]" line each, in a file of its own.
class UrlOpenerRecorder {
 public:
  explicit UrlOpenerRecorder(const std::string& folder)
      : folder_(folder), path_("PATH", (folder + "/bin:" + OldPath()).c_str()) {
    std::filesystem::create_directories(folder_ + "/bin");
    std::filesystem::create_directories(folder_ + "/opened");
    WriteFileForTest(folder_ + "/bin/xdg-open",
                     "#!/bin/sh\nout=\"" + folder_ + "/opened/$$\"\n"
                     "for a in \"$@\"; do printf '[%s]\\n' \"$a\"; done > \"$out.part\"\nmv \"$out.part\" \"$out\"\n");
    EXPECT_EQ(::chmod((folder_ + "/bin/xdg-open").c_str(), 0755), 0);
  }

  // The argument lines of the finished runs, waiting up to 10 s for at
  // least `count` of them (0: what has finished by now).
  std::multiset<std::string> Runs(size_t count = 0) const {
    std::multiset<std::string> runs;
    for (int i = 0; i < 500; ++i) {
      runs.clear();
      for (const auto& entry : std::filesystem::directory_iterator(folder_ + "/opened")) {
        if (entry.path().extension() != ".part") runs.insert(ReadFileForTest(entry.path().string()));
      }
      if (runs.size() >= count) break;
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return runs;
  }

 private:
  static std::string OldPath() {
    const char* path = std::getenv("PATH");
    return path != nullptr ? path : "/usr/bin:/bin";
  }

  std::string folder_;
  ScopedEnvironmentVariable path_;
};
