// whole_file_writer: writes one file as the launcher writes the files it
// must not lose (WriteWholeFile: a temporary file, flushed, renamed into
// place, the folder flushed), so that a test can watch its system calls.
//
//   whole_file_writer TARGET TEXT
//
// Exit status: 0 when TARGET holds TEXT, 1 when the write failed, 2 for bad
// arguments.
#include <cstdio>

#include "util/file_util.h"

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: whole_file_writer TARGET TEXT\n");
    return 2;
  }
  return WriteWholeFile(argv[1], argv[2]) ? 0 : 1;
}
