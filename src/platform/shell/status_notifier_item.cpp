#include "platform/shell/status_notifier_item.h"

#include <gtk/gtk.h>
#include <libayatana-appindicator/app-indicator.h>

#include <utility>

#include "platform/base/thread_check.h"
#include "platform/shell/c_user_data.h"

namespace shell {
namespace {

constexpr char kItemInterface[] = "org.kde.StatusNotifierItem";
constexpr char kItemPathPrefix[] = "/org/ayatana/NotificationItem/";
constexpr char kMenuIdKey[] = "varnholt-menu-id";

// The library names its object after the id with everything but letters,
// digits and "_" made "_".
std::string CleanId(const std::string& id) {
  std::string out = id;
  for (char& c : out) {
    const bool keep = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
    if (!keep) c = '_';
  }
  return out;
}

}  // namespace

// What the bus filter (on GDBus's worker thread) shares with thread 0. The
// owner is cleared on thread 0 when the item dies; the calls it hands over
// are answered and dispatched on thread 0.
struct ItemRelay {
  std::string path;
  StatusNotifierItem* owner = nullptr;  // thread 0 only
};

namespace {

// A call taken off the bus, to answer and hand on on thread 0.
struct Call {
  std::shared_ptr<ItemRelay> relay;
  GDBusMessage* message;  // referenced
  GDBusConnection* connection;  // referenced
  bool activate;
};

// Holds the relay for the filter; freed by GDBus once the filter is gone.
struct FilterData {
  std::shared_ptr<ItemRelay> relay;
};

// A menu item chosen, to hand on as a task of its own.
struct Chosen {
  std::shared_ptr<ItemRelay> relay;
  uint32_t id;
};

}  // namespace

StatusNotifierItem::StatusNotifierItem(PassKey, const Options& options, Handlers handlers)
    : handlers_(std::move(handlers)), path_(kItemPathPrefix + CleanId(options.id)) {
  NBASE_CHECK_THREAD(0);
  indicator_ = options.iconThemePath.empty()
                   ? app_indicator_new(options.id.c_str(), options.iconName.c_str(),
                                       APP_INDICATOR_CATEGORY_APPLICATION_STATUS)
                   : app_indicator_new_with_path(options.id.c_str(), options.iconName.c_str(),
                                                 APP_INDICATOR_CATEGORY_APPLICATION_STATUS,
                                                 options.iconThemePath.c_str());
  if (!options.title.empty()) app_indicator_set_title(indicator_, options.title.c_str());
  menu_ = gtk_menu_new();
  g_object_ref_sink(menu_);

  relay_ = std::make_shared<ItemRelay>();
  relay_->path = path_;
  relay_->owner = this;
  // The library's item answers neither "Activate" nor "ContextMenu"; a
  // filter on the session connection it uses takes them before it does.
  GDBusConnection* connection = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr);
  if (connection == nullptr) return;
  connection_ = connection;
  auto filter = [](GDBusConnection* conn, GDBusMessage* message, gboolean incoming,
                   gpointer data) -> GDBusMessage* {
    auto* filterData = static_cast<FilterData*>(data);
    if (!incoming || g_dbus_message_get_message_type(message) != G_DBUS_MESSAGE_TYPE_METHOD_CALL) {
      return message;
    }
    const char* member = g_dbus_message_get_member(message);
    const bool activate = g_strcmp0(member, "Activate") == 0;
    if ((!activate && g_strcmp0(member, "ContextMenu") != 0) ||
        g_strcmp0(g_dbus_message_get_interface(message), kItemInterface) != 0 ||
        filterData->relay->path != (g_dbus_message_get_path(message) ? g_dbus_message_get_path(message) : "")) {
      return message;
    }
    // Answered and handled on thread 0; the message is ours now.
    auto call = std::make_unique<Call>(
        Call{filterData->relay, message, G_DBUS_CONNECTION(g_object_ref(conn)), activate});
    g_main_context_invoke(nullptr, [](gpointer d) -> gboolean {
      std::unique_ptr<Call> c = TakeUserData<Call>(d);
      GDBusMessage* reply = g_dbus_message_new_method_reply(c->message);
      g_dbus_message_set_body(reply, g_variant_new("()"));
      g_dbus_connection_send_message(c->connection, reply, G_DBUS_SEND_MESSAGE_FLAGS_NONE, nullptr, nullptr);
      g_object_unref(reply);
      StatusNotifierItem* owner = c->relay->owner;
      std::function<void()> handler;
      if (owner != nullptr) handler = c->activate ? owner->handlers_.onActivate : owner->handlers_.onContextMenu;
      g_object_unref(c->message);
      g_object_unref(c->connection);
      if (handler) handler();
      return G_SOURCE_REMOVE;
    }, ToUserData(std::move(call)));
    return nullptr;
  };
  filterId_ = g_dbus_connection_add_filter(
      connection, filter, ToUserData(std::make_unique<FilterData>(FilterData{relay_})),
      &DeleteUserData<FilterData>);
}

std::unique_ptr<StatusNotifierItem> StatusNotifierItem::Create(const Options& options, Handlers handlers) {
  NBASE_CHECK_THREAD(0);
  if (gdk_display_get_default() == nullptr) return nullptr;
  return std::make_unique<StatusNotifierItem>(PassKey{}, options, std::move(handlers));
}

