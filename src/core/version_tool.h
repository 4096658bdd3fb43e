// The version-map tool: run as "launcher.exe make_version <version>" (or
// make_dependence_version) in the folder of a launcher build, it hashes the
// build's files and writes the version map the launcher's own update is
// compared against.
//
//   int code = MakeVersionMap(L"2.3.1");   // writes ./launcher_version_map.txt
//   return code;                            // the process's exit code
//
// Both work on the current directory (the program folder). Problems are
// written to stderr, one line each ("make_version: missing ./LomaN.ttf").
// Thread rules: runs on the process's only thread, before anything starts.
#pragma once

#include <string>

// Hashes launcher.exe, resources.zip, the five fonts and every file below
// "./cef" and writes "./launcher_version_map.txt". An empty version text
// writes "1.0.0". Returns 0, or 1 when a fixed file was missing, a file could
// not be read or is 2 GiB or larger (each is left out of the map), or the map
// could not be written.
int MakeVersionMap(const std::wstring& version);

// The same for every file below "./dependence", written to
// "./dependence_version_map.txt".
int MakeDependenceVersionMap(const std::wstring& version);
