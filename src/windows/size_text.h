// A byte count as the windows show sizes and speeds: below 2^20 bytes
// "%5.2fKB" of n / 2^10, below 2^30 "%5.2fM" of n / 2^20, else "%5.2fG" of
// n / 2^30, the quotient computed in single precision (n converted to a
// float, times 2^-10, 2^-20 or 2^-30).
//
//   FormatSizeText(512)      -> L" 0.50KB"
//   FormatSizeText(3 << 20)  -> L" 3.00M"
//
// Thread rules: none (pure).
#pragma once

#include <cstdint>
#include <string>

std::wstring FormatSizeText(uint64_t bytes);
