/*
 * Reads JSON version maps and apply lists, compares two maps and judges a pre-download's version.
 * Maps from a text or a file both end in ReadFileList, which passes the members it does not skip
 * to ReadEntry and swaps the finished map in at the end. ReadVersionText takes a shorter way and
 * looks at the version member alone. The set's version is stored as an entry under the key
 * "version", so reading, lookup and comparison treat that key apart from the file paths.
 */
#include "core/version_map.h"

#include <utility>

#include "core/version_triple.h"
#include "platform/os/wide_text.h"
#include "util/file_util.h"
#include "util/json_util.h"

namespace {

constexpr char kVersionKey[] = "version";

// Keys and texts from outside go into error texts: control characters are
// shown as "?" and long texts are cut.
std::string Quoted(const std::string& text) {
  std::string out = "\"";
  for (size_t i = 0; i < text.size() && i < 120; ++i) {
    // As unsigned char, UTF-8 bytes from 0x80 up are kept; as negative signed chars they would
    // fall below 0x20 and become "?".
    const unsigned char c = static_cast<unsigned char>(text[i]);
    out += (c < 0x20 || c == 0x7f) ? '?' : static_cast<char>(c);
  }
  if (text.size() > 120) out += "...";
  return out + "\"";
}

// Upper case is refused, so a digest has one spelling and DiffVersionMaps can compare the texts
// directly.
bool IsMd5Text(const std::string& text) {
  if (text.size() != 32) return false;
  for (char c : text) {
    if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
  }
  return true;
}

// "size": absent or null gives 0; otherwise an integral number in
// 0..2^31-1 (a real such as 5.0 counts, 5.5 does not).
bool ReadEntrySize(const Json::Value& entry, const std::string& key, int32_t* size,
                   std::string* error) {
  const Json::Value& value = entry["size"];
  if (value.isNull()) {
    *size = 0;
    return true;
  }
  // isInt has to come first: it turns away 2147483648, on which asInt would throw, and 5.5, which
  // asInt would cut to 5.
  if (!value.isInt() || value.asInt() < 0) {
    *error = "entry " + Quoted(key) + " has a size that is not an integer in 0..2147483647";
    return false;
  }
  *size = value.asInt();
  return true;
}

}  // namespace

bool IsPlainFolderName(const std::string& name) {
  return IsSafeRelativePath(name) && name.find('/') == std::string::npos;
}

bool IsSafeRelativePath(const std::string& path) {
  if (path.empty() || path[0] == '/') return false;
  size_t segmentStart = 0;
  // Runs one step past the last byte, so the end closes the final segment as a "/" would. For
  // "a/.." the step at i = 4 checks the segment from 2, "..", and refuses it; "a/" ends in an
  // empty segment.
  for (size_t i = 0; i <= path.size(); ++i) {
    if (i < path.size()) {
      const unsigned char c = static_cast<unsigned char>(path[i]);
      // On Windows "\" separates folders and ":" follows a drive letter. A NUL inside the text is
      // below 0x20 too, so it cannot cut the path short in a later C call.
      if (c < 0x20 || c == 0x7f || c == '\\' || c == ':') return false;
      if (c != '/') continue;
    }
    const std::string_view segment(path.data() + segmentStart, i - segmentStart);
    if (segment.empty() || segment == "." || segment == "..") return false;
    segmentStart = i + 1;
  }
  return true;
}

namespace {

// One member of the list as an entry; false with `error` naming what is
// wrong with it.
bool ReadEntry(const std::string& key, const Json::Value& member, VersionFileEntry* entry, std::string* error) {
  if (!member.isObject()) {
    *error = "entry " + Quoted(key) + " is not an object";
    return false;
  }
  if (!ReadEntrySize(member, key, &entry->size, error)) return false;
  // This key skips the path and digest checks below, since its md5 holds a text such as
  // "10077_5_3". Its size was checked above like any other.
  if (key == kVersionKey) {
    // The set's version in its second form: the text in "md5".
    if (!JsonValueText(member["md5"], &entry->md5)) {
      *error = "the version entry's md5 is not a text";
      return false;
    }
    return true;
  }
  if (!IsSafeRelativePath(key)) {
    *error = "entry " + Quoted(key) + " is not a relative path inside the folder";
    return false;
  }
  const Json::Value& md5 = member["md5"];
  // isString comes before asString, which would turn a number into text and throw on an array or
  // object.
  if (!md5.isString() || !IsMd5Text(md5.asString())) {
    *error = "entry " + Quoted(key) + " has no md5 of 32 lowercase hexadecimal digits";
    return false;
  }
  entry->md5 = md5.asString();
  return true;
}

}  // namespace

bool ReadFileList(const Json::Value& value, VersionMap* map, std::string* error,
                  std::vector<std::string>* dropped) {
  map->clear();
  if (!value.isObject()) {
    *error = "version map is not a JSON object";
    return false;
  }
  const Json::Value& listMember = value["list"];
  const bool fromRoot = listMember.isNull();
  if (!fromRoot && !listMember.isObject()) {
    *error = "\"list\" of the version map is not an object";
    return false;
  }
  const Json::Value& list = fromRoot ? value : listMember;

  VersionMap entries;
  for (auto it = list.begin(); it != list.end(); ++it) {
    const std::string key = it.name();
    const Json::Value& member = *it;
    // Without a "list" object the root's own fields sit among the entries.
    if (fromRoot && key == "list") continue;
    // A version text is skipped inside "list" as well as at the root; a version object goes on and
    // becomes an entry.
    if (key == kVersionKey && member.isString()) continue;
    VersionFileEntry entry;
    std::string refusal;
    if (!ReadEntry(key, member, &entry, &refusal)) {
      // Without `dropped` the first refused member ends the read, and `map` is still empty from
      // the clear at the top.
      if (dropped == nullptr) {
        *error = refusal;
        return false;
      }
      dropped->push_back(refusal);
      continue;
    }
    entries.emplace(key, std::move(entry));
  }
  map->swap(entries);
  return true;
}

