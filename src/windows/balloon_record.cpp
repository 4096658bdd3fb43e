/*
 * Converts between a BalloonRecord and its wire bytes. ParseBalloonRecord checks the kind and the
 * size before anything else, because ReadField, UnitAt and the handle loop index the span with no
 * bounds check of their own. MakeBalloonRecord starts from a zeroed buffer, so the units
 * WriteField leaves untouched become the terminator and the padding. In memory a character is one
 * wchar_t, also above U+FFFF, which relies on the 32-bit wchar_t of Linux.
 */
#include "windows/balloon_record.h"

namespace {

constexpr size_t kTitleOffset = 0;
constexpr size_t kTextOffset = kTitleOffset + kBalloonTitleUnits * 2;
constexpr size_t kSoundOffset = kTextOffset + kBalloonTextUnits * 2;
constexpr size_t kWindowOffset = kSoundOffset + kBalloonSoundUnits * 2;
// Stops the build when a slot size changes and kBalloonRecordBytes does not: 2688 + 8 = 2696.
static_assert(kWindowOffset + 8 == kBalloonRecordBytes);

constexpr wchar_t kReplacement = 0xFFFD;

uint16_t UnitAt(std::span<const uint8_t> bytes, size_t offset) {
  return static_cast<uint16_t>(bytes[offset] | (bytes[offset + 1] << 8));
}

// The text of the slot of `units` code units at `offset`, up to its zero;
// nullopt when the slot holds none.
std::optional<std::wstring> ReadField(std::span<const uint8_t> bytes, size_t offset, size_t units) {
  std::wstring out;
  for (size_t i = 0; i < units; ++i) {
    const uint16_t unit = UnitAt(bytes, offset + 2 * i);
    if (unit == 0) return out;
    // The test of i + 1 keeps the look-ahead inside this slot, so the next field's first unit is
    // never taken as a low surrogate.
    if (unit >= 0xD800 && unit <= 0xDBFF && i + 1 < units) {
      const uint16_t low = UnitAt(bytes, offset + 2 * (i + 1));
      if (low >= 0xDC00 && low <= 0xDFFF) {
        // 0xD83C and 0xDFAE give 0x10000 + 0xF000 + 0x3AE = 0x1F3AE.
        out.push_back(static_cast<wchar_t>(0x10000 + ((unit - 0xD800) << 10) + (low - 0xDC00)));
        ++i;
        continue;
      }
    }
    // A lone high surrogate uses up just its own unit. The unit after it is read in the next turn,
    // so a zero there still ends the text.
    out.push_back(unit >= 0xD800 && unit <= 0xDFFF ? kReplacement : static_cast<wchar_t>(unit));
  }
  return std::nullopt;
}

// UTF-16 of `text`, at most `maxUnits` code units, cut before a character
// that would not fit whole.
void WriteField(const std::wstring& text, size_t maxUnits, uint8_t* slot) {
  size_t used = 0;
  auto put = [&](uint16_t unit) {
    slot[2 * used] = static_cast<uint8_t>(unit & 0xFF);
    slot[2 * used + 1] = static_cast<uint8_t>(unit >> 8);
    ++used;
  };
  for (wchar_t c : text) {
    uint32_t cp = static_cast<uint32_t>(c);
    if (cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) cp = kReplacement;
    const size_t need = cp >= 0x10000 ? 2 : 1;
    // Tested before anything is written, so a pair goes in whole or not at all. Stopping here,
    // instead of skipping, keeps the result a prefix of the text.
    if (used + need > maxUnits) break;
    if (cp >= 0x10000) {
      cp -= 0x10000;
      // 0x1F3AE less 0x10000 is 0xF3AE: its upper bits 0x3C give 0xD83C, its lower ten bits 0x3AE
      // give 0xDFAE.
      put(static_cast<uint16_t>(0xD800 + (cp >> 10)));
      put(static_cast<uint16_t>(0xDC00 + (cp & 0x3FF)));
    } else {
      put(static_cast<uint16_t>(cp));
    }
  }
}

}  // namespace

std::optional<BalloonRecord> ParseBalloonRecord(uint64_t kind, std::span<const uint8_t> bytes) {
  if (kind != kBalloonRecordKind || bytes.size() != kBalloonRecordBytes) return std::nullopt;
  std::optional<std::wstring> title = ReadField(bytes, kTitleOffset, kBalloonTitleUnits);
  std::optional<std::wstring> text = ReadField(bytes, kTextOffset, kBalloonTextUnits);
  std::optional<std::wstring> sound = ReadField(bytes, kSoundOffset, kBalloonSoundUnits);
  if (!title || !text || !sound) return std::nullopt;
  BalloonRecord record;
  record.title = std::move(*title);
  record.text = std::move(*text);
  record.soundPath = std::move(*sound);
  for (size_t i = 0; i < 8; ++i) {
    // Widened before the shift, since a byte promoted to int cannot be shifted by 32 or more.
    record.flashWindow |= static_cast<uint64_t>(bytes[kWindowOffset + i]) << (8 * i);
  }
  return record;
}

std::vector<uint8_t> MakeBalloonRecord(const BalloonRecord& record) {
  std::vector<uint8_t> out(kBalloonRecordBytes, 0);
  // One unit of each slot stays for the terminating zero.
  WriteField(record.title, kBalloonTitleUnits - 1, out.data() + kTitleOffset);
  WriteField(record.text, kBalloonTextUnits - 1, out.data() + kTextOffset);
  WriteField(record.soundPath, kBalloonSoundUnits - 1, out.data() + kSoundOffset);
  for (size_t i = 0; i < 8; ++i) {
    out[kWindowOffset + i] = static_cast<uint8_t>(record.flashWindow >> (8 * i));
  }
  return out;
}
