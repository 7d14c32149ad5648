#include "platform/gtk/gtk_tray.hpp"

#include <gtk/gtk.h>
#include <libdbusmenu-glib/server.h>
#include <libdbusmenu-gtk/parser.h>
#include <unistd.h>

#include <map>
#include <vector>

namespace lumo::platform {

namespace {

constexpr const char* kWatcherName = "org.kde.StatusNotifierWatcher";
constexpr const char* kWatcherPath = "/StatusNotifierWatcher";
constexpr const char* kItemInterface = "org.kde.StatusNotifierItem";
constexpr const char* kItemPath = "/StatusNotifierItem";
constexpr const char* kMenuPath = "/MenuBar";
// The desktop entry the package installs; docks that show counts find the application by it.
constexpr const char* kLauncherUri = "application://lumo-im.desktop";
constexpr const char* kLauncherPath = "/im/lumo/launcher";

constexpr const char* kItemXml = R"xml(<node>
  <interface name="org.kde.StatusNotifierItem">
    <property name="Category" type="s" access="read"/>
    <property name="Id" type="s" access="read"/>
    <property name="Title" type="s" access="read"/>
    <property name="Status" type="s" access="read"/>
    <property name="WindowId" type="i" access="read"/>
    <property name="IconName" type="s" access="read"/>
    <property name="IconPixmap" type="a(iiay)" access="read"/>
    <property name="OverlayIconName" type="s" access="read"/>
    <property name="OverlayIconPixmap" type="a(iiay)" access="read"/>
    <property name="AttentionIconName" type="s" access="read"/>
    <property name="AttentionIconPixmap" type="a(iiay)" access="read"/>
    <property name="AttentionMovieName" type="s" access="read"/>
    <property name="ToolTip" type="(sa(iiay)ss)" access="read"/>
    <property name="ItemIsMenu" type="b" access="read"/>
    <property name="Menu" type="o" access="read"/>
    <method name="ContextMenu"><arg name="x" type="i" direction="in"/><arg name="y" type="i" direction="in"/></method>
    <method name="Activate"><arg name="x" type="i" direction="in"/><arg name="y" type="i" direction="in"/></method>
    <method name="SecondaryActivate"><arg name="x" type="i" direction="in"/><arg name="y" type="i" direction="in"/></method>
    <method name="Scroll"><arg name="delta" type="i" direction="in"/><arg name="orientation" type="s" direction="in"/></method>
    <signal name="NewTitle"/>
    <signal name="NewIcon"/>
    <signal name="NewAttentionIcon"/>
    <signal name="NewOverlayIcon"/>
    <signal name="NewToolTip"/>
    <signal name="NewStatus"><arg name="status" type="s"/></signal>
  </interface>
</node>)xml";

struct GObjectUnref {
    void operator()(gpointer p) const {
        if (p != nullptr) g_object_unref(p);
    }
};
template <typename T>
using GRef = std::unique_ptr<T, GObjectUnref>;

// A PNG that does not decode gives no image: frames that would show it change nothing.
GRef<GdkPixbuf> decodePng(const std::string& bytes) {
    if (bytes.empty()) return nullptr;
    GRef<GdkPixbufLoader> loader{gdk_pixbuf_loader_new_with_type("png", nullptr)};
    if (!loader) return nullptr;
    const bool written = gdk_pixbuf_loader_write(loader.get(), reinterpret_cast<const guchar*>(bytes.data()),
                                                 bytes.size(), nullptr) != FALSE;
    const bool closed = gdk_pixbuf_loader_close(loader.get(), nullptr) != FALSE;
    if (!written || !closed) return nullptr;
    GdkPixbuf* pixbuf = gdk_pixbuf_loader_get_pixbuf(loader.get());
    if (pixbuf == nullptr) return nullptr;
    return GRef<GdkPixbuf>{GDK_PIXBUF(g_object_ref(pixbuf))};
}

// StatusNotifierItem pixmaps are ARGB32 in network byte order, not premultiplied.
GVariant* pixmapVariant(GdkPixbuf* pixbuf) {
    GVariantBuilder pixmaps;
    g_variant_builder_init(&pixmaps, G_VARIANT_TYPE("a(iiay)"));
    if (pixbuf != nullptr) {
        const int width = gdk_pixbuf_get_width(pixbuf);
        const int height = gdk_pixbuf_get_height(pixbuf);
        const int stride = gdk_pixbuf_get_rowstride(pixbuf);
        const int channels = gdk_pixbuf_get_n_channels(pixbuf);
        const bool alpha = gdk_pixbuf_get_has_alpha(pixbuf) != FALSE;
        const guchar* pixels = gdk_pixbuf_read_pixels(pixbuf);
        std::vector<guchar> argb;
        argb.reserve(static_cast<std::size_t>(width) * height * 4);
        for (int y = 0; y < height; ++y) {
            const guchar* row = pixels + static_cast<std::ptrdiff_t>(y) * stride;
            for (int x = 0; x < width; ++x) {
                const guchar* p = row + static_cast<std::ptrdiff_t>(x) * channels;
                argb.insert(argb.end(), {alpha ? p[3] : guchar{255}, p[0], p[1], p[2]});
            }
        }
        GVariant* bytes = g_variant_new_fixed_array(G_VARIANT_TYPE_BYTE, argb.data(), argb.size(), 1);
        g_variant_builder_add(&pixmaps, "(ii@ay)", width, height, bytes);
    }
    return g_variant_builder_end(&pixmaps);
}

std::string tooltipText(const std::string& base, int unread) {
    return unread > 0 ? base + "（" + std::to_string(unread) + "条未读）" : base;
}

}  // namespace

