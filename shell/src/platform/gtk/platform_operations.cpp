// The granted operations that need the window system: window queries and actions, page events,
// notifications, the window-state file and process control.
#include <libnotify/notify.h>
#include <unistd.h>

#include <cerrno>
#include <iostream>
#include <string>
#include <system_error>

#include "app/notification_permission.h"
#include "platform/gtk/bridge_host.h"
#include "platform/gtk/gtk_platform.h"

namespace tarnwick::gtk {

namespace {

Json size_json(int width, int height) { return {{"width", width}, {"height", height}}; }

// The notification library is started when it is first needed, not while the window opens.
bool notifications_started() {
    // The static runs notify_init on the first call and keeps its answer, a failure included, so
    // later calls do not try again.
    static const bool started = notify_init("Tarnwick HQ") != FALSE;
    return started;
}

// Whether the notification service is known to show bodies as they are. Asked once: the query is
// a blocking D-Bus call on the UI thread, and a service's capabilities do not change while it
// runs. No answer (no service, a timeout, an empty list) counts as a service that reads markup.
bool service_shows_plain_bodies() {
    static const bool plain = [] {
        if (!notifications_started()) return false;
        GList* capabilities = notify_get_server_caps();
        if (capabilities == nullptr) return false;
        // The comparison returns 0 on a match, as g_list_find_custom expects; a null result means
        // the service did not name the capability.
        const bool markup = g_list_find_custom(capabilities, "body-markup",
                                               [](gconstpointer item, gconstpointer name) {
                                                   return g_strcmp0(static_cast<const char*>(item),
                                                                    static_cast<const char*>(name));
                                               }) != nullptr;
        // The list and its strings belong to the caller, and nothing but the bool outlives this
        // block.
        g_list_free_full(capabilities, g_free);
        return !markup;
    }();
    return plain;
}

// The body is server text (a task title, a mail subject). A notification service that reads
// markup in bodies would take its tags and entities as formatting, links and images, so it is
// escaped unless the service is known to show text as it is. The summary is never markup.
std::string as_body_text(const std::string& body) {
    if (service_shows_plain_bodies()) return body;
    // Quotes stay: they mean nothing outside a tag, and not every service knows &apos;.
    std::string text;
    // Each character of the original is looked at once and the result goes to a new string, so the
    // ampersand of an inserted entity is not escaped again. Bytes of multi-byte UTF-8 characters
    // never equal these three and pass through unchanged.
    for (const char c : body) {
        if (c == '&') {
            text += "&amp;";
        } else if (c == '<') {
            text += "&lt;";
        } else if (c == '>') {
            text += "&gt;";
        } else {
            text += c;
        }
    }
    return text;
}
Json position_json(int x, int y) { return {{"x", x}, {"y", y}}; }

}  // namespace

// Registers the operations by name on the dispatcher. The handlers capture this and read the
// members when they are called, not now, so they follow a window that comes or goes later. The
// local helpers below are copied into the handlers, because they end with this function.
void GtkPlatform::add_operations() {
    Dispatcher& d = dispatcher_;
    // Wraps a reader that takes no arguments. The window is checked on every call, so the readers
    // passed in may use window_ without a check of their own.
    const auto query = [&](const char* name, std::function<Json()> read) {
        d.add(name, immediate({}, [this, read = std::move(read)](const Json&) -> Result<Json> {
                  if (window_ == nullptr) return fail("The main window does not exist");
                  return read();
              }));
    };
    // The same wrapper for something done rather than read; the page gets null once act has
    // returned.
    const auto action = [&](const char* name, std::function<void()> act) {
        d.add(name, immediate({}, [this, act = std::move(act)](const Json&) -> Result<Json> {
                  if (window_ == nullptr) return fail("The main window does not exist");
                  act();
                  return Json(nullptr);
              }));
    };
    // Answers from the state bits kept in window_flags_ instead of asking GDK each time.
    const auto flag = [this](GdkWindowState state) { return (window_flags_ & state) != 0; };
    // Asked anew on each call, since the factor can change when the window moves to another
    // monitor. GTK reports logical pixels, so 1280 × 800 at factor 2 goes to the page as 2560 ×
    // 1600.
    const auto scale = [this] { return gtk_widget_get_scale_factor(GTK_WIDGET(window_)); };

    d.add("app.framework_version", immediate({}, [](const Json&) -> Result<Json> {
              return Json("WebKitGTK " + std::to_string(webkit_get_major_version()) + "." +
                          std::to_string(webkit_get_minor_version()) + "." +
                          std::to_string(webkit_get_micro_version()));
          }));

    // Sizes and positions in physical pixels, as the page's window helpers expect them.
    query("window.scale_factor", [=] { return Json(scale()); });
    // The inner size is the web view's own allocation, while the outer size below is the GTK
    // window's, which does not count the window manager's frame.
    query("window.inner_size", [=, this] {
        GtkAllocation area;
        gtk_widget_get_allocation(GTK_WIDGET(web_view_), &area);
        return size_json(area.width * scale(), area.height * scale());
    });
    query("window.outer_size", [=, this] {
        int width = 0;
        int height = 0;
        gtk_window_get_size(window_, &width, &height);
        return size_json(width * scale(), height * scale());
    });
    // One reader serves both names, so the page gets the same corner for the inner and the outer
    // position.
    const auto position = [=, this] {
        int x = 0;
        int y = 0;
        gtk_window_get_position(window_, &x, &y);
        return position_json(x * scale(), y * scale());
    };
    query("window.inner_position", position);
    query("window.outer_position", position);
    query("window.is_maximized", [=] { return Json(flag(GDK_WINDOW_STATE_MAXIMIZED)); });
    query("window.is_minimized", [=] { return Json(flag(GDK_WINDOW_STATE_ICONIFIED)); });
    query("window.is_fullscreen", [=] { return Json(flag(GDK_WINDOW_STATE_FULLSCREEN)); });
    query("window.is_focused", [this] { return Json(gtk_window_is_active(window_) != FALSE); });
    query("window.is_visible",
          [this] { return Json(gtk_widget_get_visible(GTK_WIDGET(window_)) != FALSE); });
    query("window.is_decorated",
          [this] { return Json(gtk_window_get_decorated(window_) != FALSE); });
    query("window.is_resizable",
          [this] { return Json(gtk_window_get_resizable(window_) != FALSE); });
    // Fixed answers, yet still registered through query, so they fail like the others when there
    // is no window.
    for (const char* name : {"window.is_maximizable", "window.is_minimizable", "window.is_closable",
                             "window.is_enabled"}) {
        query(name, [] { return Json(true); });
    }
    query("window.is_always_on_top", [] { return Json(false); });
    query("window.title", [this] { return Json(gtk_window_get_title(window_)); });
    query("window.get_all_windows",
          [this] { return Json::array({std::string(config_->window.label)}); });

    action("window.minimize", [this] { gtk_window_iconify(window_); });
    // Shared by the two names below. The direction comes from the kept state bits, and GTK passes
    // the change to the window manager as a request.
    const auto toggle_maximize = [=, this] {
        if (flag(GDK_WINDOW_STATE_MAXIMIZED)) {
            gtk_window_unmaximize(window_);
        } else {
            gtk_window_maximize(window_);
        }
    };
    action("window.toggle_maximize", toggle_maximize);
    action("window.internal_toggle_maximize", toggle_maximize);
    // Like every close request, the page's own close button only hides the window.
    action("window.close", [this] { hooks_.close_requested(); });
    // The page's call carries no GDK event, so what a move needs from one is put together here:
    // the pointer's present position on the screen, button 1 and the current time.
    action("window.start_dragging", [this] {
        GdkDisplay* display = gdk_display_get_default();
        GdkDevice* pointer = gdk_seat_get_pointer(gdk_display_get_default_seat(display));
        int x = 0;
        int y = 0;
        gdk_device_get_position(pointer, nullptr, &x, &y);
        gtk_window_begin_move_drag(window_, 1, x, y, GDK_CURRENT_TIME);
    });

    d.add("event.listen",
          immediate({{"event", ArgType::String}, {"handler", ArgType::Integer}},
                    [this](const Json& args) -> Result<Json> {
                        // Checked before an id is given out, so a refused event leaves no entry
                        // behind.
                        if (args["event"] != "window-resized") {
                            return fail("Unknown event '" + args["event"].get<std::string>() + "'");
                        }
                        // The id is what the page must give back to event.unlisten; the handler is
                        // the channel emit_window_resized sends to. Ids keep counting up, so two
                        // listeners with the same handler stay separate entries.
                        const long long id = next_listener_++;
                        resize_listeners_[id] = args["handler"].get<long long>();
                        return Json(id);
                    }));
    d.add("event.unlisten", immediate({{"event", ArgType::String}, {"eventId", ArgType::Integer}},
                                      [this](const Json& args) -> Result<Json> {
                                          // The id alone decides; the event name is required but
                                          // not looked at. Erasing an unknown id does nothing, so
                                          // a repeated call succeeds too.
                                          resize_listeners_.erase(args["eventId"].get<long long>());
                                          return Json(nullptr);
                                      }));

    // Nothing here reports a refusal: without a grant the state is "default", which leaves the
    // page free to ask.
    const auto permission = [this] { return notifications_granted_ ? "granted" : "default"; };
    // Answers true or null, never false: null tells the page that the question is still open.
    d.add("notification.is_permission_granted", immediate({}, [this](const Json&) -> Result<Json> {
              return notifications_granted_ ? Json(true) : Json(nullptr);
          }));
    d.add("notification.permission_state",
          immediate({}, [=](const Json&) -> Result<Json> { return Json(permission()); }));
    d.add("notification.check_permissions",
          immediate({}, [=](const Json&) -> Result<Json> { return Json(permission()); }));
    // The desktop's notification daemon has no per-application consent to ask for.
    // Kept for the next start; a grant that cannot be written still holds for this run.
    d.add("notification.request_permission", immediate({}, [this](const Json&) -> Result<Json> {
              // A repeated request finds the flag set and does not write the file again.
              if (!notifications_granted_) {
                  notifications_granted_ = true;
                  save_notification_permission(notification_permission_file_, true);
              }
              return Json("granted");
          }));
    d.add("notification.notify",
          immediate({{"title", ArgType::String}, {"body", ArgType::String, false}},
                    [this](const Json& args) -> Result<Json> {
                        // The grant is checked first, so a page without it cannot cause the
                        // notification library to be started.
                        if (!notifications_granted_) return fail("Notification permission denied");
                        const auto& title = args["title"].get_ref<const std::string&>();
                        const auto found = args.find("body");
                        const std::string body =
                            found == args.end() ? std::string() : found->get<std::string>();
                        // The first call can start the library and wait for the service's
                        // capabilities; later calls use the kept answer. The string must stay
                        // alive until the notification has been made from its pointer.
                        const std::string shown_body = as_body_text(body);
                        if (!notifications_started()) {
                            return fail("Cannot show the notification");
                        }
                        // A missing body and an empty one are treated alike: both are passed as
                        // null.
                        NotifyNotification* note = notify_notification_new(
                            title.c_str(), body.empty() ? nullptr : shown_body.c_str(), nullptr);
                        GError* error = nullptr;
                        const bool shown = notify_notification_show(note, &error) != FALSE;
                        // Both the error and the notification object are released before the
                        // result is looked at, so neither leaks on the failure path.
                        if (error != nullptr) g_error_free(error);
                        g_object_unref(note);
                        if (!shown) return fail("Cannot show the notification");
                        return Json(nullptr);
                    }));

    d.add("window_state.save_window_state", immediate({}, [this](const Json&) -> Result<Json> {
              if (window_ == nullptr) return fail("The main window does not exist");
              hooks_.save_window_state(measure_window_state());
              return Json(nullptr);
          }));
    d.add("window_state.restore_state", immediate({}, [this](const Json&) -> Result<Json> {
              if (window_ == nullptr) return fail("The main window does not exist");
              // The monitors as they are now go to the hook along with the request, so the state
              // it returns can take account of them.
              const WindowState state = hooks_.restore_window_state(current_monitors());
              normal_.width = state.width;
              normal_.height = state.height;
              // A position counts only when both coordinates are there. With just one, or none,
              // normal_ keeps the position it had while still taking the new size.
              if (state.x && state.y) {
                  normal_.x = state.x;
                  normal_.y = state.y;
              }
              // Comes last because normal_ must hold the restored values by then.
              fit_window_to_content();
              return Json(nullptr);
          }));

    // A restart that can happen never answers: the process ends and starts again. One that
    // cannot says why, and the program keeps running.
    d.add("process.restart", Operation{{}, [this](const Json&, const Reply& reply) {
                                           // Checked while the page can still be answered. Once
                                           // the program is quitting, a failure can be told only
                                           // on standard error, by exec_restart.
                                           if (auto ready = check_restart(); !ready) {
                                               return reply(ready.failure());
                                           }
                                           // Set before quit, so that the request is already on
                                           // record when the program starts to end.
                                           restart_requested_ = true;
                                           quit(0);
                                       }});
}

// Takes a Result, so a program path that could not be found is kept with its reason and reported
// when a restart is asked for. The arguments are the whole argv, the program's own name first,
// since exec_restart adds nothing in front.
void GtkPlatform::set_restart_command(Result<std::filesystem::path> program,
                                      std::vector<std::string> arguments) {
    restart_program_ = std::move(program);
    restart_arguments_ = std::move(arguments);
}

Result<void> GtkPlatform::check_restart() const {
    // Must come before the access call, which reads the path out of the Result.
    if (!restart_program_) return fail("Tarnwick HQ cannot restart: " + restart_program_.error());
    if (::access(restart_program_->c_str(), X_OK) != 0) {
        return fail("Tarnwick HQ cannot restart: " + restart_program_->string() +
                    " cannot be started (" + std::generic_category().message(errno) + ")");
    }
    return {};
}

// Replaces the process with the restart program. When execv succeeds it does not return, so coming
// back from here at all means failure, and the 1 returned stands for that.
int GtkPlatform::exec_restart() const {
    std::vector<char*> argv;
    // One more than the arguments, for the null pointer execv needs at the end: two arguments make
    // three entries.
    argv.reserve(restart_arguments_.size() + 1);
    for (const std::string& argument : restart_arguments_) {
        // execv's signature wants non-const pointers but it does not change the strings. They
        // point into restart_arguments_, which must stay untouched until the call.
        argv.push_back(const_cast<char*>(argument.c_str()));
    }
    argv.push_back(nullptr);
    if (restart_program_) ::execv(restart_program_->c_str(), argv.data());
    // Reached in two cases: there was no program to start, and the Result's reason is printed, or
    // execv failed, and errno says why.
    std::cerr << "Tarnwick HQ could not restart: "
              << (restart_program_
                      ? restart_program_->string() + ": " + std::generic_category().message(errno)
                      : restart_program_.error())
              << '\n';
    return 1;
}

// Forgets what belonged to the page so far. Clearing the listeners stops resize events, and
// raising the generation silences the callbacks channel_of_current_page has handed out.
// next_listener_ is not reset, so an old id cannot hit a new page's listener.
void GtkPlatform::drop_page_state() {
    resize_listeners_.clear();
    ++*page_generation_;
}

std::function<void(const Json&)> GtkPlatform::channel_of_current_page(long long channel) {
    // Keeps the counter's pointer and also its value now. A callback made at generation 3 compares
    // 3 with the live counter, and after drop_page_state that reads 4, so the payload is dropped
    // instead of reaching a channel of the next page.
    return [this, channel, generation = page_generation_,
            page = *page_generation_](const Json& payload) {
        // The generation is compared first, before any member is read through this.
        if (*generation != page || web_view_ == nullptr) return;
        emit_to_channel(web_view_, channel, payload);
    };
}

void GtkPlatform::emit_window_resized() {
    // Returns before the size is recorded, so a size reached while nobody listened still counts as
    // new on the next call with a listener.
    if (resize_listeners_.empty() || web_view_ == nullptr) return;
    int width = 0;
    int height = 0;
    gtk_window_get_size(window_, &width, &height);
    // Calls that bring no new size, such as those for a mere move, send nothing. The comparison is
    // in logical pixels.
    if (width == last_width_ && height == last_height_) return;
    last_width_ = width;
    last_height_ = height;
    const int scale = gtk_widget_get_scale_factor(GTK_WIDGET(window_));
    // Physical pixels, the same measure as window.outer_size, so the page can use either without
    // converting.
    const Json payload = size_json(width * scale, height * scale);
    for (const auto& [id, channel] : resize_listeners_)
        emit_to_channel(web_view_, channel, payload);
}

}  // namespace tarnwick::gtk
