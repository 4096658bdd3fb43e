// The version operations of the launcher context: the version tables, local
// versions, the local game map, the pre-download folders and the texts
// shared between the threads.
#include <algorithm>
#include <fstream>

#include "core/launcher_context.h"
#include "core/version_map.h"
#include "core/version_triple.h"
#include "platform/base/thread_check.h"
#include "platform/os/wide_text.h"
#include "util/file_util.h"
#include "util/paths.h"

namespace {

constexpr char kPreDownloadMapName[] = "predownload_version_map.txt";
// Only the presence of this file in a version's folder matters here: it marks the pre-download as
// unfinished, and its content is not read.
constexpr char kUnfinishedPreDownloadMapName[] = "tmp_predownload_version_map.txt";

// Joins the text unchecked, so each caller first makes sure that it is a plain name; "../x" would
// lead out of the pre-download folder.
std::string PreDownloadFolder(const std::string& version) {
  return JoinPath(GetPreDownloadDir(), version);
}

}  // namespace

// Returns the emptied table itself, not a copy, so a caller can fill it in place and entries of an
// earlier load cannot linger.
VersionMap& LauncherContext::ResetVersionTable(VersionTable which) {
  NBASE_CHECK_THREAD(1);
  VersionMap& table = versionTables_[which];
  table.clear();
  return table;
}

void LauncherContext::CreateVersionTables() {
  NBASE_CHECK_THREAD(1);
  versionTables_.Clear();
}

void LauncherContext::EraseVersionTables() {
  NBASE_CHECK_THREAD(1);
  versionTables_.Clear();
}

// The copy is made while textMutex_ is held, so the caller's string cannot change when another
// thread sets the text.
std::string LauncherContext::GetLauncherVersion() const {
  std::lock_guard<std::mutex> lock(textMutex_);
  return launcherVersion_;
}

void LauncherContext::SetLauncherVersion(const std::string& version) {
  std::lock_guard<std::mutex> lock(textMutex_);
  launcherVersion_ = version;
}

std::string LauncherContext::GetLocalGameVersion() const {
  std::lock_guard<std::mutex> lock(textMutex_);
  return localGameVersion_;
}

void LauncherContext::SetLocalGameVersion(const std::string& version) {
  std::lock_guard<std::mutex> lock(textMutex_);
  localGameVersion_ = version;
}

std::string LauncherContext::GetRemoteGameVersion() const {
  std::lock_guard<std::mutex> lock(textMutex_);
  return remoteGameVersion_;
}

void LauncherContext::SetRemoteGameVersion(const std::string& version) {
  std::lock_guard<std::mutex> lock(textMutex_);
  remoteGameVersion_ = version;
}

std::string LauncherContext::GetDisplayVersion() const {
  std::lock_guard<std::mutex> lock(textMutex_);
  return displayVersion_;
}

std::string LauncherContext::GetRemoteMapVersion() const {
  std::lock_guard<std::mutex> lock(textMutex_);
  return remoteMapVersion_;
}

void LauncherContext::SetRemoteMapVersion(const std::string& version) {
  std::lock_guard<std::mutex> lock(textMutex_);
  remoteMapVersion_ = version;
}

std::string LauncherContext::GetIp() const {
  std::lock_guard<std::mutex> lock(textMutex_);
  return ip_;
}

void LauncherContext::SetIp(const std::string& ip) {
  std::lock_guard<std::mutex> lock(textMutex_);
  ip_ = ip;
}

std::wstring LauncherContext::GameFilePath(const std::wstring& name) const {
  // An unset folder must not turn into the file system's root.
  const std::wstring folder = GetGamePath();
  return folder.empty() ? std::wstring() : JoinPathW(folder, name);
}

// A missing or unparsable file gives "1.0.0", which also replaces a version read earlier.
void LauncherContext::ReadLauncherVersion() {
  NBASE_CHECK_THREAD(1);
  std::string version;
  ReadVersionText(os::Utf8ToWide(JoinPath(GetProgramDir(), "launcher_version_map.txt")), &version,
                  "1.0.0");
  SetLauncherVersion(version);
}

