// The balloon request another process sends to the main window as
// copy-data: a fixed record of 2696 bytes, data kind ("dwData") 0, all
// numbers little-endian, texts UTF-16 code units each ended by a zero inside
// its slot:
//
//   offset  size  content
//        0   128  balloon title (at most 63 characters and the zero)
//      128   512  balloon text (at most 255 characters and the zero)
//      640  2048  sound file path (at most 1023 characters and the zero); empty: no sound
//     2688     8  handle of the window to flash (64 bits)
//
//   std::optional<BalloonRecord> r = ParseBalloonRecord(data.kind, data.bytes);
//   if (!r) return;                              // not a balloon request: ignored
//   std::vector<uint8_t> wire = MakeBalloonRecord({L"Update", L"Ready", L"", xid});
//
// The record comes from any client of the X server: ParseBalloonRecord is
// the one gate it passes. It accepts only kind 0 and exactly the record's
// size, and a field whose slot holds no terminating zero fails the whole
// record, so nothing is ever read past a field or the sender's bytes.
// Unpaired surrogates become U+FFFD. Pure functions; any thread.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

inline constexpr size_t kBalloonRecordBytes = 2696;
inline constexpr size_t kBalloonTitleUnits = 64;
inline constexpr size_t kBalloonTextUnits = 256;
inline constexpr size_t kBalloonSoundUnits = 1024;
inline constexpr uint64_t kBalloonRecordKind = 0;

struct BalloonRecord {
  std::wstring title;
  std::wstring text;
  std::wstring soundPath;    // "" for no sound
  uint64_t flashWindow = 0;  // as sent; a value above 32 bits is no X window

  bool operator==(const BalloonRecord&) const = default;
};

// The record in `bytes` sent with data kind `kind`; nullopt when the kind
// is not 0, the size is not kBalloonRecordBytes or a field is not ended by
// a zero within its slot.
std::optional<BalloonRecord> ParseBalloonRecord(uint64_t kind, std::span<const uint8_t> bytes);

// The wire form of `record`; a text longer than its slot allows is cut to
// fit (never inside a surrogate pair). For senders and tests.
std::vector<uint8_t> MakeBalloonRecord(const BalloonRecord& record);
