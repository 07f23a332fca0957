// The GTK status icon: refused on a display without a system tray; with a tray
// selection owner present, its menu, item ids and icon events reach the options's
// handlers, and the program's setup_tray builds it from the built-in picture.
#include <gtest/gtest.h>

// Host headers before X11's macros.
#include "fakes/export_fake_host.h"
#include "host/gtk/tray_gtk.h"
#include "lib/tray.h"

#include <X11/Xlib.h>
#include <gdk/gdkx.h>
#include <gtk/gtk.h>

namespace {

using pictorn::host::TrayIconEvent;

// Owns _NET_SYSTEM_TRAY_S0 the way a panel's notification area does.
class FakeTrayManager {
public:
    // Uses a connection of its own, so to GTK the selection belongs to another X client.
    FakeTrayManager() {
        display_ = XOpenDisplay(nullptr);
        // A selection needs a window as its owner. This one is never mapped, so nothing appears on
        // the display.
        window_ = XCreateSimpleWindow(display_, DefaultRootWindow(display_), 0, 0, 1, 1, 0, 0, 0);
        XSetSelectionOwner(display_, XInternAtom(display_, "_NET_SYSTEM_TRAY_S0", False), window_, CurrentTime);
        // The server must have processed the ownership before the constructor returns; otherwise
        // an icon created right afterwards over GTK's connection might still find no owner.
        XSync(display_, False);
    }
    // Destroying the owner window makes the server drop the selection, so each test that declares
    // a manager has a tray only for that scope.
    ~FakeTrayManager() {
        XDestroyWindow(display_, window_);
        XCloseDisplay(display_);
    }

private:
    Display* display_ = nullptr;
    Window window_ = 0;
};

// The handlers hold references to both vectors, which must outlive the options and whatever is
// built from them.
pictorn::host::TrayOptions sample_spec(std::vector<std::string>& clicks, std::vector<TrayIconEvent>& events) {
    pictorn::host::TrayOptions options;
    options.id = "pictorn-tray";
    options.tooltip = "pictorn \u2014 by Quillomarten";
    // Four bytes for each of 2 x 2 pixels make 16. With every byte at 0xff the picture is opaque
    // white in whatever channel order.
    options.image = {2, 2, std::vector<uint8_t>(16, 0xff)};
    options.menu = pictorn::tray_menu_entries();
    options.on_menu = [&clicks](const std::string& id) { clicks.push_back(id); };
    options.on_icon = [&events](const TrayIconEvent& event) { events.push_back(event); };
    return options;
}

class TrayX11 : public ::testing::Test {
protected:
    static void SetUpTestSuite() { ASSERT_TRUE(gtk_init_check(nullptr, nullptr)) << "no X display"; }
};

// Declares no FakeTrayManager and so relies on a display where nobody else owns the tray
// selection.
TEST_F(TrayX11, RefusedWithoutASystemTray) {
    std::vector<std::string> clicks;
    std::vector<TrayIconEvent> events;
    auto icon = pictorn::host::gtk::create_status_icon(sample_spec(clicks, events));
    ASSERT_FALSE(icon);
    EXPECT_EQ(icon.error(), "No system tray is available on this display");
}

TEST_F(TrayX11, MenuAndIconEventsReachTheHandlers) {
    // Has to exist before the icon is created, since creation fails without a tray owner.
    FakeTrayManager manager;
    std::vector<std::string> clicks;
    std::vector<TrayIconEvent> events;
    auto icon = pictorn::host::gtk::create_status_icon(sample_spec(clicks, events));
    ASSERT_TRUE(icon) << icon.error();
    // GTK marks the status icon functions as deprecated; these macros silence the warnings for the
    // enclosed calls.
    G_GNUC_BEGIN_IGNORE_DEPRECATIONS
    gchar* tooltip = gtk_status_icon_get_tooltip_text(*icon);
    EXPECT_STREQ(tooltip, "pictorn \u2014 by Quillomarten");
    g_free(tooltip);
    G_GNUC_END_IGNORE_DEPRECATIONS

    GtkMenu* menu = pictorn::host::gtk::status_icon_menu(*icon);
    ASSERT_NE(menu, nullptr);
    std::vector<std::string> labels;
    GList* children = gtk_container_get_children(GTK_CONTAINER(menu));
    for (GList* child = children; child; child = child->next) {
        GtkWidget* item = GTK_WIDGET(child->data);
        // Separators are recorded as "-" so that their positions are checked too, but they are not
        // activated. That is why eight labels stand against six ids in `clicks`.
        if (GTK_IS_SEPARATOR_MENU_ITEM(item)) {
            labels.push_back("-");
            continue;
        }
        labels.push_back(gtk_menu_item_get_label(GTK_MENU_ITEM(item)));
        // Emits the item's activate signal as if the user had chosen it. The handler runs before
        // the call returns, so `clicks` follows the menu order.
        gtk_menu_item_activate(GTK_MENU_ITEM(item));
    }
    g_list_free(children);
    EXPECT_EQ(labels, (std::vector<std::string>{"Capture Region (PrtSc)", "Capture Full Screen (Ctrl+PrtSc)",
                                                "Capture Active Window (Alt+PrtSc)", "-", "Open Screenshot Folder",
                                                "Settings", "-", "Exit pictorn"}));
    EXPECT_EQ(clicks, (std::vector<std::string>{"capture_region", "capture_fullscreen", "capture_window",
                                                "open_folder", "open_settings", "exit_app"}));

    // A left double click arrives as a press, a press and a 2-button press.
    for (auto [type, button] : {std::pair{GDK_BUTTON_PRESS, 1u}, std::pair{GDK_2BUTTON_PRESS, 1u},
                                std::pair{GDK_2BUTTON_PRESS, 2u}, std::pair{GDK_BUTTON_RELEASE, 1u}}) {
        GdkEvent* event = gdk_event_new(type);
        event->button.button = button;
        // Receives the signal's boolean result, for which the emission needs a place; the test
        // does not look at it.
        gboolean handled = FALSE;
        g_signal_emit_by_name(*icon, "button-press-event", event, &handled);
        gdk_event_free(event);
    }
    // Four events go in and three come out: the left press is a click, the two 2-button presses
    // are reported with their buttons, and the release adds nothing.
    ASSERT_EQ(events.size(), 3u);
    EXPECT_EQ(events[0].kind, TrayIconEvent::Kind::Click);
    EXPECT_EQ(events[1].kind, TrayIconEvent::Kind::DoubleClick);
    EXPECT_EQ(events[1].button, TrayIconEvent::Button::Left);
    EXPECT_EQ(events[2].button, TrayIconEvent::Button::Middle);
}

// The program's tray through a host that builds a real status icon.
class StatusIconApp : public pictorn::fakes::DialogFakeApp {
public:
    pictorn::Result<void> create_tray(pictorn::host::TrayOptions options) override {
        // The size is noted before the options are moved into the icon, where they could no longer
        // be relied on.
        width = options.image.width;
        height = options.image.height;
        auto icon = pictorn::host::gtk::create_status_icon(std::move(options));
        // Passes the message on unchanged, so the test can compare the text that reaches
        // setup_tray's caller.
        if (!icon) return pictorn::fail(icon.error());
        return {};
    }
    uint32_t width = 0, height = 0;
};

TEST_F(TrayX11, SetupTrayUsesTheBuiltInPicture) {
    StatusIconApp app;
    // The same app is tried first without a tray owner and then with one, so only the manager
    // accounts for the different outcome.
    auto refused = pictorn::setup_tray(app);
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error(), "No system tray is available on this display");

    FakeTrayManager manager;
    auto built = pictorn::setup_tray(app);
    ASSERT_TRUE(built) << built.error();
    // The test supplies no picture, so this size comes from the one setup_tray passes to
    // create_tray.
    EXPECT_EQ(app.width, 32u);
    EXPECT_EQ(app.height, 32u);
}

}  // namespace
