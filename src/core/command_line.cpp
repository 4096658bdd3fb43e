/*
 * Sorts the start words into a mode by their count and word 1, and keeps the one options record of
 * the process. Parsing stores nothing: its options reach GetCommandLineOptions only through
 * SetCommandLineOptions.
 */
#include "core/command_line.h"

namespace {

// Takes a non-empty value that fits the option's buffer.
void TakeOption(const std::wstring& value, std::wstring* option, bool* given) {
  // Returning early leaves text and flag both unchanged, so they cannot disagree.
  if (value.empty() || value.size() > CommandLineOptions::kMaxLength) return;
  *option = value;
  *given = true;
}

CommandLineOptions& ProcessOptions() {
  // Built on first use; later writes take no lock, hence the set-before-threads rule.
  static CommandLineOptions options;
  return options;
}

}  // namespace

CommandLine ParseCommandLine(const std::vector<std::wstring>& words) {
  CommandLine line;
  const size_t count = words.size();
  // The count is tested first, so an empty list is never indexed.
  if (count == 5 && words[1] == L"replace") {
    line.mode = StartMode::kReplace;
    line.replaceSource = words[2];
    line.replaceTarget = words[3];
    line.runAfter = words[4];
  } else if (count == 3 && words[1] == L"make_version") {
    line.mode = StartMode::kMakeVersion;
    line.version = words[2];
  } else if (count == 3 && words[1] == L"make_dependence_version") {
    line.mode = StartMode::kMakeDependenceVersion;
    line.version = words[2];
  } else if ((count == 3 || count == 4) && words[1] == L"set_language") {
    // Each value is judged alone: an empty code does not discard a valid anti-alias word.
    TakeOption(words[2], &line.options.language, &line.options.languageGiven);
    if (count == 4) {
      TakeOption(words[3], &line.options.antiAliasWord, &line.options.antiAliasWordGiven);
    }
  } else if (count == 3 && words[1] == L"set_platform") {
    TakeOption(words[2], &line.options.platform, &line.options.platformGiven);
  }
  return line;
}

const CommandLineOptions& GetCommandLineOptions() { return ProcessOptions(); }

void SetCommandLineOptions(const CommandLineOptions& options) { ProcessOptions() = options; }
