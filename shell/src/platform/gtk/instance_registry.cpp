#include "platform/gtk/instance_registry.h"

#include <fcntl.h>
#include <gio/gio.h>
#include <gio/gunixsocketaddress.h>
#include <sys/file.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <system_error>
#include <utility>

namespace tarnwick::gtk {
namespace {

using ShowHandler = std::function<bool(const std::string&)>;

// A start-up under load (the web view's first process) can keep the holder's main loop from
// answering for a while; a holder that does not answer within this is taken to be hung.
constexpr int kAnswerTimeoutMs = 60'000;
constexpr gulong kPauseUs = 100'000;

// The launcher's token for this launch, handed to the program that shows its window instead.
std::string own_startup_id() {
    for (const char* name : {"XDG_ACTIVATION_TOKEN", "DESKTOP_STARTUP_ID"}) {
        const char* value = std::getenv(name);  // NOLINT(concurrency-mt-unsafe): one thread yet
        if (value != nullptr && *value != '\0') return value;
    }
    return {};
}

constexpr const char* kApplicationInterface = R"(<node>
  <interface name="org.freedesktop.Application">
    <method name="Activate"><arg type="a{sv}" name="platform_data" direction="in"/></method>
  </interface>
</node>)";

class BusInstance final : public InstanceRegistry {
  public:
    BusInstance(GDBusConnection* bus, std::string name) : bus_(bus), name_(std::move(name)) {
        // The object path GApplication derives from the identifier: com.tarnwick.hq becomes
        // /com/tarnwick/hq.
        path_ = "/" + name_;
        std::ranges::replace(path_, '.', '/');
        std::ranges::replace(path_, '-', '_');
    }
    ~BusInstance() override {
        release();
        g_object_unref(bus_);
    }
    BusInstance(const BusInstance&) = delete;
    BusInstance& operator=(const BusInstance&) = delete;

    InstanceClaim claim() override {
        if (!requested_) {
            // Served before the name is taken, so that no request finds the name without it.
            export_application();
            requested_ = true;
            // Flags 0: not replacing the holder, and queued behind it rather than refused.
            GVariant* reply = bus_call("RequestName", g_variant_new("(su)", name_.c_str(), 0U),
                                       G_VARIANT_TYPE("(u)"));
            if (reply == nullptr) return InstanceClaim::Unavailable;
            guint32 code = 0;
            g_variant_get(reply, "(u)", &code);
            g_variant_unref(reply);
            constexpr guint32 kPrimaryOwner = 1;
            constexpr guint32 kAlreadyOwner = 4;
            return code == kPrimaryOwner || code == kAlreadyOwner ? InstanceClaim::Held
                                                                  : InstanceClaim::HeldElsewhere;
        }
        return owner() == g_dbus_connection_get_unique_name(bus_) ? InstanceClaim::Held
                                                                  : InstanceClaim::HeldElsewhere;
    }

    bool ask_holder_to_show() override {
        // Asked by its unique name: should the name come to this launch meanwhile, the call
        // must not reach this launch's own, not yet running, main loop.
        const std::string holder = owner();
        if (holder.empty() || holder == g_dbus_connection_get_unique_name(bus_)) return false;
        GVariantBuilder data;
        g_variant_builder_init(&data, G_VARIANT_TYPE_VARDICT);
        if (const auto token = own_startup_id(); !token.empty()) {
            g_variant_builder_add(&data, "{sv}", "desktop-startup-id",
                                  g_variant_new_string(token.c_str()));
            g_variant_builder_add(&data, "{sv}", "activation-token",
                                  g_variant_new_string(token.c_str()));
        }
        GVariant* reply = g_dbus_connection_call_sync(
            bus_, holder.c_str(), path_.c_str(), "org.freedesktop.Application", "Activate",
            g_variant_new("(a{sv})", &data), nullptr, G_DBUS_CALL_FLAGS_NONE, kAnswerTimeoutMs,
            nullptr, nullptr);
        if (reply == nullptr) return false;
        g_variant_unref(reply);
        return true;
    }

    void pause() override { g_usleep(kPauseUs); }

    void release() override {
        if (registration_ != 0) {
            g_dbus_connection_unregister_object(bus_, registration_);
            registration_ = 0;
        }
        if (!requested_) return;
        requested_ = false;
        // Answered before the program goes on, so the next holder is settled by then.
        if (GVariant* reply = bus_call("ReleaseName", g_variant_new("(s)", name_.c_str()),
                                       G_VARIANT_TYPE("(u)"))) {
            g_variant_unref(reply);
        }
    }