struct GtkTray::State {
    struct MenuBinding {
        State* state;
        std::string id;
    };

    std::string id;
    std::string tooltip;
    std::string baseTooltip;
    TrayHooks hooks;
    GRef<GdkPixbuf> normal;
    GRef<GdkPixbuf> marked;
    GdkPixbuf* current = nullptr;  // normal or marked
    GtkStatusIcon* icon = nullptr;
    GtkWidget* menu = nullptr;
    std::vector<std::unique_ptr<MenuBinding>> bindings;
    std::map<std::string, GtkCheckMenuItem*> checkItems;

    // StatusNotifierItem side; the connection exists once a watcher was seen.
    GDBusConnection* bus = nullptr;
    std::string busName;
    guint watchId = 0;
    guint ownerId = 0;
    guint objectId = 0;
    bool nameOwned = false;
    bool watcherPresent = false;
    bool registered = false;
    GRef<DbusmenuServer> menuServer;
    GRef<GCancellable> pending{g_cancellable_new()};  // cancelled with the tray: no reply reaches a freed state

    void buildMenu(const std::vector<TrayMenuItem>& items);
    void startStatusIcon();
    void showStatusIcon(bool visible) const;
    void emitItemSignal(const char* name) const;
    void exportItem();
    void registerWithWatcher();
    GVariant* property(const gchar* name) const;
    void popupMenu(guint button, guint32 time) const;

    static void onMenuItem(GtkMenuItem*, MenuBinding* binding) {
        if (binding->state->hooks.onMenuItem) binding->state->hooks.onMenuItem(binding->id);
    }
    static void onActivate(GtkStatusIcon*, State* state) {
        if (state->hooks.onActivate) state->hooks.onActivate();
    }
    static void onPopup(GtkStatusIcon*, guint button, guint32 time, State* state) { state->popupMenu(button, time); }
    static void onEmbedded(GtkStatusIcon* icon, GParamSpec*, State* state) {
        if (gtk_status_icon_is_embedded(icon) && state->hooks.onHosted) state->hooks.onHosted("xembed");
    }
    static void onWatcherAppeared(GDBusConnection* bus, const gchar*, const gchar*, gpointer data);
    static void onWatcherVanished(GDBusConnection*, const gchar*, gpointer data);
};

void GtkTray::State::buildMenu(const std::vector<TrayMenuItem>& items) {
    menu = gtk_menu_new();
    g_object_ref_sink(menu);
    for (const auto& item : items) {
        GtkWidget* widget = nullptr;
        switch (item.kind) {
            case TrayMenuItem::Kind::Separator: widget = gtk_separator_menu_item_new(); break;
            case TrayMenuItem::Kind::Check:
                widget = gtk_check_menu_item_new_with_label(item.label.c_str());
                gtk_check_menu_item_set_active(GTK_CHECK_MENU_ITEM(widget), item.checked);
                checkItems[item.id] = GTK_CHECK_MENU_ITEM(widget);
                break;
            case TrayMenuItem::Kind::Item: widget = gtk_menu_item_new_with_label(item.label.c_str()); break;
        }
        if (item.kind != TrayMenuItem::Kind::Separator) {
            auto& binding = bindings.emplace_back(std::make_unique<MenuBinding>(MenuBinding{this, item.id}));
            g_signal_connect(widget, "activate", G_CALLBACK(onMenuItem), binding.get());
        }
        gtk_menu_shell_append(GTK_MENU_SHELL(menu), widget);
    }
    gtk_widget_show_all(menu);
}

