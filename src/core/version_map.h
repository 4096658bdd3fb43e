// Version maps: the files of a set (the game, the launcher, a pre-download),
// each with the MD5 text and size of its content, plus the set's version;
// the comparison that turns a local and a remote map into the files to fetch;
// the apply list of an interrupted game update; the pre-download version
// comparison.
//
//   VersionMap remote; std::string error;
//   if (!ParseVersionMap(replyText, &remote, &error)) { /* refuse the reply */ }
//   VersionMap fetch; std::vector<std::string> obsolete;
//   DiffVersionMaps(local, remote, &fetch, &obsolete);
//
// Version maps come from content servers: the readers check every entry
// (path, digest, size) and fail with an error text instead of taking an entry
// that could steer a path out of its folder. Nothing here throws.
//
// Thread rules: no state; callable from any thread.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include <json/json.h>

// One file of a version map. For the entry keyed "version" the md5 field
// holds the set's version text instead of a digest.
struct VersionFileEntry {
  std::string md5;
  int32_t size = 0;

  bool operator==(const VersionFileEntry&) const = default;
};

// Relative path ("/" separators) -> entry, ordered by the bytes of the path.
using VersionMap = std::map<std::string, VersionFileEntry>;

// True for a relative path that stays inside its folder: not empty, no
// leading "/", no empty, "." or ".." segment, no "\", ":" or control
// character.
bool IsSafeRelativePath(const std::string& path);

// True for one plain path segment (IsSafeRelativePath without a "/"): what a
// version text from a server must be before it names a folder.
bool IsPlainFolderName(const std::string& name);

// Parses the JSON text (the reader's default settings) and reads its entries
// with ReadFileList. False, with `map` untouched and `error` set, when the
// text is empty, does not parse or holds an entry ReadFileList refuses
// (unless `dropped` is given: see there).
bool ParseVersionMap(const std::string& text, VersionMap* map, std::string* error,
                     std::vector<std::string>* dropped = nullptr);

// Replaces `map` with the entries of the value's "list" object, or of the
// value itself when "list" is missing or null (the null "list" member is then
// skipped). A member "version" holding a string is the set's version in its
// first form and is skipped too. Each entry
// must be an object with "md5" (32 lowercase hexadecimal digits) and "size"
// (an integer in 0..2^31-1, 0 when absent) under a key IsSafeRelativePath
// accepts. A member "version" that is an object is the set's version: its
// "md5" is taken as text. Any other member (null, a string, a number, an
// array, a bad key, digest or size) makes the result false with `error` naming
// it and `map` empty; with `dropped` given, such a member is left out
// instead and the reason appended there (a list whose entries each stand
// alone, such as the patch list).
bool ReadFileList(const Json::Value& value, VersionMap* map, std::string* error,
                  std::vector<std::string>* dropped = nullptr);

// Empties `map`, reads the file and parses it with ParseVersionMap. False
// when the file cannot be read or parsed (`map` then stays empty).
bool ReadVersionMapFile(const std::wstring& path, VersionMap* map, std::string* error);

// True when the bytes are not empty and parse as JSON with the reader's
// default settings.
bool IsValidJson(const char* bytes, size_t length, std::string* error);

// The md5 text of the entry keyed "version", or "".
std::string GetMapVersion(const VersionMap& map);

// Replaces `fetch` with the remote entries that the local map lacks or holds
// with another md5 text (sizes are not compared) and appends to `obsolete`,
// in key order, the local paths the remote map no longer lists. The
// "version" entry is never fetched.
void DiffVersionMaps(VersionMap local, const VersionMap& remote, VersionMap* fetch,
                     std::vector<std::string>* obsolete);

// `text` := `defaultText`, then the version of a version-map file: its
// "version" member (found with FindJsonMember) when a string, the text of its
// "md5" member when an object. A file that cannot be read or parsed, or
// holds no usable "version", leaves the default.
void ReadVersionText(const std::wstring& path, std::string* text, const std::string& defaultText);

// The files of the game version being applied that are already in place,
// stored as "apply_list.txt" in the update folder.
struct ApplyList {
  std::string version;
  std::vector<std::string> fileList;
};

// Reads {"version": text, "fileList": [texts]}. False when the file cannot be
// read or parsed, its root is not an object or "version" is not a string
// (`list` untouched), or "fileList" is not an array (the version is then
// already taken). True when both were taken.
bool ReadApplyList(const std::string& path, ApplyList* list);

// Writes the list (tab-indented, atomically) only when its version and its
// file list are both non-empty; otherwise an existing file stays. True when
// the file was written.
bool WriteApplyList(const std::string& path, const ApplyList& list);

// Whether the pre-download of `preDownload` may go on, given the installed
// (`local`) and the announced (`remote`, may be empty) game version:
//   1  newer than local, and remote is empty, equals local or equals the
//      pre-download (versions compared by their three numbers)
//   0  no pre-download version        -1  no local version
//  -2  pre-download not a triple      -3  local not a triple
//  -4  remote given but not a triple
//  -5  remote differs from local and the pre-download is newer than remote
//  -6  the pre-download is not newer than local
//  -7  remote differs from local and the pre-download is older than remote
int ComparePreDownloadVersion(const std::string& preDownload, const std::string& local,
                              const std::string& remote);