StatusNotifierItem::~StatusNotifierItem() {
  NBASE_CHECK_THREAD(0);
  relay_->owner = nullptr;
  if (connection_ != nullptr) {
    g_dbus_connection_remove_filter(static_cast<GDBusConnection*>(connection_), filterId_);
    g_object_unref(connection_);
  }
  if (indicator_ != nullptr) {
    app_indicator_set_status(indicator_, APP_INDICATOR_STATUS_PASSIVE);
    g_object_unref(indicator_);
  }
  if (menu_ != nullptr) {
    gtk_widget_destroy(menu_);
    g_object_unref(menu_);
  }
}

void StatusNotifierItem::OnItemActivated(GtkWidget* item, void* data) {
  const auto& relay = static_cast<FilterData*>(data)->relay;
  StatusNotifierItem* owner = relay->owner;
  if (owner == nullptr || !owner->handlers_.onMenuItem) return;
  const uint32_t id = GPOINTER_TO_UINT(g_object_get_data(G_OBJECT(item), kMenuIdKey));
  // A handler may end the item (the exit item closes the window): it runs
  // as a task of its own, after GTK's signal emission.
  g_idle_add_full(G_PRIORITY_DEFAULT, [](gpointer d) -> gboolean {
    auto* chosen = static_cast<Chosen*>(d);
    StatusNotifierItem* target = chosen->relay->owner;
    if (target != nullptr && target->handlers_.onMenuItem) {
      std::function<void(uint32_t)> handler = target->handlers_.onMenuItem;
      handler(chosen->id);
    }
    return G_SOURCE_REMOVE;
  }, ToUserData(std::make_unique<Chosen>(Chosen{relay, id})), &DeleteUserData<Chosen>);
}

bool StatusNotifierItem::AppendMenuItem(uint32_t id, const std::string& text) {
  NBASE_CHECK_THREAD(0);
  if (!g_utf8_validate(text.data(), static_cast<gssize>(text.size()), nullptr)) return false;
  GtkWidget* item = gtk_menu_item_new_with_label(text.c_str());
  g_object_set_data(G_OBJECT(item), kMenuIdKey, GUINT_TO_POINTER(id));
  g_signal_connect_data(item, "activate", G_CALLBACK(&StatusNotifierItem::OnItemActivated),
                        ToUserData(std::make_unique<FilterData>(FilterData{relay_})),
                        [](gpointer data, GClosure*) { DeleteUserData<FilterData>(data); },
                        G_CONNECT_DEFAULT);
  gtk_menu_shell_append(GTK_MENU_SHELL(menu_), item);
  gtk_widget_show(item);
  return true;
}

void StatusNotifierItem::ClearMenu() {
  NBASE_CHECK_THREAD(0);
  GList* children = gtk_container_get_children(GTK_CONTAINER(menu_));
  for (GList* child = children; child != nullptr; child = child->next) {
    gtk_widget_destroy(GTK_WIDGET(child->data));
  }
  g_list_free(children);
}

int StatusNotifierItem::MenuItemCount() const {
  NBASE_CHECK_THREAD(0);
  GList* children = gtk_container_get_children(GTK_CONTAINER(menu_));
  const int count = static_cast<int>(g_list_length(children));
  g_list_free(children);
  return count;
}

void StatusNotifierItem::Show() {
  NBASE_CHECK_THREAD(0);
  // The library exports the menu and registers once the item has one; it
  // follows later changes of the menu by itself.
  if (app_indicator_get_menu(indicator_) == nullptr) app_indicator_set_menu(indicator_, GTK_MENU(menu_));
  app_indicator_set_status(indicator_, APP_INDICATOR_STATUS_ACTIVE);
}

void StatusNotifierItem::PopUpMenuAtPointer() {
  NBASE_CHECK_THREAD(0);
  GdkDisplay* display = gdk_display_get_default();
  GdkSeat* seat = display != nullptr ? gdk_display_get_default_seat(display) : nullptr;
  GdkDevice* pointer = seat != nullptr ? gdk_seat_get_pointer(seat) : nullptr;
  if (pointer == nullptr) return;
  GdkScreen* screen = nullptr;
  int x = 0;
  int y = 0;
  gdk_device_get_position(pointer, &screen, &x, &y);
  GdkWindow* root = screen != nullptr ? gdk_screen_get_root_window(screen) : gdk_get_default_root_window();
  const GdkRectangle at{x, y, 1, 1};
  // The menu's bottom-left corner at the pointer, as a tray menu opens.
  gtk_menu_popup_at_rect(GTK_MENU(menu_), root, &at, GDK_GRAVITY_NORTH_WEST, GDK_GRAVITY_SOUTH_WEST, nullptr);
}

bool StatusNotifierItem::IsMenuShown() const {
  NBASE_CHECK_THREAD(0);
  return gtk_widget_get_mapped(menu_);
}

void StatusNotifierItem::HideMenu() {
  NBASE_CHECK_THREAD(0);
  gtk_menu_popdown(GTK_MENU(menu_));
}

std::string StatusNotifierItem::ObjectPath() const {
  NBASE_CHECK_THREAD(0);
  return path_;
}

}  // namespace shell
