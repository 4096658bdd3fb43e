// download_driver: fetches the files of a manifest with the launcher's
// DownloadManager, pumped as the engine tick pumps it, for the crash trials
// and the download benchmark.
//
//   download_driver BASE_URL CA_FILE MANIFEST TARGET [--progress-ms N]
//
// BASE_URL is the content server's base ("https://127.0.0.1:PORT/"); CA_FILE
// becomes CURL_CA_BUNDLE ("-" keeps the system store); MANIFEST has one
// line "name md5 size" per file (blank lines and lines starting with "#"
// are skipped); TARGET is the folder the files go to, made when missing. It
// is also the program folder of the run: the trace log lands in
// TARGET/save. A file whose resume record is in TARGET goes on from it.
//
// Standard output, one line each, flushed at once:
//   queued <files> <bytes>
//   progress <downloaded bytes> <total bytes>      every N ms (default 250)
//   done <code> <name> [<message>]                 once per file
//   finished <files> <failed> <bytes> <seconds> <pump calls> <pump seconds>
// Exit status: 0 when every file is done with code 0, 1 when one failed,
// 2 for bad arguments or an unreadable manifest.
//
// Threads: as in the launcher. The process's first thread is thread 1: it
// runs the task loop on which the pump repeats every 2 ms (the engine
// tick's period, a delay after each run). A plain framework thread is
// thread 0, so that the messages the manager posts to the main window are
// taken and dropped there as a launcher without a window would.
#include <unistd.h>

#include <chrono>
#include <cinttypes>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "core/launcher_context.h"
#include "core/launcher_threads.h"
#include "net/download_manager.h"
#include "platform/base/framework_thread.h"
#include "platform/base/message_loop.h"
#include "platform/base/repeated_task.h"
#include "platform/base/thread_registry.h"

namespace {

using Clock = std::chrono::steady_clock;

struct ManifestEntry {
  std::string name;
  std::string md5;
  int64_t size = 0;
};

void Line(const char* format, ...) __attribute__((format(printf, 1, 2)));
void Line(const char* format, ...) {
  va_list args;
  va_start(args, format);
  std::vprintf(format, args);
  va_end(args);
  std::fputc('\n', stdout);
  std::fflush(stdout);
}

bool ReadManifest(const std::string& path, std::vector<ManifestEntry>* entries, std::string* error) {
  std::ifstream in(path);
  if (!in) {
    *error = "cannot read the manifest " + path;
    return false;
  }
  std::string text;
  int number = 0;
  while (std::getline(in, text)) {
    ++number;
    if (text.empty() || text[0] == '#') continue;
    std::istringstream fields(text);
    ManifestEntry entry;
    std::string extra;
    if (!(fields >> entry.name >> entry.md5 >> entry.size) || (fields >> extra) || entry.size < 0) {
      *error = "manifest line " + std::to_string(number) + " is not \"name md5 size\"";
      return false;
    }
    entries->push_back(std::move(entry));
  }
  return true;
}

// Thread 0: a task loop that takes what is posted to the main window.
class MainWindowThread : public nbase::FrameworkThread {
 public:
  MainWindowThread() : FrameworkThread("MainThread") {}
  ~MainWindowThread() override { StopFrameworkThread(); }

 private:
  void Init() override { nbase::ThreadRegistry::RegisterThread(kMainThreadId); }
  void Cleanup() override { nbase::ThreadRegistry::UnregisterThread(); }
};

// Thread 1: owns the manager, queues the manifest in Init and pumps until
// every file has been reported.
class EngineThread : public nbase::FrameworkThread {
 public:
  EngineThread(LauncherContext* context, std::string baseUrl, std::vector<ManifestEntry> files,
               int64_t progressMs)
      : FrameworkThread("MiscThread"),
        context_(context),
        baseUrl_(std::move(baseUrl)),
        files_(std::move(files)),
        progressPeriod_(std::chrono::milliseconds(progressMs)) {}
  ~EngineThread() override { StopFrameworkThread(); }

  int failed() const { return failed_; }

 private:
  void Init() override {
    nbase::ThreadRegistry::RegisterThread(kMiscThreadId);
    started_ = Clock::now();
    manager_ = std::make_unique<DownloadManager>(context_);
    manager_->Init();
    int64_t total = 0;
    for (const ManifestEntry& f : files_) total += f.size;
    Line("queued %zu %" PRId64, files_.size(), total);
    for (size_t i = 0; i < files_.size(); ++i) {
      const ManifestEntry& f = files_[i];
      manager_->DownloadFile(
          {baseUrl_}, f.name, "./" + f.name, f.md5, f.size,
          [this](int32_t, int32_t code, std::string name, std::string message) {
            ++reported_;
            if (code != kDownloadDone) ++failed_;
            if (message.empty()) {
              Line("done %d %s", code, name.c_str());
            } else {
              Line("done %d %s %s", code, name.c_str(), message.c_str());
            }
          },
          nullptr, static_cast<int32_t>(i), 0, 0);
    }
    // As the download states do: the total is set after queueing.
    manager_->totalBytes = total;
    lastProgress_ = Clock::now();
    nbase::PostRepeatedTaskToThread(kMiscThreadId, ToWeakCallback([this] { Tick(); }), kEngineTickPeriodUs, -1);
    if (reported_ == files_.size()) Finish();
  }