// The file is read before the lock is taken. The remote version starts out equal to the local one,
// so no update shows until SetRemoteGameVersion stores a different text.
void LauncherContext::ReadGameVersion() {
  std::string version;
  const std::wstring path = GameFilePath(L"version_map.txt");
  if (!path.empty()) ReadVersionText(path, &version, "");
  // The version names the patch folder on the servers: a text that is no
  // plain folder name ("../../../x") counts as no version at all, as an
  // unreadable map does, and the update then fetches whole files.
  if (!IsPlainFolderName(version)) version.clear();
  const std::string shown = version.empty() ? std::string() : FormatDisplayVersion(version);
  // All three change together, so a reader never sees a mix of two folders.
  std::lock_guard<std::mutex> lock(textMutex_);
  // Assigned directly because the setters lock textMutex_ themselves, and one thread must not lock
  // a std::mutex twice.
  localGameVersion_ = version;
  remoteGameVersion_ = version;
  displayVersion_ = shown;
}

// Tests for different text, not for a higher version, so an older remote version counts as an
// update too. One lock covers both texts, so they belong together.
bool LauncherContext::IsGameUpdateAvailable() const {
  std::lock_guard<std::mutex> lock(textMutex_);
  return !localGameVersion_.empty() && !remoteGameVersion_.empty() &&
         localGameVersion_ != remoteGameVersion_;
}

// The table is emptied first, so without a game folder the result is false and the table empty.
// The version text is not checked here: a map that ReadGameVersion treats as having no version can
// still load.
bool LauncherContext::LoadLocalGameVersionMap() {
  NBASE_CHECK_THREAD(1);
  VersionMap& table = ResetVersionTable(VersionTable::kLocalGame);
  const std::wstring path = GameFilePath(L"version_map.txt");
  std::string error;
  return !path.empty() && ReadVersionMapFile(path, &table, &error);
}

// Takes the snapshot that CheckPreDownloadedVersion and RemoveOldPreDownloads work from. After a
// failed listing (negative count) the list is emptied, so no older snapshot is used.
int LauncherContext::ListPreDownloadFolders() {
  NBASE_CHECK_THREAD(1);
  const int count = ListSubfolders(GetPreDownloadDir(), &preDownload.preDownloadFolders);
  if (count < 0) preDownload.preDownloadFolders.clear();
  return count;
}

// Returns -1 if no version is wanted, 0 if the wanted folder's map reads and names that same
// version, and 1 otherwise.
int LauncherContext::CheckPreDownloadedVersion() {
  NBASE_CHECK_THREAD(1);
  const std::string wanted = preDownload.GetWantedPreDownloadVersion();
  if (wanted.empty()) return -1;
  // Reset ahead of the checks below, so a wanted version without a listed folder leaves an empty
  // table; the -1 return leaves the table as it was.
  VersionMap& table = ResetVersionTable(VersionTable::kLocalPreDownload);
  const std::vector<std::string>& folders = preDownload.preDownloadFolders;
  if (!IsVersionFolderText(wanted) ||
      std::find(folders.begin(), folders.end(), wanted) == folders.end()) {
    return 1;
  }
  const std::string path = JoinPath(PreDownloadFolder(wanted), kPreDownloadMapName);
  std::string error;
  if (!ReadVersionMapFile(os::Utf8ToWide(path), &table, &error)) return 1;
  return GetMapVersion(table) == wanted ? 0 : 1;
}

// Returns how many folders stay listed, -1 without a local version or -2 if that version does not
// parse; both errors delete nothing. An empty list gives 0 before the local version is looked at.
int LauncherContext::RemoveOldPreDownloads() {
  NBASE_CHECK_THREAD(1);
  std::vector<std::string>& folders = preDownload.preDownloadFolders;
  if (folders.empty()) return 0;
  const std::string local = GetLocalGameVersion();
  if (local.empty()) return -1;
  VersionTriple installed;
  if (!ParseVersionTriple(local, &installed)) return -2;

  std::vector<std::string> kept;
  for (const std::string& name : folders) {
    VersionTriple version;
    // The name goes into a recursive delete, so it must be plain and parse as a triple. Others,
    // such as "temp", drop off the list but stay on disk.
    if (!IsPlainFolderName(name) || !ParseVersionTriple(name, &version)) continue;
    // The third number outranks the second: with 10077_5_3 installed, 10077_9_2 is deleted and
    // 10077_1_4 is kept.
    if (version <= installed) {
      DeleteDirTree(PreDownloadFolder(name));
    } else {
      kept.push_back(name);
    }
  }
  folders.swap(kept);
  return static_cast<int>(folders.size());
}

bool LauncherContext::IsPreDownloadUnfinished() const {
  const std::string wanted = preDownload.GetWantedPreDownloadVersion();
  // This also turns away an empty text, so the answer is false when no version is wanted.
  if (!IsVersionFolderText(wanted)) return false;
  std::ifstream in(JoinPath(PreDownloadFolder(wanted), kUnfinishedPreDownloadMapName),
                   std::ios::binary);
  return in.is_open();
}
