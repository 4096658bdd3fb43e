// Taking a file over from the background pre-download instead of fetching
// it again. The pre-download of a game version keeps each file (a whole file
// or a patch) in its folder under the file's MD5 text, with a resume side
// file ("<md5>.cfg") while it is incomplete; the game update wants it in
// the folder "update" under its own name.
//
//   if (!TakePreDownloadedFile("./update/predownload/1_0_2", "./update", "data/a.pak", md5)) {
//     manager.DownloadFile(...);   // fetch it (resuming what was moved across)
//   }
//
// Thread rules: no state; any thread (the download state calls it on
// thread 1). It touches only the two files named and their side files.
#pragma once

#include <string>

// True when "<updateFolder>/<name>" now holds the file with `md5`, so it
// must not be downloaded. A complete pre-downloaded file is copied across
// and checked against `md5` before it takes the place of the file in
// "update"; a wrong copy is dropped and the file in "update" stays as it
// was. An incomplete one is moved across with its side file (answer false),
// so the download resumes where the pre-download stopped, unless "update"
// already holds a partial download of this very file, which is resumed
// instead. A whole file already in "update" without a side file is left
// for the download manager to check (answer false). A `name` that would
// leave "update", or an `md5` that is no MD5 text, touches nothing and
// gives false.
bool TakePreDownloadedFile(const std::string& preDownloadFolder, const std::string& updateFolder,
                           const std::string& name, const std::string& md5);

// True when the pre-download folder holds "tmp_predownload_version_map.txt":
// that pre-download did not finish.
bool HoldsUnfinishedPreDownload(const std::string& preDownloadFolder);
