// Page 3 of the pre-download tab box: the pre-download of the wanted
// version is complete.
//
//   auto page = std::make_unique<MainComponents::TabPreDlcFinish>(context);
//
// Its text and answer come with the pre-download pages themselves; until
// then the page behaves as page 0.
//
// Thread rules: thread 0 only.
#pragma once

#include "windows/tab_pre_dlc.h"

namespace MainComponents {

class TabPreDlcFinish : public TabPreDlc {
 public:
  using TabPreDlc::TabPreDlc;
};

}  // namespace MainComponents
