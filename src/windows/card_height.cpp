/*
 * Clamps the content's height between the skin's height and an upper limit worked out first.
 */
#include "windows/card_height.h"

#include <algorithm>

int FitCardHeight(int skinHeight, int ownerClientHeight, int contentHeight) {
  int upper = 2 * skinHeight;
  // An owner of 200 under a skin of 320 gives a limit of 320, not 200.
  if (ownerClientHeight > 0) upper = std::max(skinHeight, std::min(upper, ownerClientHeight));
  return std::max(skinHeight, std::min(upper, contentHeight));
}
