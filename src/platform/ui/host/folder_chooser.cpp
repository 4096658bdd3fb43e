#include "platform/ui/host/folder_chooser.h"

#include <gtk/gtk.h>

#include <utility>

#include "platform/base/thread_check.h"
#include "platform/base/thread_registry.h"
#include "platform/os/wide_text.h"
#include "platform/ui/host/gtk_host.h"
#include "platform/ui/window.h"

namespace ui {

namespace {

using Done = std::function<void(std::optional<std::string>)>;

// Thread 0's id in the thread registry.
constexpr int kUiThreadId = 0;

// Hands the answer to a later task on thread 0; at once only when thread 0
// has no loop any more (its end), so the answer is never lost.
void Deliver(Done done, std::optional<std::string> folder) {
  if (!done) return;
  auto shared = std::make_shared<std::pair<Done, std::optional<std::string>>>(std::move(done), std::move(folder));
  if (nbase::ThreadRegistry::PostTask(kUiThreadId, [shared] { shared->first(std::move(shared->second)); })) return;
  shared->first(std::move(shared->second));
}

// One open chooser, freed when it answers.
struct ChooserRun {
  GtkFileChooserNative* native = nullptr;
  GtkWidget* parent = nullptr;  // null once it is being destroyed
  gulong parentDestroyed = 0;
  Done done;
};

// Takes the run's handlers off, so nothing calls into it any more.
void Disconnect(ChooserRun* run) {
  if (run->parent != nullptr && run->parentDestroyed != 0) g_signal_handler_disconnect(run->parent, run->parentDestroyed);
  run->parentDestroyed = 0;
  g_signal_handlers_disconnect_by_data(run->native, run);
}

void Finish(ChooserRun* run, std::optional<std::string> folder) {
  Disconnect(run);
  Done done = std::move(run->done);
  g_object_unref(run->native);
  delete run;
  Deliver(std::move(done), std::move(folder));
}

void OnResponse(GtkNativeDialog* dialog, gint response, gpointer data) {
  auto* run = static_cast<ChooserRun*>(data);
  std::optional<std::string> folder;
  if (response == GTK_RESPONSE_ACCEPT) {
    gchar* name = gtk_file_chooser_get_filename(GTK_FILE_CHOOSER(dialog));
    // A folder the launcher cannot name in its UTF-8 paths is not taken.
    if (name != nullptr && g_path_is_absolute(name) && g_utf8_validate(name, -1, nullptr)) folder = std::string(name);
    g_free(name);
  }
  Finish(run, std::move(folder));
}

// The owner's window goes: the chooser closes with it and answers none.
void OnParentDestroyed(GtkWidget* /*parent*/, gpointer data) {
  auto* run = static_cast<ChooserRun*>(data);
  Disconnect(run);
  run->parent = nullptr;
  // Hiding may answer the chooser's response on the way; it is off already.
  gtk_native_dialog_hide(GTK_NATIVE_DIALOG(run->native));
  Finish(run, std::nullopt);
}

}  // namespace

void ChooseFolder(Window* owner, const std::wstring& title, Done done) {
  NBASE_CHECK_THREAD(0);
  GtkHost* host = owner != nullptr ? GtkHostOf(*owner) : nullptr;
  if (host == nullptr || host->toplevel() == nullptr) {
    Deliver(std::move(done), std::nullopt);
    return;
  }
  GtkWidget* parent = host->toplevel();
  auto* run = new ChooserRun;
  run->done = std::move(done);
  run->parent = parent;
  run->native = gtk_file_chooser_native_new(os::WideToUtf8(title).c_str(), GTK_WINDOW(parent),
                                            GTK_FILE_CHOOSER_ACTION_SELECT_FOLDER, nullptr, nullptr);
  gtk_native_dialog_set_modal(GTK_NATIVE_DIALOG(run->native), TRUE);
  gtk_file_chooser_set_local_only(GTK_FILE_CHOOSER(run->native), TRUE);
  g_signal_connect(run->native, "response", G_CALLBACK(OnResponse), run);
  run->parentDestroyed = g_signal_connect(parent, "destroy", G_CALLBACK(OnParentDestroyed), run);
  gtk_native_dialog_show(GTK_NATIVE_DIALOG(run->native));
}

}  // namespace ui
