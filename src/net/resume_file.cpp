/*
 * Keeps a download's progress in a JSON record beside its data file and decides whether a later
 * run may trust it. Writing stores the caller's ranges as they stand. Reading parses the record,
 * compares its MD5, then checks its ranges against a fresh cut of the file size and against the
 * length of the data file on disk. A record that parses but fails a check takes the data file with
 * it, so stale bytes are never resumed. The functions share no state except the files on disk.
 */
#include "net/resume_file.h"

#include <sys/stat.h>

#include <cerrno>

#include <algorithm>
#include <set>

#include <json/json.h>

#include "util/file_util.h"
#include "util/json_util.h"
#include "util/paths.h"

std::string ResumeFilePath(const std::string& path) { return path + ".cfg"; }

std::vector<DownloadRange> CutIntoRanges(int64_t size, bool withMd5) {
  std::vector<DownloadRange> ranges;
  if (size <= 0) return ranges;
  if (!withMd5) {
    ranges.push_back(DownloadRange{0, 0, size - 1});
    return ranges;
  }
  int32_t index = 0;
  for (int64_t begin = 0; begin < size; begin += kDownloadRangeSize, ++index) {
    // Ends are inclusive, hence the - 1, and the last range is cut short at the file's end. 70 MiB
    // gives 0-33554431, 33554432-67108863 and 67108864-73400319.
    ranges.push_back(DownloadRange{index, begin, std::min(begin + kDownloadRangeSize, size) - 1});
  }
  return ranges;
}

namespace {

// Data goes first: if only that deletion happens, a record that counts fetched bytes meets a
// length of 0 at the next read and is rejected.
void DeleteBoth(const std::string& path) {
  DeleteFileIfExists(path);
  DeleteFileIfExists(ResumeFilePath(path));
}

// The length of the data file, 0 when it does not exist; -1 when it is
// something other than a regular file or cannot be looked at.
int64_t DataFileLength(const std::string& path) {
  struct stat st;
  if (::stat(path.c_str(), &st) != 0) return errno == ENOENT ? 0 : -1;
  if (!S_ISREG(st.st_mode)) return -1;
  return static_cast<int64_t>(st.st_size);
}

// Whether the record's ranges (open and finished) fit the file's cut and the
// data file on disk.
bool RecordFitsFile(const std::vector<DownloadRange>& listed, const std::string& path, int64_t fileSize) {
  // Always the MD5 cut, so a single uncut range fits only a file of at most kDownloadRangeSize
  // bytes.
  const std::vector<DownloadRange> cut = CutIntoRanges(fileSize, true);
  if (cut.empty()) return false;
  std::set<int32_t> seen;
  int64_t needed = 0;  // the data file must be at least this long
  for (const DownloadRange& r : listed) {
    if (r.index < 0 || static_cast<size_t>(r.index) >= cut.size()) return false;
    if (!seen.insert(r.index).second) return false;
    const DownloadRange& whole = cut[static_cast<size_t>(r.index)];
    // Only begin moves as bytes arrive. It may reach one past the end, which marks a finished
    // range: begin 33554432 with end 33554431 for index 0.
    if (r.end != whole.end || r.begin < whole.begin || r.begin > whole.end + 1) return false;
    if (r.begin > whole.begin) needed = std::max(needed, r.begin);
  }
  // Ranges the record no longer lists were finished in full.
  for (const DownloadRange& whole : cut) {
    // For a 70 MiB file whose record lists only index 1, begun at 40 MiB, the unlisted index 2
    // raises the need to the full 70 MiB.
    if (seen.count(whole.index) == 0) needed = std::max(needed, whole.end + 1);
  }
  const int64_t length = DataFileLength(path);
  return length >= 0 && length <= fileSize && length >= needed;
}

bool ReadRecord(const std::string& path, Json::Value* root) {
  std::string text;
  if (!ReadWholeFile(ResumeFilePath(path), &text)) return false;
  return ParseJsonText(text, root, nullptr);
}

}  // namespace

ResumeRecord ReadResumeRecord(const std::string& path, const std::string& md5, int64_t fileSize,
                              std::vector<DownloadRange>* open) {
  Json::Value root;
  if (!ReadRecord(path, &root)) return ResumeRecord::kNone;
  if (!root.isObject() || !root["md5"].isString() || root["md5"].asString() != md5) {
    DeleteBoth(path);
    return ResumeRecord::kNone;
  }
  const Json::Value& list = root["infoList"];
  if (!list.isArray()) {
    DeleteBoth(path);
    return ResumeRecord::kNone;
  }
  std::vector<DownloadRange> listed;
  std::vector<DownloadRange> ranges;
  for (const Json::Value& element : list) {
    // The type checks come before the conversions because JsonCpp throws on a number that does not
    // fit the requested type.
    if (!element.isObject() || !element["index"].isInt() || !element["begin"].isInt64() ||
        !element["end"].isInt64()) {
      DeleteBoth(path);
      return ResumeRecord::kNone;
    }
    DownloadRange r{element["index"].asInt(), element["begin"].asInt64(), element["end"].asInt64()};
    // Finished ranges are kept here too, since leaving them out would hide duplicates and bad
    // bounds from RecordFitsFile.
    listed.push_back(r);
    if (!r.complete()) ranges.push_back(r);
  }
  if (!RecordFitsFile(listed, path, fileSize)) {
    DeleteBoth(path);
    return ResumeRecord::kNone;
  }
  // An empty "infoList" also ends here, provided the data file has exactly fileSize bytes.
  if (ranges.empty()) return ResumeRecord::kComplete;
  *open = std::move(ranges);
  return ResumeRecord::kOpen;
}

bool ReadResumeFile(const std::string& path, const std::string& md5, int64_t fileSize,
                    std::vector<DownloadRange>* open) {
  return ReadResumeRecord(path, md5, fileSize, open) == ResumeRecord::kOpen;
}

bool WriteResumeFile(const std::string& path, const std::string& md5,
                     const std::vector<DownloadRange>& ranges) {
  const std::string name = ResumeFilePath(path);
  std::string folder, file;
  if (SplitPath(name, &folder, &file) && !IsDirectory(folder)) CreateDirTree(folder);
  Json::Value root(Json::objectValue);
  root["md5"] = md5;
  Json::Value list(Json::arrayValue);
  for (const DownloadRange& r : ranges) {
    Json::Value element(Json::objectValue);
    element["index"] = r.index;
    element["begin"] = static_cast<Json::Int64>(r.begin);
    element["end"] = static_cast<Json::Int64>(r.end);
    list.append(element);
  }
  root["infoList"] = list;
  return WriteJsonFile(name, root);
}

bool CfgMd5Matches(const std::string& path, const std::string& md5) {
  Json::Value root;
  if (!ReadRecord(path, &root) || !root.isObject()) return false;
  const Json::Value& value = root["md5"];
  return value.isString() && value.asString() == md5;
}