bool ParseVersionMap(const std::string& text, VersionMap* map, std::string* error,
                     std::vector<std::string>* dropped) {
  if (text.empty()) {
    *error = "the version map is empty";
    return false;
  }
  Json::Value root;
  std::string parseError;
  if (!ParseJsonText(text, &root, &parseError)) {
    *error = parseError.empty() ? "the version map is not JSON" : parseError;
    return false;
  }
  // ReadFileList empties the map it is given, so it gets a local one and the caller's map changes
  // only after success.
  VersionMap entries;
  if (!ReadFileList(root, &entries, error, dropped)) return false;
  map->swap(entries);
  return true;
}

bool ReadVersionMapFile(const std::wstring& path, VersionMap* map, std::string* error) {
  // ParseVersionMap leaves its map alone on failure, so without this clear old entries would
  // survive a broken file.
  map->clear();
  std::string bytes;
  if (!ReadWholeFileW(path, &bytes)) {
    *error = "cannot read " + Quoted(os::WideToUtf8(path));
    return false;
  }
  return ParseVersionMap(bytes, map, error);
}

bool IsValidJson(const char* bytes, size_t length, std::string* error) {
  if (bytes == nullptr || length == 0) {
    *error = "empty text";
    return false;
  }
  Json::Value root;
  return ParseJsonText(std::string(bytes, length), &root, error);
}

std::string GetMapVersion(const VersionMap& map) {
  auto it = map.find(kVersionKey);
  return it == map.end() ? std::string() : it->second.md5;
}

// `local` is a copy because the loop strikes off the keys both maps hold; what remains is
// obsolete. Local {a, b} against remote {b, c} fetches c, strikes off b and reports a.
void DiffVersionMaps(VersionMap local, const VersionMap& remote, VersionMap* fetch,
                     std::vector<std::string>* obsolete) {
  fetch->clear();
  if (local.empty()) {
    *fetch = remote;
  } else {
    for (const auto& [key, entry] : remote) {
      auto found = local.find(key);
      if (found == local.end()) {
        fetch->emplace(key, entry);
        continue;
      }
      if (found->second.md5 != entry.md5) fetch->emplace(key, entry);
      // Erased after the md5 comparison, since erasing makes `found` invalid.
      local.erase(found);
    }
    for (const auto& [key, entry] : local) obsolete->push_back(key);
  }
  // Done after both branches, as either can bring the version entry in.
  fetch->erase(kVersionKey);
}

void ReadVersionText(const std::wstring& path, std::string* text, const std::string& defaultText) {
  *text = defaultText;
  std::string bytes;
  Json::Value root;
  std::string error;
  if (!ReadWholeFileW(path, &bytes) || !ParseJsonText(bytes, &root, &error) || !root.isObject()) {
    return;
  }
  Json::Value version;
  if (!FindJsonMember(root, kVersionKey, &version)) return;
  if (version.isString()) {
    *text = version.asString();
  } else if (version.isObject()) {
    // An object replaces the default even without an md5: {"size": 0} gives "".
    std::string md5;
    // A "md5" that is an array or an object gives no text.
    if (!JsonValueText(version["md5"], &md5)) md5.clear();
    *text = md5;
  }
}

bool ReadApplyList(const std::string& path, ApplyList* list) {
  std::string bytes;
  Json::Value root;
  std::string error;
  if (!ReadWholeFile(path, &bytes) || !ParseJsonText(bytes, &root, &error) || !root.isObject()) {
    return false;
  }
  const Json::Value& version = root[kVersionKey];
  if (!version.isString()) return false;
  list->version = version.asString();
  const Json::Value& files = root["fileList"];
  if (!files.isArray()) return false;
  std::vector<std::string> paths;
  for (const Json::Value& element : files) {
    std::string text;
    // Elements with no text form are left out: ["a", 5, ["x"]] gives "a" and "5".
    if (JsonValueText(element, &text)) paths.push_back(std::move(text));
  }
  list->fileList.swap(paths);
  return true;
}

bool WriteApplyList(const std::string& path, const ApplyList& list) {
  if (list.version.empty() || list.fileList.empty()) return false;
  Json::Value root(Json::objectValue);
  root[kVersionKey] = list.version;
  // The assignment yields a reference to the member inside `root`, so the appends go straight into
  // it.
  Json::Value& files = root["fileList"] = Json::Value(Json::arrayValue);
  for (const std::string& file : list.fileList) files.append(file);
  return WriteJsonFile(path, root);
}

int ComparePreDownloadVersion(const std::string& preDownload, const std::string& local,
                              const std::string& remote) {
  if (preDownload.empty()) return 0;
  if (local.empty()) return -1;
  VersionTriple pre, installed;
  if (!ParseVersionTriple(preDownload, &pre)) return -2;
  if (!ParseVersionTriple(local, &installed)) return -3;
  if (!remote.empty()) {
    VersionTriple announced;
    if (!ParseVersionTriple(remote, &announced)) return -4;
    // With 10077_5_3 installed and 10078_0_0 announced, a pre-download of 10079_0_0 gives -5,
    // 10077_9_9 gives -7, and 10078_0_0 passes on to the last line for 1.
    if (announced != installed) {
      if (pre < announced) return -7;
      if (pre > announced) return -5;
    }
  }
  return pre > installed ? 1 : -6;
}
