// The process entry: makes the program's folder the current directory, reads
// the command line and runs the mode it asks for.
#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

#include "core/command_line.h"
#include "core/paths.h"
#include "core/version_tool.h"
#include "platform/os/wide_text.h"

namespace {

int RunNormalStart(const CommandLineOptions& /*options*/) {
  std::fputs("launcher: the normal start is not available in this build\n", stderr);
  return 0;
}

}  // namespace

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
    case StartMode::kNormal:
      break;
  }
  return RunNormalStart(line.options);
}
