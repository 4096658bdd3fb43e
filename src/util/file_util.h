// Folder listing, creation and deletion, whole-file reading and writing,
// free disk space, program start and the read-into-buffer helper.
//
//   std::vector<std::string> files;
//   if (ListFilesRecursive("./cef", &files, {}) < 0) { /* cannot list */ }
//   std::string bytes;
//   if (ReadWholeFile("./save/gid.txt", &bytes)) ...
//   WriteWholeFile("./save/gid.txt", "42");   // durable: os::WriteFileDurably
//
// None of these throws; each reports by its result as its comment says.
// Narrow paths are UTF-8; each `W` twin takes a wide path and behaves alike.
// No state; callable from any thread.
#pragma once

#include <cstdint>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

// Appends the path of every file below `folder` (its own files first, then
// each subfolder's, subfolders in the order met). Paths are the folder
// normalised with "/" plus the names. Subfolders whose name is in
// `exclusions` (exact, case-sensitive) are not entered at any depth. Symbolic
// links are listed as files and never followed into. Returns the new size of
// `files`, or -1 (list untouched) when `folder` cannot be listed.
int ListFilesRecursive(const std::string& folder, std::vector<std::string>* files,
                       const std::vector<std::string>& exclusions);

// Replaces `names` with the names of the immediate subfolders of `folder`.
// Returns their count, or -1 when the folder cannot be listed.
int ListSubfolders(const std::string& folder, std::vector<std::string>* names);

// The folders CreateDirTree asks for, in order: each prefix of the path
// (normalised with a trailing "/") up to and including a separator after
// its first character, except "./". Empty for the empty path.
std::vector<std::string> DirTreePrefixes(const std::string& path);

// Creates the folder and every missing parent, never asking for "./".
// False only for the empty path; true otherwise whether or not the folders
// could be made.
bool CreateDirTree(const std::string& path);
// The same, for a caller that must know: 0 when the folder is there
// afterwards, else the errno of the first folder that could not be made
// (ENOTDIR when a file stands in the way; ENOENT for the empty path).
int MakeDirTree(const std::string& path);
bool CreateDirTreeW(const std::wstring& path);

// Deletes the folder and everything below it, read-only files included.
// A symbolic link is removed, never followed. Reports nothing.
void DeleteDirTree(const std::string& folder);
void DeleteDirTreeW(const std::wstring& folder);

// True when the path names an existing folder.
bool IsDirectory(const std::string& path);
bool IsDirectoryW(const std::wstring& path);

// Reads an open binary stream from its position to its end into `bytes` and
// closes it. False (bytes holding what was read) on a read error.
bool ReadStreamToString(std::ifstream& in, std::string* bytes);

// Replaces `bytes` with the whole file. True when the file was opened and
// read completely; false with `bytes` untouched otherwise.
bool ReadWholeFile(const std::string& path, std::string* bytes);
bool ReadWholeFileW(const std::wstring& path, std::string* bytes);

// Writes `bytes` as the file's whole content through the durable writer
// (platform/os/durable_file.h): after a kill or a power cut the file holds
// its old or its new content. True on success; on failure (errno set) the
// old file stays as it was.
bool WriteWholeFile(const std::string& path, const std::string& bytes);
bool WriteWholeFileW(const std::wstring& path, const std::string& bytes);

// Deletes the file (or link) when it exists and is no folder, and the
// temporary file a killed durable write of it left; reports nothing.
void DeleteFileIfExists(const std::string& path);

// Total bytes and bytes available to the user on the file system holding
// `path` (its nearest existing folder). False when the path is empty or the
// query fails.
bool GetFreeDiskSpace(const std::string& path, uint64_t* total, uint64_t* free);
bool GetFreeDiskSpaceW(const std::wstring& path, uint64_t* total, uint64_t* free);

// Starts `program` with `arguments` (split into words as a command line is,
// double quotes grouping) in `workingFolder` (the current one when empty).
// The program path is used as given (a relative one from the current
// folder), except that one pair of double quotes around all of it is
// dropped, so a caller may quote a path holding a blank. Does not wait and
// reports nothing; an empty program does nothing. Never goes through a
// shell; the child is reaped.
void RunProgram(const std::wstring& program, const std::wstring& arguments,
                const std::wstring& workingFolder);

// Reads `count` bytes from the file descriptor's current position into a new
// buffer one byte longer than `count` (the extra byte is 0). Returns the
// buffer and stores the count in `countRead` (when given) only when exactly
// `count` bytes were read; otherwise null. The descriptor is closed in every
// case.
std::unique_ptr<uint8_t[]> ReadHandleToBuffer(int fd, uint32_t count, uint32_t* countRead);
