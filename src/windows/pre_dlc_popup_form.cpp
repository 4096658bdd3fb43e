#include "windows/pre_dlc_popup_form.h"

// The popup's labels come with its skin; until then there is nothing to set.
void PreDlcPopupForm::SetTexts(const std::wstring& /*timeText*/, const std::wstring& /*speedText*/) {}
