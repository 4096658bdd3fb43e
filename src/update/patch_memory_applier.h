// The whole-file patch applier: old file, new file and patch all held in
// memory at once. Suits small files; the apply step uses it when the
// server's patch option is 1. Its failures are told on standard output as
// one message each ("Corrupt patch\n", "old file: <path>", ...) and answered
// with -1.
//
//   if (ApplyPatchWhole("./launcher.exe", "./update/launcher.exe.new",
//                       "./update/launcher.exe.patch") != 0) {
//     ShowFailure(10000);
//   }
//
// Checks the patch's structure, not the MD5 of the result.
//
// Thread rules: keeps no state; any thread (the apply step calls it on
// thread 1).
#pragma once

#include <cstdint>
#include <string>

// Applies `patch` (a "BSDIFN40" patch of `patchLength` bytes) to the old
// bytes, writing exactly `newSize` bytes into `newBuffer`. Returns 0, or -1
// after a message when the patch is damaged or its new size is not
// `newSize`. REQUIRES: newBuffer holds newSize bytes; old holds oldSize
// bytes (may be null when oldSize is 0).
int ApplyPatchMemory(const uint8_t* old, int64_t oldSize, uint8_t* newBuffer, int64_t newSize,
                     const uint8_t* patch, int64_t patchLength);

// Reads the patch container and the old file, applies the patch in memory
// and writes the new file (created anew). Returns 0 or -1. Narrow paths are
// UTF-8.
int ApplyPatchWhole(const std::string& oldPath, const std::string& newPath, const std::string& patchPath);
int ApplyPatchWholeW(const std::wstring& oldPath, const std::wstring& newPath, const std::wstring& patchPath);
