// Crash trials: the download driver fetches three files of 40-70 MiB from
// nginx, is killed with SIGKILL at random points (seeded), and is started
// again over the same folder until a run finishes. At the end every file has
// its MD5, and the access log shows that no byte the killed run had
// recorded as written was fetched again: no run asked again for a range
// that the resume records counted as finished, nor for a file that was
// verified or recorded whole, and every resumed range went on from the
// position its record names.
//
// Each run asks for its files under a prefix of its own ("/slow/rN/", links
// to the one content folder), so the log tells the runs apart even when
// nginx logs a killed run's requests late. The files are served at a fixed
// rate per request, so that a kill lands in the middle of the transfers.

#include <signal.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iostream>
#include <map>
#include <memory>
#include <optional>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>
#include <json/json.h>
#include <openssl/evp.h>

#include "net/download_types.h"
#include "net/resume_file.h"
#include "testing/content_server/content_server_fixture.h"
#include "testing/support/scratch_folder_for_tests.h"
#include "util/json_util.h"

namespace {

using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

constexpr int64_t kMiB = 1024 * 1024;
constexpr int kFiles = 3;
// Per request; five requests run at a time. A clean run takes about five
// seconds at this rate.
constexpr int64_t kServeRate = 12 * kMiB;
constexpr auto kTrialTime = std::chrono::seconds(50);

struct TestFile {
  std::string name;
  int64_t size = 0;
  std::string md5;
};

// The MD5 of a file by OpenSSL, a digest independent of the launcher's own;
// "" when the file cannot be read.
std::string OpenSslFileMd5(const std::string& path, int64_t* count) {
  std::ifstream in(path, std::ios::binary);
  std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> md(EVP_MD_CTX_new(), &EVP_MD_CTX_free);
  if (!in || !md || EVP_DigestInit_ex(md.get(), EVP_md5(), nullptr) != 1) return std::string();
  std::vector<char> block(1 << 20);
  *count = 0;
  while (in) {
    in.read(block.data(), static_cast<std::streamsize>(block.size()));
    const std::streamsize n = in.gcount();
    if (n <= 0) break;
    EVP_DigestUpdate(md.get(), block.data(), static_cast<size_t>(n));
    *count += n;
  }
  if (in.bad()) return std::string();
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int length = 0;
  EVP_DigestFinal_ex(md.get(), digest, &length);
  static const char kHex[] = "0123456789abcdef";
  std::string text;
  for (unsigned int i = 0; i < length; ++i) {
    text += kHex[digest[i] >> 4];
    text += kHex[digest[i] & 15];
  }
  return text;
}

// Writes `size` bytes of a seeded xorshift stream.
void WriteRandomFile(const std::string& path, int64_t size, uint64_t seed) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  std::vector<uint64_t> block(1 << 17);  // 1 MiB
  uint64_t x = seed * 0x9E3779B97F4A7C15ull + 0x632BE59BD9B4E019ull;
  for (int64_t left = size; left > 0;) {
    for (uint64_t& word : block) {
      x ^= x << 13;
      x ^= x >> 7;
      x ^= x << 17;
      word = x;
    }
    const size_t n = static_cast<size_t>(std::min<int64_t>(left, static_cast<int64_t>(block.size() * 8)));
    out.write(reinterpret_cast<const char*>(block.data()), static_cast<std::streamsize>(n));
    left -= static_cast<int64_t>(n);
  }
  out.close();
  EXPECT_TRUE(out.good()) << path;
}

// What a killed run left behind for one file, read without touching it.
struct FileSnapshot {
  enum Kind {
    kNothing,     // neither data file nor record: fetched afresh
    kVerified,    // a data file without a record: done and checked
    kResumable,   // a record with open ranges: only those are fetched
    kAllDone,     // a record whose every range is finished: kept, decided by its MD5
    kUnreadable,  // a record that is not one: fetched afresh
  };
  Kind kind = kNothing;
  std::vector<DownloadRange> open;  // kResumable only
};

