/*
 * Shows GTK file choosers for saving a file and for picking a folder, and returns the chosen path
 * or nothing. The public functions copy their options into a closure for the main thread; there a
 * chooser is built, filled in and handed to run_modal, which shows it, reads the answer and
 * destroys it. While it is open, the program's own popup windows are held below it through X11
 * restacking, repeated on the dialog's events, and are raised again at the end.
 */
#include "host/gtk/dialogs_gtk.h"

#include "host/gtk/main_thread.h"

#include <gdk/gdkx.h>
#include <gtk/gtk.h>

#include <vector>

namespace pictorn::host::gtk {

namespace {

// The chosen path as UTF-8; bytes that are not valid text become U+FFFD.
std::optional<std::string> chosen_path(GtkFileChooser* chooser) {
    // This is in the system's file name encoding, not necessarily UTF-8, and is null when the
    // choice has no local path. Both it and the converted text are owned here and freed.
    char* filename = gtk_file_chooser_get_filename(chooser);
    if (!filename) return std::nullopt;
    char* text = g_filename_display_name(filename);
    std::string path = text ? text : "";
    g_free(text);
    g_free(filename);
    if (path.empty()) return std::nullopt;
    return path;
}

void set_start_folder(GtkFileChooser* chooser, const std::string& folder) {
    if (folder.empty()) return;
    // Null when the text cannot be converted. In that case, or when the folder no longer exists,
    // the chooser keeps its own default place; g_free accepts null.
    char* local = g_filename_from_utf8(folder.c_str(), -1, nullptr, nullptr, nullptr);
    if (local && g_file_test(local, G_FILE_TEST_IS_DIR)) gtk_file_chooser_set_current_folder(chooser, local);
    g_free(local);
}

void add_filter(GtkFileChooser* chooser, const FileFilter& filter) {
    GtkFileFilter* entry = gtk_file_filter_new();
    gtk_file_filter_set_name(entry, filter.name.c_str());
    for (const auto& extension : filter.extensions) {
        if (extension == "*") {
            gtk_file_filter_add_pattern(entry, "*");
            continue;
        }
        // GTK patterns are case-sensitive; offer both cases of the extension.
        std::string lower = "*." + extension;
        // For "png" this gives the patterns "*.png" and "*.PNG". The variable lower holds the
        // extension as it was given; it is not converted.
        gchar* upper = g_ascii_strup(lower.c_str(), -1);
        gtk_file_filter_add_pattern(entry, lower.c_str());
        gtk_file_filter_add_pattern(entry, upper);
        g_free(upper);
    }
    // The chooser takes over the new filter's floating reference, so there is nothing to release
    // here.
    gtk_file_chooser_add_filter(chooser, entry);
}

// Override-redirect windows of this program (the overlay) lie above every
// window the window manager stacks, the dialog included. While a dialog is
// open they go directly below it: still above every other window, so the
// desktop stays frozen behind the dialog. Put back on top once it closes.
std::vector<GdkWindow*> visible_popups() {
    std::vector<GdkWindow*> popups;
    GList* windows = gtk_window_list_toplevels();
    for (GList* item = windows; item; item = item->next) {
        GtkWindow* window = GTK_WINDOW(item->data);
        GdkWindow* gdk_window = gtk_widget_get_window(GTK_WIDGET(window));
        // Left out are normal windows, popups not realized or not shown, popups that belong to
        // another window, and everything outside X11. On Wayland the result is therefore empty and
        // no restacking is set up.
        if (gtk_window_get_window_type(window) != GTK_WINDOW_POPUP || !gdk_window ||
            !gdk_window_is_visible(gdk_window) || gtk_window_get_transient_for(window) ||
            !GDK_IS_X11_WINDOW(gdk_window))
            continue;
        // The reference keeps the GdkWindow object valid even if its window is destroyed while the
        // dialog runs; raise_again drops it.
        popups.push_back(GDK_WINDOW(g_object_ref(gdk_window)));
    }
    // Only the list itself is freed; the windows in it are not owned by the caller.
    g_list_free(windows);
    return popups;
}

// The dialog's outermost window: the window manager's frame, or the dialog itself.
::Window frame_of(GdkWindow* dialog) {
    Display* display = GDK_WINDOW_XDISPLAY(dialog);
    ::Window window = GDK_WINDOW_XID(dialog);
    // Climbs until the parent is the root. Stacking relative to a window works only between
    // siblings, and the popups are children of the root, so the dialog's own window will not do
    // once a window manager has put it inside a frame: dialog, frame, root gives the frame.
    for (;;) {
        ::Window root = 0, parent = 0, *children = nullptr;
        unsigned count = 0;
        if (!XQueryTree(display, window, &root, &parent, &children, &count)) return window;
        // Xlib allocates the list of children although only the parent is wanted here.
        if (children) XFree(children);
        if (parent == root || parent == 0) return window;
        window = parent;
    }
}

// Lives on the stack of run_modal and is passed to the signal handlers by address; the dialog is
// destroyed before it goes out of scope.
struct Stacking {
    std::vector<GdkWindow*> popups;
};

// On every map and move of the dialog (the window manager restacks it then).
gboolean below_dialog(GtkWidget* dialog, GdkEvent*, gpointer data) {
    auto* stacking = static_cast<Stacking*>(data);
    GdkWindow* gdk_dialog = gtk_widget_get_window(dialog);
    if (!gdk_dialog || !GDK_IS_X11_WINDOW(gdk_dialog)) return FALSE;
    GdkDisplay* display = gdk_window_get_display(gdk_dialog);
    // A popup or the frame may vanish between the query and the request. Without the trap, GDK's
    // handler would end the program on such an X error.
    gdk_x11_display_error_trap_push(display);
    const ::Window frame = frame_of(gdk_dialog);
    // Each popup goes directly below the frame, so later ones land above earlier ones: A then B
    // gives dialog, B, A. raise_again, going through the same order, also leaves B above A.
    for (GdkWindow* popup : stacking->popups) {
        if (gdk_window_is_destroyed(popup)) continue;
        XWindowChanges changes{};
        changes.sibling = frame;
        changes.stack_mode = Below;
        XConfigureWindow(GDK_WINDOW_XDISPLAY(popup), GDK_WINDOW_XID(popup), CWSibling | CWStackMode, &changes);
    }
    gdk_x11_display_error_trap_pop_ignored(display);
    // FALSE lets the event go on to the dialog's other handlers.
    return FALSE;
}

// Call once for each list from visible_popups: it gives back the references taken there, also for
// windows destroyed in the meantime.
void raise_again(const std::vector<GdkWindow*>& popups) {
    for (GdkWindow* window : popups) {
        if (!gdk_window_is_destroyed(window)) gdk_window_raise(window);
        g_object_unref(window);
    }
}

std::optional<std::string> run_modal(GtkWidget* dialog) {
    gtk_window_set_keep_above(GTK_WINDOW(dialog), TRUE);
    gtk_window_set_modal(GTK_WINDOW(dialog), TRUE);
    Stacking stacking{visible_popups()};
    if (!stacking.popups.empty()) {
        g_signal_connect(dialog, "map-event", G_CALLBACK(below_dialog), &stacking);
        g_signal_connect(dialog, "configure-event", G_CALLBACK(below_dialog), &stacking);
        g_signal_connect(dialog, "focus-in-event", G_CALLBACK(below_dialog), &stacking);
    }
    std::optional<std::string> answer;
    // gtk_dialog_run spins a nested main loop until there is a response, so other main-thread work
    // goes on meanwhile. The path must be read before the dialog is destroyed; closing or
    // cancelling leaves answer empty.
    if (gtk_dialog_run(GTK_DIALOG(dialog)) == GTK_RESPONSE_ACCEPT) answer = chosen_path(GTK_FILE_CHOOSER(dialog));
    gtk_widget_destroy(dialog);
    // Done after the dialog and its handlers are gone, since a late event could otherwise push the
    // popups down again.
    raise_again(stacking.popups);
    return answer;
}

std::optional<std::string> save_dialog_on_main(const SaveDialogOptions& options) {
    GtkWidget* dialog = gtk_file_chooser_dialog_new(options.title.c_str(), nullptr, GTK_FILE_CHOOSER_ACTION_SAVE,
                                                    "_Cancel", GTK_RESPONSE_CANCEL, "_Save", GTK_RESPONSE_ACCEPT,
                                                    nullptr);
    auto* chooser = GTK_FILE_CHOOSER(dialog);
    // GTK asks before an existing file is chosen, so a returned path may name a file that exists
    // and that the user agreed to replace.
    gtk_file_chooser_set_do_overwrite_confirmation(chooser, TRUE);
    for (const auto& filter : options.filters) add_filter(chooser, filter);
    set_start_folder(chooser, options.start_folder);
    if (!options.file_name.empty()) gtk_file_chooser_set_current_name(chooser, options.file_name.c_str());
    return run_modal(dialog);
}

std::optional<std::string> folder_dialog_on_main(const FolderDialogOptions& options) {
    GtkWidget* dialog = gtk_file_chooser_dialog_new(options.title.c_str(), nullptr,
                                                    GTK_FILE_CHOOSER_ACTION_SELECT_FOLDER, "_Cancel",
                                                    GTK_RESPONSE_CANCEL, "_Select", GTK_RESPONSE_ACCEPT, nullptr);
    set_start_folder(GTK_FILE_CHOOSER(dialog), options.start_folder);
    return run_modal(dialog);
}

}  // namespace

std::optional<std::string> run_save_dialog(const SaveDialogOptions& options) {
    auto answer = call_on_main<std::optional<std::string>>(
        [options]() -> Result<std::optional<std::string>> { return save_dialog_on_main(options); });
    // Two layers are folded into one: a failed call on the main thread and a cancelled dialog both
    // come back as nothing.
    return answer ? *answer : std::nullopt;
}

std::optional<std::string> run_folder_dialog(const FolderDialogOptions& options) {
    auto answer = call_on_main<std::optional<std::string>>(
        [options]() -> Result<std::optional<std::string>> { return folder_dialog_on_main(options); });
    return answer ? *answer : std::nullopt;
}

}  // namespace pictorn::host::gtk
