/*
 * Tests the record in both directions, mostly by taking the bytes MakeBalloonRecord gives,
 * altering them and parsing the result. The slots are addressed by literal offsets (0, 128, 640),
 * so a layout that moved in the reader and the writer alike would still be noticed. One table
 * covers what is accepted or refused, and the other tests compare field contents, surrogate
 * handling and cutting.
 */
#include "windows/balloon_record.h"

#include <gtest/gtest.h>

namespace {

// The handle's low bytes are 05, 00, A0 and 01, all different, so a wrong byte order would change
// the value.
std::vector<uint8_t> FullRecord() {
  return MakeBalloonRecord({L"Update ready", L"Version 1.2 is installed.", L"/usr/share/sounds/x.wav",
                            0x1A00005});
}

// Fills a slot with a non-zero unit from start to end.
void FillSlot(std::vector<uint8_t>& bytes, size_t offset, size_t units) {
  // Units past the given count keep their old bytes, so a caller that fills one unit less than the
  // slot has to place the zero itself.
  for (size_t i = 0; i < units; ++i) {
    bytes[offset + 2 * i] = 'A';
    bytes[offset + 2 * i + 1] = 0;
  }
}

TEST(BalloonRecordTest, TableOfRecords) {
  struct Case {
    const char* name;
    uint64_t kind;
    std::vector<uint8_t> bytes;
    bool accepted;
  };
  // Each altered copy differs from this accepted record in one respect, so a refusal points to
  // that one rule.
  std::vector<uint8_t> full = FullRecord();
  std::vector<uint8_t> shorter(full.begin(), full.end() - 1);
  std::vector<uint8_t> longer = full;
  longer.push_back(0);
  std::vector<uint8_t> titleFull = full;
  FillSlot(titleFull, 0, kBalloonTitleUnits);
  std::vector<uint8_t> textFull = full;
  FillSlot(textFull, 128, kBalloonTextUnits);
  std::vector<uint8_t> soundFull = full;
  FillSlot(soundFull, 640, kBalloonSoundUnits);
  std::vector<uint8_t> title63 = full;
  FillSlot(title63, 0, kBalloonTitleUnits - 1);
  // The 63 filled units take bytes 0 to 125; the 64th, at 126 and 127, is the last place where a
  // terminator counts.
  title63[126] = title63[127] = 0;
  const std::vector<Case> cases = {
      {"full record", 0, full, true},
      {"one byte short", 0, shorter, false},
      {"one byte long", 0, longer, false},
      {"empty", 0, {}, false},
      {"data kind 1", 1, full, false},
      {"unterminated title", 0, titleFull, false},
      {"unterminated text", 0, textFull, false},
      {"unterminated sound path", 0, soundFull, false},
      {"title of 63 units and its zero", 0, title63, true},
      {"all zero", 0, std::vector<uint8_t>(kBalloonRecordBytes, 0), true},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ParseBalloonRecord(c.kind, c.bytes).has_value(), c.accepted) << c.name;
  }
}

TEST(BalloonRecordTest, FieldsComeOutAsSent) {
  std::optional<BalloonRecord> record = ParseBalloonRecord(0, FullRecord());
  ASSERT_TRUE(record);
  EXPECT_EQ(record->title, L"Update ready");
  EXPECT_EQ(record->text, L"Version 1.2 is installed.");
  EXPECT_EQ(record->soundPath, L"/usr/share/sounds/x.wav");
  EXPECT_EQ(record->flashWindow, 0x1A00005u);

  // With all bytes zero, each slot starts with its terminator, which gives three empty texts and
  // handle 0, the same as a default record.
  std::optional<BalloonRecord> empty = ParseBalloonRecord(0, std::vector<uint8_t>(kBalloonRecordBytes, 0));
  ASSERT_TRUE(empty);
  EXPECT_EQ(*empty, BalloonRecord{});
}

TEST(BalloonRecordTest, TextsStopAtTheirZeroAndSurrogatesPair) {
  // "Ab" takes bytes 0 to 3 and its zero bytes 4 and 5, so byte 6 is the first one after the
  // terminator.
  std::vector<uint8_t> bytes = MakeBalloonRecord({L"Ab", L"", L"", 0});
  // After the title's zero the slot holds more units: they are not part of it.
  bytes[6] = 'Z';
  // A pair (U+1F3AE) and a lone low surrogate in the text.
  const uint16_t text[] = {0xD83C, 0xDFAE, 0xDC00, 'x', 0};
  for (size_t i = 0; i < 5; ++i) {
    bytes[128 + 2 * i] = static_cast<uint8_t>(text[i] & 0xFF);
    bytes[128 + 2 * i + 1] = static_cast<uint8_t>(text[i] >> 8);
  }
  std::optional<BalloonRecord> record = ParseBalloonRecord(0, bytes);
  ASSERT_TRUE(record);
  EXPECT_EQ(record->title, L"Ab");
  // Four units before the zero come out as three characters, because the pair joins into one.
  EXPECT_EQ(record->text, std::wstring(L"\U0001F3AE\uFFFDx"));
}

TEST(BalloonRecordTest, LongTextsAreCutToTheirSlot) {
  std::wstring longTitle(100, L'T');
  // A character outside the basic plane that would straddle the last unit.
  std::wstring text(254, L'x');
  // 254 units and the pair's two make 256, one more than the 255 a text may use. The pair is
  // dropped whole and the last usable unit stays zero.
  text += L"\U0001F3AE";
  std::optional<BalloonRecord> record = ParseBalloonRecord(0, MakeBalloonRecord({longTitle, text, L"", 7}));
  ASSERT_TRUE(record);
  EXPECT_EQ(record->title, std::wstring(63, L'T'));
  EXPECT_EQ(record->text, std::wstring(254, L'x'));
  // The handle lies behind all the slots, so it also shows that the long texts did not run over
  // it.
  EXPECT_EQ(record->flashWindow, 7u);
}

}  // namespace