FileSnapshot Snapshot(const std::string& path, const TestFile& file) {
  FileSnapshot s;
  const bool data = std::filesystem::exists(path);
  Json::Value root;
  if (!std::filesystem::exists(ResumeFilePath(path))) {
    s.kind = data ? FileSnapshot::kVerified : FileSnapshot::kNothing;
    return s;
  }
  if (!ReadJsonFile(ResumeFilePath(path), &root) || !root.isObject() || !root["infoList"].isArray() ||
      root["md5"].asString() != file.md5) {
    s.kind = FileSnapshot::kUnreadable;
    return s;
  }
  for (const Json::Value& r : root["infoList"]) {
    DownloadRange range{r["index"].asInt(), r["begin"].asInt64(), r["end"].asInt64()};
    if (!range.complete()) s.open.push_back(range);
  }
  s.kind = s.open.empty() ? FileSnapshot::kAllDone : FileSnapshot::kResumable;
  return s;
}

// One request of the access log, as far as the trials care.
struct Request {
  int run = -1;
  std::string name;
  int64_t first = -1;
  int64_t last = -1;
};

std::optional<Request> ParseRequest(const AccessRecord& record) {
  std::string uri = record.uri.substr(0, record.uri.find('?'));
  const std::string prefix = "/slow/r";
  if (uri.rfind(prefix, 0) != 0) return std::nullopt;
  const size_t slash = uri.find('/', prefix.size());
  if (slash == std::string::npos) return std::nullopt;
  Request r;
  r.run = std::stoi(uri.substr(prefix.size(), slash - prefix.size()));
  r.name = uri.substr(slash + 1);
  long long first = -1, last = -1;
  if (std::sscanf(record.range.c_str(), "bytes=%lld-%lld", &first, &last) != 2) return std::nullopt;
  r.first = first;
  r.last = last;
  return r;
}

class DownloadResumeTrial : public ::testing::TestWithParam<uint32_t> {
 protected:
  void SetUp() override {
    const Clock::time_point t0 = Clock::now();
    rng_.seed(GetParam());
    std::filesystem::create_directories(scratch_.Path("root/files"));
    std::uniform_int_distribution<int64_t> size(40 * kMiB, 70 * kMiB);
    std::ofstream manifest(scratch_.Path("manifest.txt"));
    for (int i = 0; i < kFiles; ++i) {
      TestFile f;
      f.name = "f" + std::to_string(i) + ".bin";
      f.size = size(rng_);
      const std::string path = scratch_.Path("root/files/" + f.name);
      WriteRandomFile(path, f.size, GetParam() * 131u + i);
      int64_t count = 0;
      f.md5 = OpenSslFileMd5(path, &count);
      ASSERT_EQ(count, f.size) << path;
      manifest << f.name << " " << f.md5 << " " << f.size << "\n";
      files_.push_back(f);
    }
    manifest.close();
    std::cout << "data " << std::chrono::duration_cast<milliseconds>(Clock::now() - t0).count() << " ms\n";
    ContentServer::Options options;
    options.slowRate = kServeRate;
    options.maxSeconds = 180;
    ASSERT_TRUE(server_.Start(scratch_.Path("root"), scratch_.Path("nginx"), options)) << server_.error();
    std::cout << "server " << std::chrono::duration_cast<milliseconds>(Clock::now() - t0).count() << " ms\n";
  }

  std::string Target(const std::string& name) const { return scratch_.Path("target/" + name); }

  // Starts run `run` of the driver under its own URL prefix.
  void StartRun(test_peers::PeerChild* child, int run) {
    const std::string link = scratch_.Path("root/r" + std::to_string(run));
    std::filesystem::create_directory_symlink("files", link);
    const std::string base = server_.SlowBaseUrl() + "r" + std::to_string(run) + "/";
    ASSERT_TRUE(child->Spawn({DOWNLOAD_DRIVER_PATH, base, server_.CaFile(), scratch_.Path("manifest.txt"),
                              scratch_.Path("target"), "--progress-ms", "50"}));
  }

