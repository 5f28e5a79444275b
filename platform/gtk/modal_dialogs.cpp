#include "modal_dialogs.h"

#include "../core/context.h"
#include "platform/resources.h"

#include <algorithm>
#include <cstdio>

namespace platform::gtk {

namespace {

// The message box text as GTK shows it: the programs break lines the Windows way.
std::string withLineBreaks(const std::string& text)
{
    std::string shown;
    shown.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n')
            continue;
        shown += text[i];
    }
    return shown;
}

GtkResponseType responseFor(int button)
{
    switch (button) {
    case IDOK: return GTK_RESPONSE_OK;
    case IDYES: return GTK_RESPONSE_YES;
    case IDNO: return GTK_RESPONSE_NO;
    default: return GTK_RESPONSE_NONE;
    }
}

// Shows `dialog` modally and spins the layer's own modal loop until the dialog answers, so the
// program's timers, posted messages and descriptors keep being served meanwhile. The answer, or
// GTK_RESPONSE_NONE when quit() ended the wait.
gint runInModalLoop(GtkWidget* dialog)
{
    struct Waiting {
        MessageLoop& loop;
        MessageLoop::Frame frame;
        gint response = GTK_RESPONSE_NONE;
    } waiting{Context::current().loop(), {}, GTK_RESPONSE_NONE};
    const gulong responded = g_signal_connect(dialog, "response", G_CALLBACK(+[](GtkDialog*, gint response, gpointer data) {
        auto* w = static_cast<Waiting*>(data);
        if (!w->frame.ended) {
            w->response = response;
            w->loop.endModal(w->frame, response);
        }
    }), &waiting);
    // The close button answers through "response" (GTK_RESPONSE_DELETE_EVENT); the dialog itself
    // stays until its caller destroys it.
    const gulong deleting = g_signal_connect(dialog, "delete-event", G_CALLBACK(+[](GtkWidget*, GdkEvent*, gpointer) -> gboolean {
        return TRUE;
    }), nullptr);
    gtk_window_set_modal(GTK_WINDOW(dialog), TRUE);
    gtk_widget_show(dialog);
    waiting.loop.runModal(waiting.frame);
    g_signal_handler_disconnect(dialog, responded);
    g_signal_handler_disconnect(dialog, deleting);
    return waiting.response;
}

} // namespace

ModalDialogs::ModalDialogs(bool display, NativeWindows& natives) : display_(display), natives_(natives) {}

int ModalDialogs::messageBox(Handle owner, const std::string& text, const std::string& caption, Buttons buttons)
{
    const int closed = buttons == Buttons::Ok ? IDOK : IDNO;
    if (!display_) {
        std::fprintf(stderr, "%s: %s\n", caption.c_str(), text.c_str());
        return closed;
    }
    GtkWidget* dialog = gtk_message_dialog_new(natives_.shownTopLevel(owner), GTK_DIALOG_MODAL, GTK_MESSAGE_OTHER,
                                               buttons == Buttons::Ok ? GTK_BUTTONS_OK : GTK_BUTTONS_YES_NO, "%s",
                                               withLineBreaks(text).c_str());
    gtk_window_set_title(GTK_WINDOW(dialog), caption.c_str());
    // The first button is the default, so Enter answers Yes, as the programs' boxes expect.
    gtk_dialog_set_default_response(GTK_DIALOG(dialog), buttons == Buttons::Ok ? GTK_RESPONSE_OK : GTK_RESPONSE_YES);
    // The programs show their boxes from a hidden main window: the box must not end up behind
    // other windows.
    gtk_window_set_keep_above(GTK_WINDOW(dialog), TRUE);
    gtk_window_set_position(GTK_WINDOW(dialog), GTK_WIN_POS_CENTER);
    openBoxes_.push_back(dialog);
    const gint response = runInModalLoop(dialog);
    openBoxes_.erase(std::find(openBoxes_.begin(), openBoxes_.end(), dialog));
    gtk_widget_destroy(dialog);
    switch (response) {
    case GTK_RESPONSE_OK: return IDOK;
    case GTK_RESPONSE_YES: return IDYES;
    case GTK_RESPONSE_NO: return IDNO;
    default: return closed;   // closed from the title bar or with Escape
    }
}

std::vector<MessageBoxInfo> ModalDialogs::openMessageBoxes() const
{
    std::vector<MessageBoxInfo> boxes;
    for (GtkWidget* dialog : openBoxes_) {
        gchar* text = nullptr;
        g_object_get(dialog, "text", &text, nullptr);
        const gchar* title = gtk_window_get_title(GTK_WINDOW(dialog));
        boxes.push_back(MessageBoxInfo{title ? title : "", text ? text : ""});
        g_free(text);
    }
    return boxes;
}

bool ModalDialogs::answerMessageBox(int button)
{
    const GtkResponseType response = responseFor(button);
    if (openBoxes_.empty() || response == GTK_RESPONSE_NONE ||
        !gtk_dialog_get_widget_for_response(GTK_DIALOG(openBoxes_.back()), response))
        return false;
    gtk_dialog_response(GTK_DIALOG(openBoxes_.back()), response);
    return true;
}

bool ModalDialogs::closeMessageBox()
{
    if (openBoxes_.empty())
        return false;
    gtk_window_close(GTK_WINDOW(openBoxes_.back()));
    return true;
}

