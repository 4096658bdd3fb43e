/*
 * Keeps the hooks in a function-local static, built on first use.
 */
#include "core/report_hooks.h"

ReportHooks& GetReportHooks() {
  static ReportHooks hooks;
  return hooks;
}
