#include "question_dialog.h"

#include <gtk/gtk.h>

#include <algorithm>
#include <string>
#include <vector>

#include "host/host.h"
#include "host/message_box.h"
#include "ways_out.h"

namespace dialmeter::wayland {

namespace {

// Round the buttons, from the last to the first again, as on Windows.
void move_focus(GtkWidget* window, GtkDirectionType direction) {
    if (!gtk_widget_child_focus(window, direction)) {
        gtk_window_set_focus(GTK_WINDOW(window), nullptr);
        gtk_widget_child_focus(window, direction);
    }
}

}  // namespace

int ask_question(std::string_view prompt, int buttons, std::string_view title) {
    const MsgBoxLayout layout = msgbox_layout(buttons);
    const std::vector<MsgBoxButton>& row = layout.buttons;
    const int count = static_cast<int>(row.size());
    const int default_index = layout.default_index;
    const int escape_answer = layout.escape_answer;

    GtkWidget* dialog = gtk_dialog_new();
    gtk_window_set_title(GTK_WINDOW(dialog), std::string(title).c_str());
    gtk_window_set_modal(GTK_WINDOW(dialog), TRUE);
    // A fixed size: tiling compositors float such a window, centred, as a dialog.
    gtk_window_set_resizable(GTK_WINDOW(dialog), FALSE);
    gtk_window_set_position(GTK_WINDOW(dialog), GTK_WIN_POS_CENTER);
    GtkWidget* message = gtk_label_new(std::string(prompt).c_str());
    gtk_label_set_xalign(GTK_LABEL(message), 0);
    g_object_set(message, "margin", 14, nullptr);
    gtk_container_add(GTK_CONTAINER(gtk_dialog_get_content_area(GTK_DIALOG(dialog))), message);
    GtkWidget* default_button = nullptr;
    for (int i = 0; i < count; ++i) {
        GtkWidget* button =
            gtk_dialog_add_button(GTK_DIALOG(dialog), row[i].caption, row[i].answer);
        if (i == default_index) {
            default_button = button;
        }
    }
    gtk_dialog_set_default_response(GTK_DIALOG(dialog), row[default_index].answer);

    // GTK's own codes for Escape and the close are negative; the buttons' are the answers.
    int answer = 0;
    g_signal_connect(dialog, "response", G_CALLBACK(+[](GtkDialog*, int response, int* answer) {
                         *answer = response > 0 ? response : -1;
                     }),
                     &answer);
    // The keys by their key values, not through GTK's key bindings: those look keys up by
    // their codes in the keymap GTK had first, and miss when the compositor sends another
    // keymap later (a virtual keyboard, a keyboard plugged in with another layout).
    g_signal_connect(
        dialog, "key-press-event",
        G_CALLBACK(+[](GtkWidget* window, GdkEventKey* event, int* answer) -> gboolean {
            GtkWidget* focus = gtk_window_get_focus(GTK_WINDOW(window));
            switch (event->keyval) {
                case GDK_KEY_Return:
                case GDK_KEY_KP_Enter:
                case GDK_KEY_ISO_Enter:
                case GDK_KEY_space:
                case GDK_KEY_KP_Space:
                    if (focus != nullptr && GTK_IS_BUTTON(focus)) {
                        gtk_button_clicked(GTK_BUTTON(focus));
                    } else {
                        gtk_window_activate_default(GTK_WINDOW(window));
                    }
                    return TRUE;
                case GDK_KEY_Escape:
                    *answer = -1;
                    return TRUE;
                case GDK_KEY_Tab:
                case GDK_KEY_Right:
                    move_focus(window, GTK_DIR_TAB_FORWARD);
                    return TRUE;
                case GDK_KEY_ISO_Left_Tab:
                case GDK_KEY_Left:
                    move_focus(window, GTK_DIR_TAB_BACKWARD);
                    return TRUE;
                default:
                    return FALSE;
            }
        }),
        &answer);
    gtk_widget_show_all(dialog);
    if (default_button != nullptr) {
        gtk_widget_grab_focus(default_button);
    }
    while (answer == 0 && !close_requested()) {
        g_main_context_iteration(nullptr, TRUE);
    }
    if (!display_lost()) {
        gtk_widget_destroy(dialog);
    }
    return answer > 0 ? answer : escape_answer;
}

}  // namespace dialmeter::wayland
