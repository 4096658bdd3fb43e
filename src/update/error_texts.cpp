/*
 * Turns raw messages, paths and error numbers into short readable text. SetSaveFailure joins a
 * shortened path and a worded cause into a state's two text fields. ApplyFailureKind tries the
 * short kind names first and falls back to the number with its words.
 */
#include "update/error_texts.h"

#include "platform/os/error_numbers.h"
#include "update/file_occupied_text.h"

namespace {

bool IsLineBreak(char c) { return c == '\n' || c == '\r' || c == '\t'; }

// The cast matters because char may be signed; 0xC0 keeps the top two bits, and 10 there marks a
// byte inside a character.
bool IsUtf8Continuation(char c) { return (static_cast<unsigned char>(c) & 0xC0) == 0x80; }

}  // namespace

std::string OneLineText(const std::string& text) {
  std::string line;
  for (size_t i = 0; i < text.size();) {
    if (!IsLineBreak(text[i])) {
      line += text[i++];
      continue;
    }
    // A break with the blanks around it becomes one blank.
    while (!line.empty() && line.back() == ' ') line.pop_back();
    while (i < text.size() && (IsLineBreak(text[i]) || text[i] == ' ')) ++i;
    // Adds no blank at the start or once the input has ended, so "\n\n" gives an empty line.
    if (!line.empty() && i < text.size()) line += ' ';
  }
  const size_t first = line.find_first_not_of(' ');
  if (first == std::string::npos) return std::string();
  return line.substr(first, line.find_last_not_of(' ') - first + 1);
}

std::string ShownPath(const std::string& path) {
  static constexpr char kCut[] = "...";
  if (path.size() <= kShownPathLimit) return path;
  // sizeof counts the closing zero, hence the minus one: 96 - 3 leaves 93 bytes of path.
  size_t start = path.size() - (kShownPathLimit - (sizeof(kCut) - 1));
  while (start < path.size() && IsUtf8Continuation(path[start])) ++start;
  // A cut at a folder boundary reads better, when one is close.
  const size_t slash = path.find('/', start);
  // Start moves only forward, by at most 31 bytes, so the result stays within the limit.
  if (slash != std::string::npos && slash - start < kShownPathLimit / 3) start = slash;
  return kCut + path.substr(start);
}

std::string WindowsErrorCause(int windowsError) {
  const std::string words = os::WindowsErrorText(windowsError);
  const std::string number = "(" + std::to_string(windowsError) + ")";
  return words.empty() ? "error " + number : words + " " + number;
}

std::string ErrorNumberText(int32_t error) {
  const std::string words = os::WindowsErrorText(error);
  return words.empty() ? std::to_string(error) : std::to_string(error) + ": " + words;
}

std::string ApplyFailureKind(int32_t error) {
  const std::string kind = ApplyErrorKindName(error);
  // A number without a kind comes back as its own digits, so equality means "no kind": 4242 goes
  // on to ErrorNumberText.
  return kind != std::to_string(error) ? kind : ErrorNumberText(error);
}

void SetSaveFailure(State* state, const std::string& path, int windowsError) {
  state->errorText = "Save Failed:" + ShownPath(path);
  state->errorDetail = WindowsErrorCause(windowsError);
}