void GtkTray::State::startStatusIcon() {
    // The X window of the icon carries the tray id as its class, so tests and tray hosts can tell it apart.
    icon = GTK_STATUS_ICON(g_object_new(GTK_TYPE_STATUS_ICON, "visible", FALSE, nullptr));
    gtk_status_icon_set_name(icon, id.c_str());
    gtk_status_icon_set_title(icon, baseTooltip.c_str());
    gtk_status_icon_set_tooltip_text(icon, tooltip.c_str());
    if (current != nullptr) gtk_status_icon_set_from_pixbuf(icon, current);
    g_signal_connect(icon, "activate", G_CALLBACK(onActivate), this);
    g_signal_connect(icon, "popup-menu", G_CALLBACK(onPopup), this);
    g_signal_connect(icon, "notify::embedded", G_CALLBACK(onEmbedded), this);
    gtk_status_icon_set_visible(icon, TRUE);
}

void GtkTray::State::showStatusIcon(bool visible) const { gtk_status_icon_set_visible(icon, visible); }

void GtkTray::State::popupMenu(guint button, guint32 time) const {
    gtk_menu_popup(GTK_MENU(menu), nullptr, nullptr, registered ? nullptr : gtk_status_icon_position_menu,
                   registered ? nullptr : icon, button, time);
}

void GtkTray::State::emitItemSignal(const char* name) const {
    if (!registered) return;
    g_dbus_connection_emit_signal(bus, nullptr, kItemPath, kItemInterface, name, nullptr, nullptr);
}

GVariant* GtkTray::State::property(const gchar* name) const {
    const std::string_view n(name);
    if (n == "Category") return g_variant_new_string("Communications");
    if (n == "Id") return g_variant_new_string(id.c_str());
    if (n == "Title") return g_variant_new_string(baseTooltip.c_str());
    if (n == "Status") return g_variant_new_string("Active");
    if (n == "WindowId") return g_variant_new_int32(0);
    if (n == "IconPixmap") return pixmapVariant(current);
    if (n == "OverlayIconPixmap" || n == "AttentionIconPixmap") return pixmapVariant(nullptr);
    if (n == "IconName" || n == "OverlayIconName" || n == "AttentionIconName" || n == "AttentionMovieName") {
        return g_variant_new_string("");
    }
    if (n == "ToolTip") {
        return g_variant_new("(s@a(iiay)ss)", "", pixmapVariant(nullptr), tooltip.c_str(), "");
    }
    if (n == "ItemIsMenu") return g_variant_new_boolean(FALSE);
    if (n == "Menu") return g_variant_new_object_path(kMenuPath);
    return nullptr;
}

void GtkTray::State::exportItem() {
    static const GDBusInterfaceVTable vtable{
        .method_call =
            [](GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar* method, GVariant*,
               GDBusMethodInvocation* invocation, gpointer data) {
                auto* state = static_cast<State*>(data);
                const std::string_view m(method);
                g_dbus_method_invocation_return_value(invocation, nullptr);
                if (m == "Activate" && state->hooks.onActivate) state->hooks.onActivate();
                if (m == "ContextMenu") state->popupMenu(0, GDK_CURRENT_TIME);
            },
        .get_property = [](GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar* name,
                           GError** error, gpointer data) -> GVariant* {
            GVariant* value = static_cast<State*>(data)->property(name);
            if (value == nullptr) g_set_error(error, G_DBUS_ERROR, G_DBUS_ERROR_UNKNOWN_PROPERTY, "%s", name);
            return value;
        },
        .set_property = nullptr,
        .padding = {},
    };
    GDBusNodeInfo* node = g_dbus_node_info_new_for_xml(kItemXml, nullptr);
    objectId = g_dbus_connection_register_object(bus, kItemPath, node->interfaces[0], &vtable, this, nullptr, nullptr);
    g_dbus_node_info_unref(node);
    // The menu travels as com.canonical.dbusmenu, built from the same GTK menu; a click there activates it.
    menuServer.reset(dbusmenu_server_new(kMenuPath));
    DbusmenuMenuitem* root = dbusmenu_gtk_parse_menu_structure(menu);
    dbusmenu_server_set_root(menuServer.get(), root);
    g_object_unref(root);
    busName = "org.kde.StatusNotifierItem-" + std::to_string(getpid()) + "-1";
    ownerId = g_bus_own_name_on_connection(
        bus, busName.c_str(), G_BUS_NAME_OWNER_FLAGS_NONE,
        [](GDBusConnection*, const gchar*, gpointer data) {
            auto* state = static_cast<State*>(data);
            state->nameOwned = true;
            if (state->watcherPresent) state->registerWithWatcher();
        },
        nullptr, this, nullptr);
}

