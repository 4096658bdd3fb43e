/*
 * Builds the process's single hook set on first call, all hooks empty.
 */
#include "core/engine_hooks.h"

EngineHooks& GetEngineHooks() {
  static EngineHooks hooks;
  return hooks;
}
