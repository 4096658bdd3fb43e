// The stand-in the main window builds for a "CefControl" of its skin when
// the browser engine is not running: a plain control that draws what its
// skin attributes give (colour, image, border) and has no web behaviour.
//
//   std::unique_ptr<ui::Control> view = std::make_unique<MainComponents::CefDummyControl>();
//   view->ApplyMarkupAttribute(L"bkcolor", L"transbkblack_p60");
//
// Thread rules: Runs on thread 0, as every control.
#pragma once

#include <string_view>

#include "platform/ui/control.h"

namespace MainComponents {

class CefDummyControl : public ui::Control {
 public:
  std::wstring_view GetType() const override { return L"CefControl"; }
};

}  // namespace MainComponents
