/*
 * Supplies the wording for files in use and sorts apply error numbers into short kind names.
 * Several numbers share one kind, which hides the exact number from the reader.
 */
#include "update/file_occupied_text.h"

#include "core/dialog_requests.h"
#include "platform/os/error_numbers.h"

namespace {

constexpr char kOccupiedTextId[] = "STRING_ERROR_UPDATE_FILE_OCCUPIED";
constexpr char kOccupiedTextEnglish[] =
    "Update failed because game resources are already in use. Please restart your computer and try again.";

}  // namespace

std::string GetFileOccupiedText() {
  std::string text = GetUiTextUtf8(kOccupiedTextId);
  // A lookup that returns nothing or echoes the id counts as untranslated, so the player gets the
  // English sentence, not a raw id.
  if (text.empty() || text == kOccupiedTextId) return kOccupiedTextEnglish;
  return text;
}

std::string ApplyErrorKindName(int32_t error) {
  switch (error) {
    case 2:
    case 3:
      return "Missing";
    case 5:
      return "Denied";
    case 8:
    case 14:
      return "NoMemory";
    case os::kErrorSharingViolation:
    case os::kErrorLockViolation:
      return "Occupied";
    case 39:
    case 112:
      return "DiskFull";
    case 10000:
    case -1:
    case -2:
    case -3:
    case -4:
    case -5:
    case -6:
      return "PatchFail";
    case 10001:
    case 10002:
      return "BadPatch";
    default:
      // ApplyFailureKind compares against these exact digits to detect a missing kind; other
      // wording here would break its fallback.
      return std::to_string(error);
  }
}