void GtkTray::State::registerWithWatcher() {
    g_dbus_connection_call(
        bus, kWatcherName, kWatcherPath, kWatcherName, "RegisterStatusNotifierItem",
        g_variant_new("(s)", busName.c_str()), nullptr, G_DBUS_CALL_FLAGS_NONE, -1, pending.get(),
        [](GObject* source, GAsyncResult* result, gpointer data) {
            GVariant* reply = g_dbus_connection_call_finish(G_DBUS_CONNECTION(source), result, nullptr);
            if (reply == nullptr) return;  // cancelled, or the watcher went away: the XEmbed icon stays
            g_variant_unref(reply);
            auto* state = static_cast<State*>(data);
            if (!state->watcherPresent || state->registered) return;
            state->registered = true;
            state->showStatusIcon(false);
            if (state->hooks.onHosted) state->hooks.onHosted("sni");
        },
        this);
}

void GtkTray::State::onWatcherAppeared(GDBusConnection* connection, const gchar*, const gchar*, gpointer data) {
    auto* state = static_cast<State*>(data);
    state->watcherPresent = true;
    if (state->bus == nullptr) {
        state->bus = G_DBUS_CONNECTION(g_object_ref(connection));
        state->exportItem();
    } else if (state->nameOwned) {
        state->registerWithWatcher();
    }
}

void GtkTray::State::onWatcherVanished(GDBusConnection*, const gchar*, gpointer data) {
    auto* state = static_cast<State*>(data);
    state->watcherPresent = false;
    state->registered = false;
    state->showStatusIcon(true);
}

GtkTray::GtkTray(const TrayDefinition& definition, TrayHooks hooks) : state_(std::make_unique<State>()) {
    State& s = *state_;
    s.id = definition.id;
    s.baseTooltip = definition.tooltip;
    s.tooltip = definition.tooltip;
    s.hooks = std::move(hooks);
    s.normal = decodePng(definition.normalPng);
    s.marked = decodePng(definition.markedPng);
    s.current = s.normal.get();
    s.buildMenu(definition.menu);
    s.startStatusIcon();
    s.watchId = g_bus_watch_name(G_BUS_TYPE_SESSION, kWatcherName, G_BUS_NAME_WATCHER_FLAGS_NONE,
                                 State::onWatcherAppeared, State::onWatcherVanished, &s, nullptr);
}

GtkTray::~GtkTray() {
    State& s = *state_;
    g_cancellable_cancel(s.pending.get());
    g_bus_unwatch_name(s.watchId);
    if (s.ownerId != 0) g_bus_unown_name(s.ownerId);
    if (s.objectId != 0) g_dbus_connection_unregister_object(s.bus, s.objectId);
    s.menuServer.reset();
    if (s.bus != nullptr) g_object_unref(s.bus);
    g_signal_handlers_disconnect_by_data(s.icon, &s);
    g_object_unref(s.icon);
    for (const auto& binding : s.bindings) g_signal_handlers_disconnect_by_data(s.menu, binding.get());
    gtk_widget_destroy(s.menu);
    g_object_unref(s.menu);
}

const std::string& GtkTray::id() const { return state_->id; }

void GtkTray::setImage(TrayImage image) {
    State& s = *state_;
    GdkPixbuf* next = image == TrayImage::Marked ? s.marked.get() : s.normal.get();
    if (next == nullptr || next == s.current) return;
    s.current = next;
    gtk_status_icon_set_from_pixbuf(s.icon, next);
    s.emitItemSignal("NewIcon");
}

void GtkTray::setItemChecked(const std::string& itemId, bool checked) {
    auto it = state_->checkItems.find(itemId);
    if (it != state_->checkItems.end()) gtk_check_menu_item_set_active(it->second, checked);
}

void GtkTray::setUnread(int count) {
    State& s = *state_;
    s.tooltip = tooltipText(s.baseTooltip, count);
    gtk_status_icon_set_tooltip_text(s.icon, s.tooltip.c_str());
    s.emitItemSignal("NewToolTip");
    GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr);
    if (bus == nullptr) return;
    GVariantBuilder props;
    g_variant_builder_init(&props, G_VARIANT_TYPE("a{sv}"));
    g_variant_builder_add(&props, "{sv}", "count", g_variant_new_int64(count));
    g_variant_builder_add(&props, "{sv}", "count-visible", g_variant_new_boolean(count > 0));
    g_dbus_connection_emit_signal(bus, nullptr, kLauncherPath, "com.canonical.Unity.LauncherEntry", "Update",
                                  g_variant_new("(sa{sv})", kLauncherUri, &props), nullptr);
    g_object_unref(bus);
}

bool GtkTray::hosted() const { return state_->registered || gtk_status_icon_is_embedded(state_->icon); }

}  // namespace lumo::platform
