// Game version texts: three decimal numbers joined by "_", ranked first,
// third, second (the third number outranks the second), and the form in
// which the version is shown to the player.
//
//   int most, middle, least;
//   if (ParseVersionTriple("10077_5_3", &most, &middle, &least)) {
//     // most 10077, middle 3, least 5
//   }
//   VersionTriple a, b;
//   if (ParseVersionTriple(x, &a) && ParseVersionTriple(y, &b) && a < b) ...
//   FormatDisplayVersion("10077_5_3");   // "1.0.77.3.5"
//
// Pure functions; callable from any thread.
#pragma once

#include <compare>
#include <string>

// Splits the text at "_" and, only when there are exactly three pieces each
// beginning with a decimal number that fits a signed 32-bit integer (leading
// blanks and a sign allowed, the number ending at the first non-digit),
// hands out most = first piece, middle = third piece, least = second piece
// and returns true. Otherwise false with all three outputs 0.
bool ParseVersionTriple(const std::string& version, int* most, int* middle, int* least);

// The three numbers in rank order; compares as the versions rank.
struct VersionTriple {
  int most = 0;
  int middle = 0;
  int least = 0;

  auto operator<=>(const VersionTriple&) const = default;
};

// ParseVersionTriple into one value (all 0 on false).
bool ParseVersionTriple(const std::string& version, VersionTriple* triple);

// A version text that may name a folder (a server sent it, or it was kept
// from one): exactly three runs of decimal digits joined by "_", each number
// fitting 32 bits. "10077_6_3" yes; "10077_6", " 1_2_3", "1_2_3/.." no.
bool IsVersionFolderText(const std::string& version);

// The version shown to the player: for "A_B_C" whose A begins with a number
// N (read as ParseVersionTriple reads a piece), N cut into its millions (only
// when above 1,000,000), ten-thousands, hundreds and the rest, then C, then B,
// joined by "."; any other text unchanged. 10077_5_3 -> "1.0.77.3.5",
// 1234567_2_9 -> "1.23.45.67.9.2", 9999_1_0 -> "0.99.99.0.1",
// 10000_1_1 -> "0.100.0.1.1", "abc" -> "abc".
std::string FormatDisplayVersion(const std::string& version);