  // Reads the driver's lines until `stop` holds for one, the driver ends or
  // `until` passes; true when `stop` held.
  bool ReadUntil(test_peers::PeerChild* child, Clock::time_point until,
                 const std::function<bool(const std::string&)>& stop) {
    while (Clock::now() < until) {
      const auto left = std::chrono::duration_cast<milliseconds>(until - Clock::now());
      std::optional<std::string> line = child->ReadLine(std::min(left, milliseconds(50)));
      if (line) {
        lines_.push_back(*line);
        if (stop(*line)) return true;
        continue;
      }
      if (stop(std::string())) return true;
      if (child->Wait(milliseconds(0)) >= 0) return false;
      std::this_thread::sleep_for(milliseconds(2));  // after the end of output
    }
    return false;
  }

  // Drains the output for `span`; false when the driver ended meanwhile.
  bool Wait(test_peers::PeerChild* child, milliseconds span) {
    const bool finished = ReadUntil(child, Clock::now() + span, [](const std::string& line) {
      return line.rfind("finished", 0) == 0;
    });
    return !finished && child->Wait(milliseconds(0)) < 0;
  }

  // True when some record shows a range that has made progress on disk.
  bool SomeRecordHasProgress() {
    for (const TestFile& f : files_) {
      FileSnapshot s = Snapshot(Target(f.name), f);
      if (s.kind != FileSnapshot::kResumable) continue;
      const std::vector<DownloadRange> whole = CutIntoRanges(f.size, true);
      for (const DownloadRange& r : s.open) {
        if (r.index >= 0 && static_cast<size_t>(r.index) < whole.size() &&
            r.begin > whole[static_cast<size_t>(r.index)].begin) {
          return true;
        }
      }
    }
    return false;
  }

  // The progress fraction of the last "progress" line, 0 before one.
  double LastProgress() const {
    for (auto it = lines_.rbegin(); it != lines_.rend(); ++it) {
      long long done = 0, total = 0;
      if (std::sscanf(it->c_str(), "progress %lld %lld", &done, &total) == 2 && total > 0) {
        return static_cast<double>(done) / static_cast<double>(total);
      }
    }
    return 0;
  }

  // Checks the requests of run `run` against what the run before it left.
  void CheckRun(int run, const std::vector<Request>& requests, const std::map<std::string, FileSnapshot>& before) {
    std::set<std::pair<std::string, int>> seen;
    for (const Request& r : requests) {
      if (r.run != run) continue;
      const auto file = std::find_if(files_.begin(), files_.end(), [&](const TestFile& f) { return f.name == r.name; });
      ASSERT_NE(file, files_.end()) << r.name;
      const std::vector<DownloadRange> whole = CutIntoRanges(file->size, true);
      const auto range = std::find_if(whole.begin(), whole.end(), [&](const DownloadRange& w) {
        return r.first >= w.begin && r.first <= w.end;
      });
      ASSERT_NE(range, whole.end()) << r.name << " " << r.first;
      const bool firstOfRange = seen.insert({r.name, range->index}).second;
      const std::string what = "run " + std::to_string(run) + ", " + r.name + " bytes " + std::to_string(r.first) +
                               "-" + std::to_string(r.last) + " (range " + std::to_string(range->index) + ")";
      EXPECT_EQ(r.last, range->end) << what;
      const FileSnapshot& s = before.at(r.name);
      refetched_ += RecordedBytesAsked(s, *range, r);
      switch (s.kind) {
        case FileSnapshot::kVerified:
          ADD_FAILURE() << what << ": the file was already verified";
          break;
        case FileSnapshot::kAllDone:
          ADD_FAILURE() << what << ": every range of the file was recorded as written";
          break;
        case FileSnapshot::kResumable: {
          const auto open = std::find_if(s.open.begin(), s.open.end(),
                                         [&](const DownloadRange& o) { return o.index == range->index; });
          if (open == s.open.end()) {
            ADD_FAILURE() << what << ": the range was finished before the restart";
            break;
          }
          EXPECT_GE(r.first, open->begin) << what << ": below the recorded position";
          if (firstOfRange) {
            EXPECT_EQ(r.first, open->begin) << what << ": not from the recorded position";
          }
          break;
        }
        default:
          if (firstOfRange) {
            EXPECT_EQ(r.first, range->begin) << what << ": a fresh fetch starts at the range";
          }
          break;
      }
    }
  }

