// Page 1 of the pre-download tab box: the offer of the next version's
// pre-download, with its download (or continue) button.
//
//   auto page = std::make_unique<MainComponents::TabPreDlcBefore>(context);
//
// The offer's controls and answers come with the pre-download pages
// themselves; until then the page behaves as page 0.
//
// Thread rules: thread 0 only.
#pragma once

#include "windows/tab_pre_dlc.h"

namespace MainComponents {

class TabPreDlcBefore : public TabPreDlc {
 public:
  using TabPreDlc::TabPreDlc;
};

}  // namespace MainComponents