std::optional<std::uint32_t> ModalDialogs::trackMenu(const Menu& menu, Point at, Handle)
{
    if (!display_)
        return std::nullopt;
    struct Tracking {
        MessageLoop& loop;
        MessageLoop::Frame frame;
        std::optional<std::uint32_t> chosen;
        guint closing = 0;   // the idle source that ends the loop, while it is pending
    } tracking{Context::current().loop(), {}, std::nullopt, 0};

    GtkWidget* popup = gtk_menu_new();
    for (const MenuItem& item : menu.items) {
        GtkWidget* widget;
        if (item.separator) {
            widget = gtk_separator_menu_item_new();
        } else if (item.checked) {
            widget = gtk_check_menu_item_new_with_label(item.caption.c_str());
            gtk_check_menu_item_set_active(GTK_CHECK_MENU_ITEM(widget), TRUE);
        } else {
            widget = gtk_menu_item_new_with_label(item.caption.c_str());
        }
        if (!item.separator) {
            g_object_set_data(G_OBJECT(widget), "command", GUINT_TO_POINTER(item.id));
            g_signal_connect(widget, "activate", G_CALLBACK(+[](GtkMenuItem* chosen, gpointer data) {
                static_cast<Tracking*>(data)->chosen = GPOINTER_TO_UINT(g_object_get_data(G_OBJECT(chosen), "command"));
            }), &tracking);
        }
        gtk_menu_shell_append(GTK_MENU_SHELL(popup), widget);
    }
    gtk_widget_show_all(popup);
    // The item's activation comes after the menu has closed: end the loop once it has had its turn.
    g_signal_connect(popup, "deactivate", G_CALLBACK(+[](GtkMenuShell*, gpointer data) {
        auto* t = static_cast<Tracking*>(data);
        if (t->closing)
            return;
        t->closing = g_idle_add(+[](gpointer data) {
            auto* t = static_cast<Tracking*>(data);
            t->closing = 0;
            t->loop.endModal(t->frame, 0);
            return G_SOURCE_REMOVE;
        }, t);
    }), &tracking);
    // At the point asked for, on the root window: the pointer is often over no window of ours
    // (a panel's tray), where GTK cannot place a menu at the pointer and shows none.
    const GdkRectangle point{at.x, at.y, 1, 1};
    gtk_menu_popup_at_rect(GTK_MENU(popup), gdk_get_default_root_window(), &point, GDK_GRAVITY_NORTH_WEST,
                           GDK_GRAVITY_NORTH_WEST, nullptr);
    if (gtk_widget_get_visible(popup))
        tracking.loop.runModal(tracking.frame);
    gtk_widget_destroy(popup);
    // quit() may end the loop first; nothing may reach the tracking record once it is gone.
    if (tracking.closing)
        g_source_remove(tracking.closing);
    return tracking.chosen;
}

int ModalDialogs::runDialog(const DialogTemplate& dialog, Handle owner)
{
    if (!display_)
        return IDCANCEL;
    GtkWidget* window = gtk_dialog_new();
    gtk_window_set_title(GTK_WINDOW(window), dialog.caption.c_str());
    gtk_window_set_transient_for(GTK_WINDOW(window), natives_.shownTopLevel(owner));
    gtk_window_set_keep_above(GTK_WINDOW(window), TRUE);
    gtk_window_set_position(GTK_WINDOW(window), GTK_WIN_POS_CENTER);
    gtk_window_set_resizable(GTK_WINDOW(window), FALSE);
    GtkWidget* row = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 12);
    gtk_container_set_border_width(GTK_CONTAINER(row), 12);
    if (const auto icon = currentResourceModule().find("ICON", dialog.icon)) {
        GdkPixbufLoader* loader = gdk_pixbuf_loader_new();
        if (gdk_pixbuf_loader_write(loader, reinterpret_cast<const guchar*>(icon->data()), icon->size(), nullptr) &&
            gdk_pixbuf_loader_close(loader, nullptr)) {
            if (GdkPixbuf* picture = gdk_pixbuf_loader_get_pixbuf(loader))
                gtk_box_pack_start(GTK_BOX(row), gtk_image_new_from_pixbuf(picture), FALSE, FALSE, 0);
        } else {
            gdk_pixbuf_loader_close(loader, nullptr);
        }
        g_object_unref(loader);
    }
    GtkWidget* lines = gtk_box_new(GTK_ORIENTATION_VERTICAL, 4);
    for (const std::string& line : dialog.lines)
        gtk_box_pack_start(GTK_BOX(lines), gtk_label_new(line.c_str()), FALSE, FALSE, 0);
    gtk_box_pack_start(GTK_BOX(row), lines, TRUE, TRUE, 0);
    gtk_box_pack_start(GTK_BOX(gtk_dialog_get_content_area(GTK_DIALOG(window))), row, TRUE, TRUE, 0);
    for (const DialogButton& button : dialog.buttons)
        gtk_dialog_add_button(GTK_DIALOG(window), button.caption.c_str(), button.id);
    gtk_widget_show_all(window);
    const gint response = runInModalLoop(window);
    gtk_widget_destroy(window);
    return response > 0 ? response : IDCANCEL;
}

} // namespace platform::gtk
