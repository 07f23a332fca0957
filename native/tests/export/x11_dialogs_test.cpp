// The GTK Save As and folder dialogs: title, filters in order, proposed name and
// start folder as given; the user's answer (here given programmatically) comes back.
#include <gtest/gtest.h>

#include "export_test_support.h"
#include "host/gtk/dialogs_gtk.h"
#include "host/gtk/main_thread.h"
#include "lib/save_flow.h"

#include <gdk/gdkx.h>
#include <gtk/gtk.h>

#include <functional>

namespace {

using pictorn::testing::ScratchFolder;

// Once the dialog is up, hands it to `answer`; polls from the main loop's idle time.
void when_dialog_shows(std::function<void(GtkFileChooserDialog*)> answer) {
    // Kept on the heap because the callback runs after this function has returned. It is freed
    // after its single call.
    auto* pending = new std::function<void(GtkFileChooserDialog*)>(std::move(answer));
    // Has to be scheduled before the dialog is run: that call blocks, and the loop it spins is
    // what dispatches this source.
    g_idle_add(
        [](gpointer data) -> gboolean {
            auto* handler = static_cast<std::function<void(GtkFileChooserDialog*)>*>(data);
            GList* windows = gtk_window_list_toplevels();
            GtkFileChooserDialog* found = nullptr;
            // The visibility test passes over a chooser that exists but is not shown yet. If
            // several are visible, the last one in the list is taken.
            for (GList* item = windows; item; item = item->next)
                if (GTK_IS_FILE_CHOOSER_DIALOG(item->data) && gtk_widget_get_visible(GTK_WIDGET(item->data)))
                    found = GTK_FILE_CHOOSER_DIALOG(item->data);
            // Only the list itself belongs to the caller; the windows in it carry no extra
            // reference.
            g_list_free(windows);
            if (!found) return G_SOURCE_CONTINUE;
            (*handler)(found);
            // Deleting is safe even when the handler spins the main loop itself, as the overlay
            // test does: GLib does not dispatch a source again while its callback is still
            // running, so the handler is neither re-entered nor called twice.
            delete handler;
            return G_SOURCE_REMOVE;
        },
        pending);
}

// Accepts once the chooser reports `path` as its choice (or after about five
// seconds, so that a chooser that never gets there fails the test instead of hanging it).
void accept_when_selected(GtkFileChooserDialog* dialog, std::string path) {
    struct Wait {
        GtkFileChooserDialog* dialog;
        std::string path;
        // Counts timer rounds of 10 ms, so 500 of them make up the five seconds.
        int tries_left = 500;
    };
    g_timeout_add(10, [](gpointer data) -> gboolean {
        auto* wait = static_cast<Wait*>(data);
        // Returns a new string, or null while nothing is selected, hence the null check before the
        // comparison.
        gchar* now = gtk_file_chooser_get_filename(GTK_FILE_CHOOSER(wait->dialog));
        const bool selected = now && wait->path == now;
        g_free(now);
        // A match skips the countdown. Without one, 499 rounds continue and the 500th brings the
        // counter to 0 and falls through to the accept, leaving the caller's comparison to fail on
        // whatever the chooser then returns.
        if (!selected && --wait->tries_left > 0) return G_SOURCE_CONTINUE;
        gtk_dialog_response(GTK_DIALOG(wait->dialog), GTK_RESPONSE_ACCEPT);
        delete wait;
        return G_SOURCE_REMOVE;
    }, new Wait{dialog, std::move(path)});
}

class DialogsX11 : public ::testing::Test {
protected:
    // Runs once for the suite, on the same thread that later runs the dialogs.
    static void SetUpTestSuite() {
        ASSERT_TRUE(gtk_init_check(nullptr, nullptr)) << "no X display";
        pictorn::host::gtk::mark_main_thread();
    }
};

TEST_F(DialogsX11, SaveDialogShowsTheRequestAndReturnsTheChoice) {
    ScratchFolder folder;
    pictorn::host::SaveDialogOptions options;
    options.title = pictorn::kSaveDialogTitle;
    options.start_folder = folder.path();
    options.file_name = "pictorn_2026-03-07_090503.jpg";
    options.filters = pictorn::save_dialog_filters("jpg");

    // Declared outside the handler, which fills them by reference while run_save_dialog blocks.
    // The checks wait until the dialog is gone, when its widgets could no longer be asked.
    std::vector<std::string> filters;
    std::string title, name, start;
    const std::string chosen = folder.join("chosen.jpeg");
    when_dialog_shows([&](GtkFileChooserDialog* dialog) {
        title = gtk_window_get_title(GTK_WINDOW(dialog));
        GSList* list = gtk_file_chooser_list_filters(GTK_FILE_CHOOSER(dialog));
        // The filters and their names belong to the chooser, so they are copied here and only the
        // list is freed below.
        for (GSList* item = list; item; item = item->next) filters.push_back(gtk_file_filter_get_name(GTK_FILE_FILTER(item->data)));
        g_slist_free(list);
        // The proposed name and the folder are read before the calls below replace them. Both
        // getters return new strings or null.
        gchar* current = gtk_file_chooser_get_current_name(GTK_FILE_CHOOSER(dialog));
        name = current ? current : "";
        g_free(current);
        gchar* folder_now = gtk_file_chooser_get_current_folder(GTK_FILE_CHOOSER(dialog));
        start = folder_now ? folder_now : "";
        g_free(folder_now);
        gtk_file_chooser_set_filename(GTK_FILE_CHOOSER(dialog), chosen.c_str());
        // No file of this name is created here, so the name is also entered as text, the way a
        // user would type a new one.
        gtk_file_chooser_set_current_name(GTK_FILE_CHOOSER(dialog), "chosen.jpeg");
        gtk_dialog_response(GTK_DIALOG(dialog), GTK_RESPONSE_ACCEPT);
    });
    auto answer = pictorn::host::gtk::run_save_dialog(options);
    EXPECT_EQ(answer, chosen);
    EXPECT_EQ(title, "pictorn \u2014 Save Screenshot");
    EXPECT_EQ(filters, (std::vector<std::string>{"JPEG Image (*.jpg, *.jpeg)", "PNG Image (*.png)",
                                                 "WebP Image (*.webp)", "All Files (*.*)"}));
    EXPECT_EQ(name, "pictorn_2026-03-07_090503.jpg");
    EXPECT_EQ(start, folder.path());

    // The first handler removed itself after its one call, so the second run needs its own.
    when_dialog_shows([](GtkFileChooserDialog* dialog) { gtk_dialog_response(GTK_DIALOG(dialog), GTK_RESPONSE_CANCEL); });
    EXPECT_EQ(pictorn::host::gtk::run_save_dialog(options), std::nullopt);
}

TEST_F(DialogsX11, FolderDialogReturnsTheFolder) {
    ScratchFolder folder;
    const std::string inner = folder.join("inner");
    std::filesystem::create_directory(inner);
    std::string title;
    when_dialog_shows([&](GtkFileChooserDialog* dialog) {
        title = gtk_window_get_title(GTK_WINDOW(dialog));
        EXPECT_EQ(gtk_file_chooser_get_action(GTK_FILE_CHOOSER(dialog)), GTK_FILE_CHOOSER_ACTION_SELECT_FOLDER);
        // The dialog starts in the parent folder, so an answer of `inner` shows that the selection
        // came back and not the start folder.
        gtk_file_chooser_set_filename(GTK_FILE_CHOOSER(dialog), inner.c_str());
        // The chooser selects the folder once it has loaded its parent's listing.
        accept_when_selected(dialog, inner);
    });
    auto answer = pictorn::host::gtk::run_folder_dialog({"pictorn \u2014 Select Preferred Save Folder", folder.path()});
    EXPECT_EQ(answer, inner);
    EXPECT_EQ(title, "pictorn \u2014 Select Preferred Save Folder");
}

// Position among the root window's children (higher is above) of the child that
// is or holds `window`.
int stacking_index(GtkWidget* widget) {
    // The widget must be realized; before that it has no X window to look up.
    Display* display = GDK_DISPLAY_XDISPLAY(gdk_display_get_default());
    ::Window target = GDK_WINDOW_XID(gtk_widget_get_window(widget));
    // A window manager may put a top-level window inside a frame of its own. Only direct children
    // of the root share one stacking order, so this climbs until the parent is the root; an
    // unframed window stops in the first round.
    for (;;) {
        ::Window root, parent, *children = nullptr;
        unsigned count = 0;
        XQueryTree(display, target, &root, &parent, &children, &count);
        // XQueryTree allocates the child list on each call, and it must be freed even though only
        // the parent is of interest here.
        if (children) XFree(children);
        if (parent == root) break;
        target = parent;
    }
    ::Window root, parent, *children = nullptr;
    unsigned count = 0;
    // XQueryTree lists children from bottom to top, so the array position is the height. With root
    // children A, B and C, where C holds the widget, the result is 2. It stays -1 if the target is
    // not among them.
    XQueryTree(display, DefaultRootWindow(display), &root, &parent, &children, &count);
    int index = -1;
    for (unsigned i = 0; i < count; ++i)
        if (children[i] == target) index = static_cast<int>(i);
    if (children) XFree(children);
    return index;
}

TEST_F(DialogsX11, OverlayStaysAboveOtherWindowsAndBelowTheDialogWhileItIsOpen) {
    // Another program's window, then the overlay above it.
    GtkWidget* other = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    gtk_widget_show(other);
    // A popup window bypasses the window manager, which therefore neither frames it nor restacks
    // it.
    GtkWidget* overlay = gtk_window_new(GTK_WINDOW_POPUP);
    gtk_window_set_default_size(GTK_WINDOW(overlay), 300, 200);
    gtk_widget_show(overlay);
    while (gtk_events_pending()) gtk_main_iteration();
    ASSERT_GT(stacking_index(overlay), stacking_index(other));

    // Stays false if the handler never runs, so a dialog that does not show fails the test.
    bool between_during = false;
    when_dialog_shows([&](GtkFileChooserDialog* dialog) {
        // The overlay moves once the dialog is mapped.
        XSync(GDK_DISPLAY_XDISPLAY(gdk_display_get_default()), False);
        while (gtk_events_pending()) gtk_main_iteration();
        // Has to be measured while the dialog is open. Indices of 3, 5 and 7 for other, overlay
        // and dialog would pass; 3, 7 and 5 would mean that the overlay covers the dialog.
        between_during = stacking_index(other) < stacking_index(overlay) &&
                         stacking_index(overlay) < stacking_index(GTK_WIDGET(dialog));
        gtk_dialog_response(GTK_DIALOG(dialog), GTK_RESPONSE_CANCEL);
    });
    (void)pictorn::host::gtk::run_save_dialog({"t", "", "a.png", pictorn::save_dialog_filters("png")});
    EXPECT_TRUE(between_during);
    // Waits until the X server has handled the requests sent so far, so the query below sees their
    // effect.
    XSync(GDK_DISPLAY_XDISPLAY(gdk_display_get_default()), False);
    EXPECT_GT(stacking_index(overlay), stacking_index(other));  // on top again
    gtk_widget_destroy(overlay);
    gtk_widget_destroy(other);
}

}  // namespace
