// The GTK 3 + WebKitGTK backend as the portable assembly takes it: GTK's display, the Secret
// Service vault, the GTK clipboard, the window and web view of GtkPlatform and the GLib main loop
// as the UI queue.
#include <gtk/gtk.h>

#include <memory>
#include <optional>
#include <string>
#include <utility>

#include "app/backend.h"
#include "platform/gtk/gtk_clipboard.h"
#include "platform/gtk/gtk_platform.h"
#include "platform/gtk/instance_registry.h"
#include "platform/gtk/painting.h"
#include "platform/gtk/secret_service_vault.h"
#include "platform/gtk/ui_queue.h"
#include "platform/gtk/web_sandbox.h"
#include "platform/linux/on_demand_libraries.h"

namespace tarnwick {
namespace {

class GtkBackend final : public Backend {
  public:
    bool open_display(int& argc, char**& argv) override {
        painting_ = gtk::choose_painting();  // before GTK starts any thread
        // Bubblewrap's try takes longer than anything before the first load; it starts first.
        web_sandbox_probe_.emplace();
        return gtk_init_check(&argc, &argv);
    }

    std::unique_ptr<InstanceRegistry> make_instance_registry(
        const std::string& application_id) override {
        return gtk::make_instance_registry(application_id);
    }

    std::unique_ptr<CredentialVault> make_vault(const std::string& application_id) override {
        return std::make_unique<gtk::SecretServiceVault>(application_id);
    }

    std::unique_ptr<Clipboard> make_clipboard() override {
        return std::make_unique<gtk::SystemClipboard>();
    }

    std::unique_ptr<DesktopPlatform> make_platform(const SchemeHandler& scheme,
                                                   Dispatcher& dispatcher) override {
        if (!web_sandbox_probe_) web_sandbox_probe_.emplace();
        return std::make_unique<gtk::GtkPlatform>(scheme, dispatcher, painting_,
                                                  *web_sandbox_probe_);
    }

    PostToUi post_to_ui() override { return gtk::post_to_ui; }

    std::optional<std::string> missing_library() override {
        for (auto* library :
             {&platform::curl_library(), &platform::archive_library(), &platform::sodium_library(),
              &platform::tray_library(), &platform::notification_library()}) {
            if (!library->available()) return std::string(library->soname());
        }
        return std::nullopt;
    }

    std::optional<std::string> web_sandbox_unavailable() override {
        if (!web_sandbox_probe_) web_sandbox_probe_.emplace();
        return web_sandbox_probe_->unavailable();
    }

  private:
    gtk::Painting painting_ = gtk::Painting::gpu;
    // Outlives the platform, which asks for its answer.
    std::optional<gtk::WebSandboxProbe> web_sandbox_probe_;
};

}  // namespace

std::unique_ptr<Backend> make_native_backend() { return std::make_unique<GtkBackend>(); }

}  // namespace tarnwick
