// The process entry: assembles the shell from its build-time configuration on GTK/WebKitGTK.
#include <gtk/gtk.h>

#include <filesystem>
#include <iostream>
#include <span>
#include <string>
#include <vector>

#include "app/command_line.h"
#include "app/shell.h"
#include "assets/asset_table.h"
#include "assets/scheme_handler.h"
#include "bridge/app_operations.h"
#include "bridge/dispatcher.h"
#include "bridge/native_command_operations.h"
#include "bridge/update_operations.h"
#include "commands/native_commands.h"
#include "config/shell_config.h"
#include "platform/gtk/bridge_host.h"
#include "platform/gtk/gtk_clipboard.h"
#include "platform/gtk/gtk_platform.h"
#include "platform/gtk/secret_service_vault.h"
#include "platform/gtk/ui_queue.h"
#include "update/bundle_swap.h"
#include "update/update_service.h"

namespace {

int run_program(int argc, char** argv) {
    using namespace tarnwick;
#ifdef TARNWICK_TEST_AUTOMATION
    // Test programs only: WebKitWebDriver drives this build.
    ShellConfig test_config = shell_config();
    test_config.automation = true;
    test_config.developer_tools = true;
#ifdef TARNWICK_TEST_VERSION
    // The update test installs one test program over another; each must report its own version.
    test_config.product.version = TARNWICK_TEST_VERSION;
#endif
    const ShellConfig& config = test_config;
#else
    const ShellConfig& config = shell_config();
#endif
    // Before GTK takes its own options out of argv: a restart passes them on again.
    std::vector<std::string> arguments(argv, argv + argc);
    if (!gtk_init_check(&argc, &argv)) {
        std::cerr << kStartFailure << ": cannot open the display\n";
        return 1;
    }

    const AssetTable assets(embedded_assets());
    const SchemeHandler scheme(assets, config.window.entry_path, config.content_security_policy);
    Dispatcher dispatcher(make_launch_key());
    add_app_operations(dispatcher, config);
    gtk::SecretServiceVault vault{std::string(config.product.identifier)};
    gtk::SystemClipboard clipboard;
    NativeCommands commands(vault, clipboard);
    add_native_commands(dispatcher, commands);
    gtk::GtkPlatform platform(scheme, dispatcher);
    // Read now: once an update has swapped the bundle, /proc/self/exe names the old copy's new
    // place, while this path holds the new version.
    platform.set_restart_command(update::running_program_path(), std::move(arguments));
    update::UpdateService updates(
        update::UpdateSettings{
            .endpoint = config.updates.endpoint,
            .public_key = std::string(config.updates.public_key),
            .trusted_certificate = std::string(config.updates.trusted_cert_path),
            .current_version = std::string(config.product.version),
        },
        gtk::post_to_ui);
    add_update_operations(dispatcher, updates, [&platform](long long channel) {
        return platform.channel_of_current_page(channel);
    });
    Shell shell(platform, config, has_smoke_test_switch(std::span<const char* const>(argv, argc)),
                application_data_dir(config.product.identifier) / kWindowStateFileName);
    const int status = shell.run();
    if (platform.restart_requested()) return platform.exec_restart();
    return status;
}

}  // namespace

int main(int argc, char** argv) {
    // What escapes is a fault of the assembly itself (an operation outside the capability set,
    // say): a failed start, reported as one.
    try {
        return run_program(argc, argv);
    } catch (const std::exception& error) {
        std::cerr << tarnwick::kStartFailure << ": " << error.what() << '\n';
        return 1;
    }
}
