// The resume side file of a download: the data file's path followed by
// ".cfg", a JSON object with the file's expected "md5" and its open ranges
// ("infoList" of {"index", "begin", "end"}), so that a later run goes on
// where this one stopped.
//
//   std::vector<DownloadRange> open;
//   switch (ReadResumeRecord(path, md5, size, &open)) {
//     case ResumeRecord::kOpen: ...       // resume these ranges
//     case ResumeRecord::kComplete: ...   // every byte is in: the MD5 decides
//     case ResumeRecord::kNone: ...       // fetch afresh
//   }
//   WriteResumeFile(path, md5, CutIntoRanges(size, true));   // durable
//
// A record is trusted only when it belongs to this very file: its MD5 is
// the expected one, every range it lists is one of the file's ranges (by the
// 32 MiB cut of `fileSize`), and the data file beside it is no longer than
// the file and long enough to hold every byte the record counts as fetched.
// A record that fails these checks is stale: it and the data file are
// deleted and the file is fetched afresh. A record whose every range is
// finished keeps its data file: a kill came between the last byte and the
// file's check, and the file's MD5 decides whether it is fetched again.
//
// Thread rules: no state; any thread, one writer per file at a time.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "net/download_types.h"

// `path` followed by ".cfg".
std::string ResumeFilePath(const std::string& path);

// The ranges of a file of `size` bytes (above 0): with an expected MD5 cut
// at every multiple of kDownloadRangeSize, without one a single range.
std::vector<DownloadRange> CutIntoRanges(int64_t size, bool withMd5);

// What a record says of its data file.
enum class ResumeRecord {
  kNone,      // no usable record
  kOpen,      // ranges are still to fetch
  kComplete,  // every range was written and recorded; the data file stays
};

// Reads the record of the data file `path`:
// - missing or unreadable, or not JSON: kNone, nothing deleted;
// - stale (another MD5, no "infoList" array, or a record that does not fit
//   the file, see above): the data file and the record are deleted; kNone;
// - every range finished: kComplete, nothing deleted;
// - otherwise kOpen, with `open` replaced by the open ranges in record
//   order (finished ones, whose begin has passed their end, left out).
ResumeRecord ReadResumeRecord(const std::string& path, const std::string& md5, int64_t fileSize,
                              std::vector<DownloadRange>* open);
// ReadResumeRecord(...) == ResumeRecord::kOpen.
bool ReadResumeFile(const std::string& path, const std::string& md5, int64_t fileSize,
                    std::vector<DownloadRange>* open);

// Writes the record (tab-indented JSON, members sorted) atomically, making
// its folder when missing. False when it could not be written; the old
// record then stays as it was.
bool WriteResumeFile(const std::string& path, const std::string& md5,
                     const std::vector<DownloadRange>& ranges);

// True when the record can be read and parsed and its "md5" is a string
// equal to `md5`. Deletes nothing.
bool CfgMd5Matches(const std::string& path, const std::string& md5);
