/*
 * Keeps a list of refused patch paths for a single version in one file of the update folder.
 * Lookups and additions both start from ReadRecord, so a missing file and another version's list
 * look the same: empty.
 */
#include "update/apply_patch_refusals.h"

#include <algorithm>

#include "core/version_map.h"
#include "util/file_util.h"
#include "util/paths.h"

namespace {

std::string RecordPath(const std::string& updateFolder) { return JoinPath(updateFolder, kPatchRefusedListName); }

// The record of `version`; empty when there is none of that version.
ApplyList ReadRecord(const std::string& updateFolder, const std::string& version) {
  ApplyList record;
  if (!ReadApplyList(RecordPath(updateFolder), &record) || record.version != version) record = ApplyList();
  // Set even on an empty record, so that RefusePatch writes its path under the version asked for.
  record.version = version;
  return record;
}

}  // namespace

bool RefusePatch(const std::string& updateFolder, const std::string& version, const std::string& path) {
  ApplyList record = ReadRecord(updateFolder, version);
  if (std::find(record.fileList.begin(), record.fileList.end(), path) == record.fileList.end()) {
    // A path refused twice is listed once.
    record.fileList.push_back(path);
  }
  return WriteApplyList(RecordPath(updateFolder), record);
}

bool IsPatchRefused(const std::string& updateFolder, const std::string& version, const std::string& path) {
  if (version.empty()) return false;
  const ApplyList record = ReadRecord(updateFolder, version);
  return std::find(record.fileList.begin(), record.fileList.end(), path) != record.fileList.end();
}

void ClearRefusedPatches(const std::string& updateFolder) { DeleteFileIfExists(RecordPath(updateFolder)); }
