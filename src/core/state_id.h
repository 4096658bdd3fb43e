// The ids of the update states and the kind of an update, shared by the
// states and the launcher context without either including the other's
// header.
//
//   if (info.present && IsBusyStateId(info.id)) return;   // a pre-download control waits
//   const bool game = mode != kLauncherUpdateMode;
//
// Thread rules: constants; any thread.
#pragma once

#include <cstdint>

// The kind of an update: the game client in the game folder, or the
// launcher's own files beside the program. Compared as zero or non-zero.
using UpdateMode = int32_t;
inline constexpr UpdateMode kLauncherUpdateMode = 0;
inline constexpr UpdateMode kGameUpdateMode = 1;

// The ids of the states; also the tag the download manager hands back with
// every answer, so that an answer meant for a replaced state is dropped.
using StateId = int32_t;
inline constexpr StateId kBaseStateId = 0;
inline constexpr StateId kPrepareStateId = 1;
inline constexpr StateId kRequestRemoteStateId = 2;
inline constexpr StateId kCheckVersionStateId = 3;
inline constexpr StateId kRequestPatchStateId = 4;
inline constexpr StateId kDownloadFilesStateId = 5;
inline constexpr StateId kApplyUpdateStateId = 6;
inline constexpr StateId kEnterGameStateId = 7;
inline constexpr StateId kExceptionStateId = 8;
inline constexpr StateId kPreDownloadStateId = 9;

// A current state with one of these ids is busy: the pre-download controls
// and the speed answer to the game client wait for it (either mode).
constexpr bool IsBusyStateId(StateId id) {
  return id == kPrepareStateId || id == kRequestRemoteStateId || id == kCheckVersionStateId ||
         id == kDownloadFilesStateId || id == kApplyUpdateStateId;
}
