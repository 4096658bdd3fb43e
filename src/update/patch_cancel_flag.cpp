/*
 * Holds the single cancel flag, constant-initialised to false before any code runs.
 */
#include "update/patch_cancel_flag.h"

std::atomic<bool> PatchCancelFlag{false};
