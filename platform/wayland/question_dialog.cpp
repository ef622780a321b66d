#include "question_dialog.h"

#include <gtk-layer-shell.h>
#include <gtk/gtk.h>

#include <algorithm>
#include <string>
#include <utility>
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

    const std::string title_text(title);
    GtkWidget* dialog = gtk_dialog_new();
    gtk_window_set_title(GTK_WINDOW(dialog), title_text.c_str());
    gtk_window_set_modal(GTK_WINDOW(dialog), TRUE);
    gtk_window_set_resizable(GTK_WINDOW(dialog), FALSE);
    gtk_window_set_decorated(GTK_WINDOW(dialog), FALSE);
    // Above everything, fullscreen windows included, and the keyboard's while it is shown;
    // anchored to no edge: centred on the output.
    gtk_layer_init_for_window(GTK_WINDOW(dialog));
    gtk_layer_set_namespace(GTK_WINDOW(dialog), "dialmeter-question");
    gtk_layer_set_layer(GTK_WINDOW(dialog), GTK_LAYER_SHELL_LAYER_OVERLAY);
    gtk_layer_set_keyboard_mode(GTK_WINDOW(dialog), GTK_LAYER_SHELL_KEYBOARD_MODE_EXCLUSIVE);

    // The title bar the box draws itself, in the colours of the X11 meter's.
    GtkCssProvider* css = gtk_css_provider_new();
    gtk_css_provider_load_from_data(css,
                                    ".dialmeter-title { background-color: #000080; color: #ffffff;"
                                    " font-weight: bold; padding: 3px 6px; }"
                                    " .dialmeter-box { border: 1px solid #808080; }",
                                    -1, nullptr);
    GtkWidget* caption = gtk_label_new(title_text.c_str());
    gtk_label_set_xalign(GTK_LABEL(caption), 0);
    for (auto [widget, name] :
         {std::pair{caption, "dialmeter-title"}, std::pair{dialog, "dialmeter-box"}}) {
        GtkStyleContext* style = gtk_widget_get_style_context(widget);
        gtk_style_context_add_provider(style, GTK_STYLE_PROVIDER(css),
                                       GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
        gtk_style_context_add_class(style, name);
    }
    g_object_unref(css);
    GtkWidget* content = gtk_dialog_get_content_area(GTK_DIALOG(dialog));
    gtk_box_set_spacing(GTK_BOX(content), 0);
    gtk_container_add(GTK_CONTAINER(content), caption);
    GtkWidget* message = gtk_label_new(std::string(prompt).c_str());
    gtk_label_set_xalign(GTK_LABEL(message), 0);
    g_object_set(message, "margin", 14, nullptr);
    gtk_container_add(GTK_CONTAINER(content), message);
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