    void on_show_requested(ShowHandler show) override { show_ = std::move(show); }

  private:
    GVariant* bus_call(const char* method, GVariant* arguments, const GVariantType* reply_type) {
        return g_dbus_connection_call_sync(bus_, "org.freedesktop.DBus", "/org/freedesktop/DBus",
                                           "org.freedesktop.DBus", method, arguments, reply_type,
                                           G_DBUS_CALL_FLAGS_NONE, -1, nullptr, nullptr);
    }

    // The name's holder now, empty when nobody holds it.
    std::string owner() {
        GVariant* reply =
            bus_call("GetNameOwner", g_variant_new("(s)", name_.c_str()), G_VARIANT_TYPE("(s)"));
        if (reply == nullptr) return {};
        const char* unique = nullptr;
        g_variant_get(reply, "(&s)", &unique);
        std::string holder = unique != nullptr ? unique : "";
        g_variant_unref(reply);
        return holder;
    }

    void export_application() {
        GDBusNodeInfo* node = g_dbus_node_info_new_for_xml(kApplicationInterface, nullptr);
        if (node == nullptr) return;
        static const GDBusInterfaceVTable kVTable = {
            &BusInstance::on_method_call, nullptr, nullptr, {}};
        registration_ = g_dbus_connection_register_object(bus_, path_.c_str(), node->interfaces[0],
                                                          &kVTable, this, nullptr, nullptr);
        g_dbus_node_info_unref(node);
    }

    static void on_method_call(GDBusConnection*, const char*, const char*, const char*,
                               const char* method, GVariant* parameters,
                               GDBusMethodInvocation* invocation, gpointer data) {
        auto* self = static_cast<BusInstance*>(data);
        if (std::string_view(method) != "Activate") {
            g_dbus_method_invocation_return_error(invocation, G_DBUS_ERROR,
                                                  G_DBUS_ERROR_UNKNOWN_METHOD, "Unknown method");
            return;
        }
        GVariant* platform_data = nullptr;
        g_variant_get(parameters, "(@a{sv})", &platform_data);
        const char* token = nullptr;
        if (!g_variant_lookup(platform_data, "activation-token", "&s", &token)) {
            g_variant_lookup(platform_data, "desktop-startup-id", "&s", &token);
        }
        const std::string startup_id = token != nullptr ? token : "";
        g_variant_unref(platform_data);
        // Before the main loop first runs, nothing is answered; the window opens shown anyway.
        if (!self->show_ || self->show_(startup_id)) {
            g_dbus_method_invocation_return_value(invocation, nullptr);
        } else {
            g_dbus_method_invocation_return_error(invocation, G_DBUS_ERROR, G_DBUS_ERROR_FAILED,
                                                  "The program is quitting");
        }
    }

    GDBusConnection* bus_;
    std::string name_;
    std::string path_;
    guint registration_ = 0;
    bool requested_ = false;
    ShowHandler show_;
};

// Without a session bus: an advisory lock held for the program's life, and beside it a socket
// on which the holder takes one line (the startup id) and answers "shown" or "quitting". The
// runtime folder is the user's own (mode 0700), so nobody else can reach either.
class RuntimeFolderInstance final : public InstanceRegistry {
  public:
    explicit RuntimeFolderInstance(std::filesystem::path folder)
        : lock_path_(folder / "instance.lock"), socket_path_(folder / "instance.socket") {
        std::error_code error;
        std::filesystem::create_directories(folder, error);
        std::filesystem::permissions(folder, std::filesystem::perms::owner_all,
                                     std::filesystem::perm_options::replace, error);
    }
    ~RuntimeFolderInstance() override { release(); }
    RuntimeFolderInstance(const RuntimeFolderInstance&) = delete;
    RuntimeFolderInstance& operator=(const RuntimeFolderInstance&) = delete;

