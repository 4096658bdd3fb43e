/*
 * Turns a planned list of start steps into work. DefaultStartStepActions builds a set of callables
 * bound to one launcher context, and RunStartSteps walks the list in order and hands each step's
 * own fields to the callable for its kind. The runner itself touches no context, so replacing a
 * callable changes what a step does without changing the walk. Only the free-space step can stop
 * the walk.
 */
#include "windows/start_steps.h"

#include <cstdint>
#include <fstream>

#include "core/dialog_requests.h"
#include "core/free_space.h"
#include "core/launcher_context.h"
#include "core/window_messages.h"
#include "net/event_reports.h"
#include "platform/base/thread_check.h"
#include "platform/os/wide_text.h"
#include "util/file_util.h"
#include "util/md5.h"
#include "util/paths.h"

namespace {

void ShowNotice(LauncherContext& context, const std::wstring& noticeId) {
  ShowMsgBox(context, os::kNoWindow, L"STRING_ERROR_NOTICE", noticeId, L"", L"STRING_CONFIRM", nullptr, false);
}

}  // namespace

StartStepActions DefaultStartStepActions(LauncherContext& context) {
  NBASE_CHECK_THREAD(0);
  StartStepActions actions;
  actions.checkDiskSpace = [&context] { return CheckDiskSpace(context, nullptr); };
  actions.createGameFolder = [&context] { CreateDirTreeW(context.GetGamePath()); };
  actions.restartUpdate = [&context](bool autoEnter, bool honourDisable) {
    context.RestartUpdate(autoEnter, honourDisable);
  };
  actions.report = [&context](StartAction action, StartStep::Report report) {
    // One value is computed from the action and the report kind; the switch then only decides
    // which reporter gets it and in which argument position.
    const std::string value = StartReportValue(action, report);
    switch (report) {
      case StartStep::Report::kLauncherDetail: ReportLauncherDetail(context, value, "", "", ""); break;
      case StartStep::Report::kAttributionEvent: ReportAttributionEvent(context, value, "", "", ""); break;
      case StartStep::Report::kUiClick: ReportUiClick(context, "click_button", value); break;
      case StartStep::Report::kLauncherStep:
        ReportLauncherStep(context, "", "", "", "", value, /*sendNow=*/false);
        break;
    }
  };
  actions.startGame = [&context](int slot) {
    const std::wstring map = NormalizeDirPathW(context.GetGamePath(), true) + L"version_map.txt";
    std::ifstream in(os::WideToUtf8(map), std::ios::binary);
    std::string md5;
    int64_t count = 0;
    // A file that cannot be opened and one whose hashing fails end the same way: the notice is
    // shown, and neither the start nor the hiding of the window is reached.
    if (!in.is_open() || !StreamMd5Hex(in, &md5, &count)) {
      ShowNotice(context, L"STRING_ERROR_CHECK_GAME_FAILED");
      return;
    }
    context.StartGame(md5, slot);
    context.PostMainWindowMessage(kMsgHideWindow, 0, 0);
  };
  actions.notice = [&context](const std::wstring& noticeId) { ShowNotice(context, noticeId); };
  return actions;
}

bool RunStartSteps(const std::vector<StartStep>& steps, const StartStepActions& actions) {
  NBASE_CHECK_THREAD(0);
  for (const StartStep& step : steps) {
    switch (step.kind) {
      case StartStep::Kind::kCheckDiskSpace:
        // Leaving here skips everything planned after the check, so with the check ahead of the
        // folder step a short drive leaves no folder and no restart behind.
        if (!actions.checkDiskSpace()) return false;
        break;
      case StartStep::Kind::kCreateGameFolder: actions.createGameFolder(); break;
      case StartStep::Kind::kRestartUpdate: actions.restartUpdate(step.autoEnter, step.honourDisable); break;
      case StartStep::Kind::kReport: actions.report(step.action, step.report); break;
      case StartStep::Kind::kStartGame: actions.startGame(step.slot); break;
      case StartStep::Kind::kNotice: actions.notice(step.noticeId); break;
    }
  }
  return true;
}
