/*
 * Checks both functions by table: error numbers against their short kind, and the occupied-file
 * notice against what the string table hook returns. The notice test replaces the shared `text`
 * hook, so it keeps a copy of the hooks first and puts it back last.
 */
#include "update/file_occupied_text.h"

#include <string>

#include <gtest/gtest.h>

#include "core/dialog_requests.h"
#include "platform/os/error_numbers.h"

namespace {

TEST(ApplyErrorKindNameTest, NamesTheKnownNumbersAndSpellsOutTheRest) {
  struct Case {
    int32_t error;
    const char* kind;
  };
  // The numbers just outside a range are here too: -7 after -6, 10003 after 10002, and 4 between 3
  // and 5.
  const Case cases[] = {
      {2, "Missing"},       {3, "Missing"},      {5, "Denied"},       {8, "NoMemory"},    {14, "NoMemory"},
      {os::kErrorSharingViolation, "Occupied"}, {os::kErrorLockViolation, "Occupied"},
      {39, "DiskFull"},    {112, "DiskFull"},  {10000, "PatchFail"},
      {-1, "PatchFail"},    {-6, "PatchFail"},   {10001, "BadPatch"}, {10002, "BadPatch"}, {0, "0"},
      {4, "4"},             {-7, "-7"},          {10003, "10003"},    {183, "183"},
  };
  for (const Case& c : cases) EXPECT_EQ(ApplyErrorKindName(c.error), c.kind) << c.error;
}

TEST(GetFileOccupiedTextTest, TakesTheStringTablesTextElseTheEnglishOne) {
  const DialogRequestHooks saved = GetDialogRequestHooks();
  const std::string english =
      "Update failed because game resources are already in use. Please restart your computer and try again.";
  struct Case {
    const wchar_t* table;  // what the string table gives for the id
    std::string expected;
  };
  // The last UTF-8 literal is split after \xc4\x91 because the hex escape would otherwise take the
  // following "a" as another digit.
  const Case cases[] = {
      {L"", english},
      {L"STRING_ERROR_UPDATE_FILE_OCCUPIED", english},
      {L"T\u1ec7p \u0111ang b\u1eadn", "T\xe1\xbb\x87p \xc4\x91" "ang b\xe1\xba\xadn"},
  };
  for (const Case& c : cases) {
    const std::wstring text = c.table;
    GetDialogRequestHooks().text = [text](const std::string& id) {
      return id == "STRING_ERROR_UPDATE_FILE_OCCUPIED" ? text : std::wstring();
    };
    EXPECT_EQ(GetFileOccupiedText(), c.expected);
  }
  GetDialogRequestHooks().text = nullptr;
  EXPECT_EQ(GetFileOccupiedText(), english);
  GetDialogRequestHooks() = saved;
}

}  // namespace
