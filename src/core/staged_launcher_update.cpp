/*
 * Stores the construction values field by field, not as one atomic step.
 */
#include "core/staged_launcher_update.h"

void StagedLauncherUpdate::Reset() {
  launcherStaged = false;
  launcherUpdateNoticePending = true;
  cefStaged = false;
  fontsStaged = false;
  skinUpdateState = 0;
}
