#include "host/gtk/tray_gtk.h"

#include <X11/Xutil.h>
#include <gdk/gdkx.h>

#include <memory>
#include <string>
#include <vector>

// GtkStatusIcon is the XEmbed tray API of GTK 3; it is deprecated in favour of
// nothing that works on X11 without a desktop-specific service.
G_GNUC_BEGIN_IGNORE_DEPRECATIONS

namespace pictorn::host::gtk {

namespace {

struct TrayState {
    TrayOptions options;
    GtkStatusIcon* icon = nullptr;
    GtkWidget* menu = nullptr;
};

// Trays live until the process ends.
std::vector<std::unique_ptr<TrayState>>& trays() {
    static std::vector<std::unique_ptr<TrayState>> all;
    return all;
}

bool display_has_system_tray() {
    GdkDisplay* display = gdk_display_get_default();
    if (!display || !GDK_IS_X11_DISPLAY(display)) return false;
    Display* xdisplay = GDK_DISPLAY_XDISPLAY(display);
    int screen = DefaultScreen(xdisplay);
    std::string selection = "_NET_SYSTEM_TRAY_S" + std::to_string(screen);
    Atom atom = XInternAtom(xdisplay, selection.c_str(), False);
    return XGetSelectionOwner(xdisplay, atom) != 0;
}

GdkPixbuf* pixbuf_of(const RgbaImage& image) {
    if (image.width == 0 || image.height == 0 || image.rgba.size() < size_t(image.width) * image.height * 4)
        return nullptr;
    GdkPixbuf* pixbuf = gdk_pixbuf_new(GDK_COLORSPACE_RGB, TRUE, 8, static_cast<int>(image.width),
                                       static_cast<int>(image.height));
    if (!pixbuf) return nullptr;
    const int stride = gdk_pixbuf_get_rowstride(pixbuf);
    guchar* pixels = gdk_pixbuf_get_pixels(pixbuf);
    for (uint32_t y = 0; y < image.height; ++y)
        std::copy_n(image.rgba.data() + size_t(y) * image.width * 4, size_t(image.width) * 4,
                    pixels + size_t(y) * stride);
    return pixbuf;
}

TrayIconEvent::Button button_of(guint button) {
    switch (button) {
        case 1: return TrayIconEvent::Button::Left;
        case 2: return TrayIconEvent::Button::Middle;
        case 3: return TrayIconEvent::Button::Right;
        default: return TrayIconEvent::Button::NoButton;
    }
}

gboolean on_button_press(GtkStatusIcon*, GdkEventButton* event, gpointer data) {
    auto* tray = static_cast<TrayState*>(data);
    TrayIconEvent report;
    if (event->type == GDK_2BUTTON_PRESS) {
        report.kind = TrayIconEvent::Kind::DoubleClick;
    } else if (event->type == GDK_BUTTON_PRESS) {
        report.kind = TrayIconEvent::Kind::Click;
    } else {
        return FALSE;
    }
    report.button = button_of(event->button);
    if (tray->options.on_icon) tray->options.on_icon(report);
    // Let GTK go on to raise popup-menu for the right button.
    return FALSE;
}

void on_popup_menu(GtkStatusIcon* icon, guint button, guint activate_time, gpointer data) {
    auto* tray = static_cast<TrayState*>(data);
    gtk_menu_popup(GTK_MENU(tray->menu), nullptr, nullptr, gtk_status_icon_position_menu, icon, button,
                   activate_time);
}

void on_activate_left(GtkStatusIcon*, gpointer data) {
    // A left click opens the menu only when asked to.
    auto* tray = static_cast<TrayState*>(data);
    if (tray->options.menu_on_left_click)
        gtk_menu_popup(GTK_MENU(tray->menu), nullptr, nullptr, gtk_status_icon_position_menu, tray->icon, 1,
                       gtk_get_current_event_time());
}

GtkWidget* build_menu(TrayState* tray) {
    GtkWidget* menu = gtk_menu_new();
    for (const auto& entry : tray->options.menu) {
        GtkWidget* item = entry.separator ? gtk_separator_menu_item_new() : gtk_menu_item_new_with_label(entry.label.c_str());
        if (!entry.separator) {
            g_object_set_data_full(G_OBJECT(item), "pictorn-item-id", g_strdup(entry.id.c_str()), g_free);
            g_signal_connect(item, "activate", G_CALLBACK(+[](GtkMenuItem* clicked, gpointer data) {
                                 auto* owner = static_cast<TrayState*>(data);
                                 const char* id = static_cast<const char*>(
                                     g_object_get_data(G_OBJECT(clicked), "pictorn-item-id"));
                                 if (owner->options.on_menu && id) owner->options.on_menu(id);
                             }),
                             tray);
        }
        gtk_menu_shell_append(GTK_MENU_SHELL(menu), item);
    }
    gtk_widget_show_all(menu);
    g_object_ref_sink(menu);
    return menu;
}

// The name is the class of the icon's window, which trays may sort by.
// gtk_status_icon_set_name would unrealize and remap the icon that its
// constructor has already docked, and GDK then reports a
// gdk_window_thaw_toplevel_updates assertion; the class is set in place instead.
void name_icon_window(GtkStatusIcon* icon, const std::string& name) {
    const ::Window xid = gtk_status_icon_get_x11_window_id(icon);
    GdkDisplay* display = gdk_display_get_default();
    if (!xid || !GDK_IS_X11_DISPLAY(display)) return;
    std::string res_name = name, res_class = name;
    XClassHint hint{res_name.data(), res_class.data()};
    XSetClassHint(GDK_DISPLAY_XDISPLAY(display), xid, &hint);
}

}  // namespace

Result<GtkStatusIcon*> create_status_icon(TrayOptions options) {
    if (!display_has_system_tray()) return fail("No system tray is available on this display");
    auto tray = std::make_unique<TrayState>();
    tray->options = std::move(options);
    GdkPixbuf* pixbuf = pixbuf_of(tray->options.image);
    if (!pixbuf) return fail("Failed to create the tray icon image");
    tray->icon = gtk_status_icon_new_from_pixbuf(pixbuf);
    g_object_unref(pixbuf);
    if (!tray->icon) return fail("Failed to create the tray icon");
    name_icon_window(tray->icon, tray->options.id);
    gtk_status_icon_set_title(tray->icon, tray->options.tooltip.c_str());
    gtk_status_icon_set_tooltip_text(tray->icon, tray->options.tooltip.c_str());
    tray->menu = build_menu(tray.get());
    g_signal_connect(tray->icon, "button-press-event", G_CALLBACK(on_button_press), tray.get());
    g_signal_connect(tray->icon, "popup-menu", G_CALLBACK(on_popup_menu), tray.get());
    g_signal_connect(tray->icon, "activate", G_CALLBACK(on_activate_left), tray.get());
    gtk_status_icon_set_visible(tray->icon, TRUE);
    GtkStatusIcon* icon = tray->icon;
    trays().push_back(std::move(tray));
    return icon;
}

GtkMenu* status_icon_menu(GtkStatusIcon* icon) {
    for (const auto& tray : trays())
        if (tray->icon == icon) return GTK_MENU(tray->menu);
    return nullptr;
}

std::optional<RgbaImage> default_window_icon_image() {
    GList* icons = gtk_window_get_default_icon_list();
    if (!icons) return std::nullopt;
    GdkPixbuf* source = GDK_PIXBUF(icons->data);
    GdkPixbuf* pixbuf = gdk_pixbuf_get_has_alpha(source) ? GDK_PIXBUF(g_object_ref(source))
                                                         : gdk_pixbuf_add_alpha(source, FALSE, 0, 0, 0);
    g_list_free(icons);
    if (!pixbuf) return std::nullopt;
    RgbaImage image;
    image.width = static_cast<uint32_t>(gdk_pixbuf_get_width(pixbuf));
    image.height = static_cast<uint32_t>(gdk_pixbuf_get_height(pixbuf));
    const int stride = gdk_pixbuf_get_rowstride(pixbuf);
    const guchar* pixels = gdk_pixbuf_get_pixels(pixbuf);
    image.rgba.resize(size_t(image.width) * image.height * 4);
    for (uint32_t y = 0; y < image.height; ++y)
        std::copy_n(pixels + size_t(y) * stride, size_t(image.width) * 4, image.rgba.data() + size_t(y) * image.width * 4);
    g_object_unref(pixbuf);
    return image;
}

}  // namespace pictorn::host::gtk

G_GNUC_END_IGNORE_DEPRECATIONS
