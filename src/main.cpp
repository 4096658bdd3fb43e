// The process entry: makes the program's folder the current directory, reads
// the command line and runs the mode it asks for: the replace copy, the
// version-map tool, or the normal start.
#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

#include "core/command_line.h"
#include "core/normal_start.h"
#include "core/self_replace.h"
#include "core/version_tool.h"
#include "net/event_reports.h"
#include "net/net_hooks.h"
#include "platform/os/wide_text.h"
#include "uikit_ext/font_install.h"
#include "uikit_ext/uikit_hooks.h"
#include "update/update_states.h"
#include "util/paths.h"
#include "windows/window_hooks.h"

int main(int argc, char** argv) {
  // Every path of the launcher's own is relative to the program folder.
  const std::string programFolder = GetModuleDirectory();
  if (chdir(programFolder.c_str()) != 0) {
    std::fprintf(stderr, "launcher: cannot enter the program folder %s\n", programFolder.c_str());
  }

  std::vector<std::wstring> words;
  words.reserve(static_cast<size_t>(argc > 0 ? argc : 0));
  for (int i = 0; i < argc; ++i) words.push_back(os::Utf8ToWide(argv[i]));

  const CommandLine line = ParseCommandLine(words);
  switch (line.mode) {
    case StartMode::kMakeVersion:
      return MakeVersionMap(line.version);
    case StartMode::kMakeDependenceVersion:
      return MakeDependenceVersionMap(line.version);
    case StartMode::kReplace:
      RunReplaceMode(line.replaceSource, line.replaceTarget, line.runAfter);
    case StartMode::kNormal:
      break;
  }
  // The layers above the core hook themselves in before any thread starts.
  InstallNetHooks();
  InstallReportHooks();
  InstallUpdateStates();
  InstallUiHooks();
  InstallFontHooks();
  InstallWindowHooks();
  SetCommandLineOptions(line.options);
  return RunNormalStart();
}
