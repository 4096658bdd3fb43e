// Text layout flags of the kit's text drawing: alignment, one line or
// several, and the ellipsis at the end of text that does not fit. Left and
// top are the absence of the other flags.
//
//   uint32_t style = ui::kTextCenter | ui::kTextVCenter | ui::kTextSingleLine;
//
// Thread rules: plain values.
#pragma once

#include <cstdint>

namespace ui {

enum TextStyle : uint32_t {
  kTextLeft = 0,
  kTextTop = 0,
  kTextCenter = 1u << 0,   // horizontal centring
  kTextRight = 1u << 1,
  kTextVCenter = 1u << 2,  // vertical centring
  kTextBottom = 1u << 3,
  kTextSingleLine = 1u << 5,
  kTextEndEllipsis = 1u << 15,
};

}  // namespace ui