  void Cleanup() override {
    if (manager_) manager_->Shutdown();
    manager_.reset();
    nbase::ThreadRegistry::UnregisterThread();
  }

  // The engine tick's last step, with the time it takes counted.
  void Tick() {
    if (finished_) return;
    const Clock::time_point before = Clock::now();
    manager_->Pump();
    const Clock::time_point after = Clock::now();
    pumpTime_ += after - before;
    ++pumpCalls_;
    if (after - lastProgress_ >= progressPeriod_) {
      lastProgress_ = after;
      Line("progress %" PRId64 " %" PRId64, manager_->downloadedBytes.load(), manager_->totalBytes.load());
    }
    if (reported_ == files_.size()) Finish();
  }

  void Finish() {
    finished_ = true;
    const double seconds = std::chrono::duration<double>(Clock::now() - started_).count();
    Line("progress %" PRId64 " %" PRId64, manager_->downloadedBytes.load(), manager_->totalBytes.load());
    Line("finished %zu %d %" PRId64 " %.3f %" PRIu64 " %.3f", files_.size(), failed_,
         manager_->downloadedBytes.load(), seconds, pumpCalls_, std::chrono::duration<double>(pumpTime_).count());
    if (std::shared_ptr<nbase::MessageLoop> loop = nbase::MessageLoop::Current()) loop->Quit();
  }

  LauncherContext* const context_;
  const std::string baseUrl_;
  const std::vector<ManifestEntry> files_;
  const Clock::duration progressPeriod_;
  std::unique_ptr<DownloadManager> manager_;
  size_t reported_ = 0;
  int failed_ = 0;
  bool finished_ = false;
  Clock::time_point started_;
  Clock::time_point lastProgress_;
  uint64_t pumpCalls_ = 0;
  Clock::duration pumpTime_{0};
};

int Usage() {
  std::fprintf(stderr, "usage: download_driver BASE_URL CA_FILE MANIFEST TARGET [--progress-ms N]\n");
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 5 && argc != 7) return Usage();
  const std::string baseUrl = argv[1];
  const std::string caFile = argv[2];
  const std::string manifest = argv[3];
  const std::string target = argv[4];
  int64_t progressMs = 250;
  if (argc == 7) {
    if (std::strcmp(argv[5], "--progress-ms") != 0) return Usage();
    char* end = nullptr;
    progressMs = std::strtoll(argv[6], &end, 10);
    if (end == argv[6] || *end != '\0' || progressMs <= 0) return Usage();
  }

  std::vector<ManifestEntry> files;
  std::string error;
  if (!ReadManifest(manifest, &files, &error)) {
    std::fprintf(stderr, "download_driver: %s\n", error.c_str());
    return 2;
  }
  std::error_code failure;
  // The CA file is named before the program folder becomes current.
  if (caFile != "-") {
    const std::string bundle = std::filesystem::absolute(caFile, failure).string();
    if (failure || setenv("CURL_CA_BUNDLE", bundle.c_str(), 1) != 0) {
      std::fprintf(stderr, "download_driver: cannot use the CA file %s\n", caFile.c_str());
      return 2;
    }
  }
  std::filesystem::create_directories(std::filesystem::path(target) / "save", failure);
  if (failure || chdir(target.c_str()) != 0) {
    std::fprintf(stderr, "download_driver: cannot use the folder %s\n", target.c_str());
    return 2;
  }

  LauncherContext context;
  MainWindowThread mainThread;
  if (!mainThread.StartFrameworkThread() || !mainThread.WaitForStartEvent()) {
    std::fprintf(stderr, "download_driver: thread 0 did not start\n");
    return 2;
  }
  int failed = 0;
  {
    EngineThread engine(&context, baseUrl, std::move(files), progressMs);
    if (!engine.RunThreadLoopOnCurrentThread()) {
      std::fprintf(stderr, "download_driver: thread 1 did not start\n");
      return 2;
    }
    failed = engine.failed();
  }
  mainThread.StopFrameworkThread();
  return failed == 0 ? 0 : 1;
}