  // The bytes of request `r` (in `range` of its file) that the file's
  // snapshot `s` counts as written already.
  static int64_t RecordedBytesAsked(const FileSnapshot& s, const DownloadRange& range, const Request& r) {
    const int64_t asked = r.last - r.first + 1;
    switch (s.kind) {
      case FileSnapshot::kVerified:
      case FileSnapshot::kAllDone:
        return asked;
      case FileSnapshot::kResumable: {
        for (const DownloadRange& o : s.open) {
          if (o.index != range.index) continue;
          // Bytes range.begin..o.begin-1 are recorded.
          const int64_t last = std::min(r.last, o.begin - 1);
          return last >= r.first ? last - r.first + 1 : 0;
        }
        return asked;  // a finished range
      }
      default:
        return 0;
    }
  }

  ScratchFolder scratch_;
  std::mt19937 rng_;
  // Bytes asked for again that a killed run had recorded as written.
  int64_t refetched_ = 0;
  std::vector<TestFile> files_;
  ContentServer server_;
  std::vector<std::string> lines_;
};

TEST_P(DownloadResumeTrial, KilledRunsResumeWithoutFetchingFinishedRangesAgain) {
  const Clock::time_point deadline = Clock::now() + kTrialTime;
  std::vector<std::map<std::string, FileSnapshot>> snapshots(1);  // run 0 starts from nothing
  for (const TestFile& f : files_) snapshots[0][f.name] = FileSnapshot();
  std::ostringstream story;
  int64_t resumedBytes = 0;
  int allDoneRecords = 0;
  bool finished = false;
  int run = 0;

  // Kill 0: once a record shows progress, after a random delay. Kill 1: at a
  // random time after the start. Kill 2: past a random share of the bytes.
  // Then a run that is let finish.
  for (; run < 4 && !finished; ++run) {
    lines_.clear();
    const Clock::time_point runStart = Clock::now();
    test_peers::PeerChild child;
    ASSERT_NO_FATAL_FAILURE(StartRun(&child, run));
    bool alive = true;
    if (run == 0) {
      alive = ReadUntil(&child, deadline, [&](const std::string&) { return SomeRecordHasProgress(); }) &&
              Wait(&child, milliseconds(std::uniform_int_distribution<int>(0, 1200)(rng_)));
      story << " kill after progress+delay";
    } else if (run == 1) {
      alive = Wait(&child, milliseconds(std::uniform_int_distribution<int>(200, 2500)(rng_)));
      story << ", kill at a random time";
    } else if (run == 2) {
      const double share = std::uniform_real_distribution<double>(0.5, 0.98)(rng_);
      alive = ReadUntil(&child, deadline, [&](const std::string&) { return LastProgress() >= share; });
      story << ", kill past " << static_cast<int>(share * 100) << "%";
    } else {
      alive = false;
    }
    if (alive) {
      child.Kill();
      story << " (" << static_cast<int>(LastProgress() * 100) << "%)";
    } else {
      // Runs to its end: the last run, or a kill that came too late.
      ReadUntil(&child, deadline, [](const std::string& line) { return line.rfind("finished", 0) == 0; });
      const int status = child.Wait(std::chrono::duration_cast<milliseconds>(
          std::max(Clock::duration(milliseconds(1)), deadline - Clock::now())));
      ASSERT_EQ(status, 0) << "run " << run << " did not finish in time; its last lines: "
                           << (lines_.empty() ? std::string() : lines_.back());
      for (const TestFile& f : files_) {
        EXPECT_NE(std::find(lines_.begin(), lines_.end(), "done 0 " + f.name), lines_.end()) << f.name;
      }
      finished = true;
      story << ", run " << run << " finished: " << (lines_.empty() ? std::string() : lines_.back());
    }
    story << " [" << std::chrono::duration_cast<milliseconds>(Clock::now() - runStart).count() << " ms]";
    // What this run left is what the next one starts from.
    std::map<std::string, FileSnapshot> next;
    for (const TestFile& f : files_) {
      next[f.name] = Snapshot(Target(f.name), f);
      const FileSnapshot& s = next[f.name];
      // Records are replaced by a rename: a kill never leaves half of one.
      EXPECT_NE(s.kind, FileSnapshot::kUnreadable) << "run " << run << " left an unreadable record of " << f.name;
      if (finished) continue;
      if (s.kind == FileSnapshot::kVerified) resumedBytes += f.size;
      if (s.kind == FileSnapshot::kAllDone) {
        ++allDoneRecords;
        resumedBytes += f.size;
      }
      if (s.kind == FileSnapshot::kResumable) {
        int64_t open = 0;
        for (const DownloadRange& r : s.open) open += r.end - r.begin + 1;
        resumedBytes += f.size - open;
      }
    }
    snapshots.push_back(next);
  }
  ASSERT_TRUE(finished);

  for (const TestFile& f : files_) {
    int64_t count = 0;
    EXPECT_EQ(OpenSslFileMd5(Target(f.name), &count), f.md5) << f.name;
    EXPECT_EQ(count, f.size) << f.name;
    EXPECT_FALSE(std::filesystem::exists(ResumeFilePath(Target(f.name)))) << f.name;
  }
  EXPECT_GT(resumedBytes, 0) << "no restart had anything to resume:" << story.str();

  // The last run's requests are logged just after their last byte; wait for
  // as many as it had to make.
  const int last = run - 1;
  size_t expected = 0;
  for (const TestFile& f : files_) {
    const FileSnapshot& s = snapshots[static_cast<size_t>(last)].at(f.name);
    if (s.kind == FileSnapshot::kResumable) {
      expected += s.open.size();
    } else if (s.kind != FileSnapshot::kVerified && s.kind != FileSnapshot::kAllDone) {
      expected += CutIntoRanges(f.size, true).size();
    }
  }
  std::vector<Request> requests;
  const Clock::time_point logDeadline = Clock::now() + std::chrono::seconds(5);
  for (;;) {
    requests.clear();
    size_t lastRun = 0;
    for (const AccessRecord& record : server_.ReadAccessLog()) {
      std::optional<Request> r = ParseRequest(record);
      ASSERT_TRUE(r) << "unexpected request " << record.uri << " " << record.range;
      EXPECT_EQ(record.protocol, "HTTP/2.0");
      if (r->run == last) ++lastRun;
      requests.push_back(*r);
    }
    if (lastRun >= expected || Clock::now() >= logDeadline) break;
    std::this_thread::sleep_for(milliseconds(50));
  }
  for (int r = 0; r <= last; ++r) {
    SCOPED_TRACE("run " + std::to_string(r));
    CheckRun(r, requests, snapshots[static_cast<size_t>(r)]);
  }
  EXPECT_EQ(refetched_, 0) << "bytes recorded as written were fetched again";
  std::cout << "trial " << GetParam() << ":" << story.str() << "; " << requests.size() << " requests, "
            << resumedBytes / kMiB << " MiB kept over the restarts (" << allDoneRecords
            << " files recorded whole, decided by their MD5), " << refetched_ << " recorded bytes fetched again\n";
}

INSTANTIATE_TEST_SUITE_P(Seeds, DownloadResumeTrial, ::testing::Values(11u, 23u, 37u));

}  // namespace