    InstanceClaim claim() override {
        if (lock_fd_ < 0) {
            lock_fd_ = ::open(lock_path_.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
            if (lock_fd_ < 0) return InstanceClaim::Unavailable;
        }
        if (::flock(lock_fd_, LOCK_EX | LOCK_NB) != 0) {
            return errno == EWOULDBLOCK ? InstanceClaim::HeldElsewhere : InstanceClaim::Unavailable;
        }
        if (service_ == nullptr) listen();
        return InstanceClaim::Held;
    }

    bool ask_holder_to_show() override {
        GSocketClient* client = g_socket_client_new();
        g_socket_client_set_timeout(client, kAnswerTimeoutMs / 1000);
        GSocketAddress* address = g_unix_socket_address_new(socket_path_.c_str());
        GSocketConnection* connection =
            g_socket_client_connect(client, G_SOCKET_CONNECTABLE(address), nullptr, nullptr);
        g_object_unref(address);
        g_object_unref(client);
        if (connection == nullptr) return false;
        const std::string line = own_startup_id() + "\n";
        GOutputStream* out = g_io_stream_get_output_stream(G_IO_STREAM(connection));
        bool shown = false;
        if (g_output_stream_write_all(out, line.data(), line.size(), nullptr, nullptr, nullptr)) {
            char answer[16] = {};
            gsize read = 0;
            GInputStream* in = g_io_stream_get_input_stream(G_IO_STREAM(connection));
            g_input_stream_read_all(in, answer, sizeof answer - 1, &read, nullptr, nullptr);
            shown = std::string_view(answer, read) == "shown\n";
        }
        g_object_unref(connection);
        return shown;
    }

    void pause() override { g_usleep(kPauseUs); }

    void release() override {
        if (service_ != nullptr) {
            g_socket_service_stop(service_);
            g_socket_listener_close(G_SOCKET_LISTENER(service_));
            g_object_unref(service_);
            service_ = nullptr;
            std::error_code error;
            std::filesystem::remove(socket_path_, error);
        }
        if (lock_fd_ >= 0) {
            ::close(lock_fd_);  // lets the lock go
            lock_fd_ = -1;
        }
    }

    void on_show_requested(ShowHandler show) override { show_ = std::move(show); }

  private:
    void listen() {
        std::error_code error;
        std::filesystem::remove(socket_path_, error);  // left by a holder that crashed
        service_ = g_socket_service_new();
        GSocketAddress* address = g_unix_socket_address_new(socket_path_.c_str());
        const bool listening = g_socket_listener_add_address(
            G_SOCKET_LISTENER(service_), address, G_SOCKET_TYPE_STREAM, G_SOCKET_PROTOCOL_DEFAULT,
            nullptr, nullptr, nullptr);
        g_object_unref(address);
        if (!listening) return;  // the lock still keeps a second program out
        g_signal_connect(service_, "incoming", G_CALLBACK(&RuntimeFolderInstance::on_incoming),
                         this);
        g_socket_service_start(service_);
    }

    static gboolean on_incoming(GSocketService*, GSocketConnection* connection, GObject*,
                                gpointer data) {
        auto* self = static_cast<RuntimeFolderInstance*>(data);
        // A line is all a launch sends, at once; a peer that sends nothing is not waited for long.
        g_socket_set_timeout(g_socket_connection_get_socket(connection), 2);
        GDataInputStream* in =
            g_data_input_stream_new(g_io_stream_get_input_stream(G_IO_STREAM(connection)));
        char* line = g_data_input_stream_read_line(in, nullptr, nullptr, nullptr);
        g_object_unref(in);
        if (line == nullptr) return TRUE;
        const std::string startup_id = line;
        g_free(line);
        const bool shown = !self->show_ || self->show_(startup_id);
        const std::string_view answer = shown ? "shown\n" : "quitting\n";
        g_output_stream_write_all(g_io_stream_get_output_stream(G_IO_STREAM(connection)),
                                  answer.data(), answer.size(), nullptr, nullptr, nullptr);
        g_io_stream_close(G_IO_STREAM(connection), nullptr, nullptr);
        return TRUE;
    }

    std::filesystem::path lock_path_;
    std::filesystem::path socket_path_;
    int lock_fd_ = -1;
    GSocketService* service_ = nullptr;
    ShowHandler show_;
};

}  // namespace

std::unique_ptr<InstanceRegistry> make_instance_registry(const std::string& application_id) {
    if (GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr)) {
        return std::make_unique<BusInstance>(bus, application_id);
    }
    return std::make_unique<RuntimeFolderInstance>(std::filesystem::path(g_get_user_runtime_dir()) /
                                                   application_id);
}

}  // namespace tarnwick::gtk
