// The launcher's command line: which way the process starts (a one-shot mode
// or the normal start) and the options the normal start records.
//
//   CommandLine line = ParseCommandLine({L"launcher.exe", L"set_language", L"fr"});
//   // line.mode == StartMode::kNormal, line.options.languageGiven == true
//
// The words are counted with the program name as word 0; values are taken,
// and the mode words compared, exactly and case-sensitively. Any count or
// first word not listed below is the normal start:
//   5 words: replace <source> <target> <run after>
//   3 words: make_version <version> | make_dependence_version <version>
//            set_language <code> | set_platform <name>
//   4 words: set_language <code> <anti-alias word>
// An option value that is empty or 32 characters or longer is not given.
//
// ParseCommandLine is a pure function: callable from any thread. The
// process's options are set once by the process entry before any thread
// starts and only read afterwards.
#pragma once

#include <string>
#include <vector>

// The values the normal start takes from the command line. Written once
// before any thread starts, read-only afterwards.
struct CommandLineOptions {
  // At most this many characters; a longer value is not given.
  static constexpr size_t kMaxLength = 31;

  std::wstring language;
  bool languageGiven = false;
  std::wstring platform;
  bool platformGiven = false;
  std::wstring antiAliasWord;
  bool antiAliasWordGiven = false;
};

enum class StartMode {
  kNormal,
  kReplace,               // self-replacement copy
  kMakeVersion,           // version-map tool, launcher files
  kMakeDependenceVersion  // version-map tool, "dependence" folder
};

struct CommandLine {
  StartMode mode = StartMode::kNormal;
  // kMakeVersion, kMakeDependenceVersion: the version text (may be empty).
  std::wstring version;
  // kReplace: copy `replaceSource` over `replaceTarget`, then start
  // `runAfter` when it is not empty.
  std::wstring replaceSource;
  std::wstring replaceTarget;
  std::wstring runAfter;
  // kNormal only.
  CommandLineOptions options;
};

CommandLine ParseCommandLine(const std::vector<std::wstring>& words);

// The options of this process's normal start: none given until the process
// entry sets them. REQUIRES: SetCommandLineOptions runs before any thread of
// the launcher starts.
const CommandLineOptions& GetCommandLineOptions();
void SetCommandLineOptions(const CommandLineOptions& options);
