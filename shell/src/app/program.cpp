#include "app/program.h"

#include <chrono>
#include <exception>
#include <iostream>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "app/command_line.h"
#include "app/shell.h"
#include "app/single_instance.h"
#include "app/window_state.h"
#include "assets/scheme_handler.h"
#include "bridge/app_operations.h"
#include "bridge/dispatcher.h"
#include "bridge/native_command_operations.h"
#include "bridge/update_operations.h"
#include "commands/native_commands.h"
#include "update/bundle_swap.h"
#include "update/update_service.h"

namespace tarnwick {
namespace {

// A holder that is quitting lets the instance go within moments, and one that is starting answers
// once its main loop runs; on a loaded machine that can take a while, but not this long.
constexpr auto kInstanceWait = std::chrono::seconds(90);

int assemble_and_run(Backend& backend, const ShellConfig& config,
                     std::span<const EmbeddedAsset> embedded, int argc, char** argv) {
    // Answered without a display, so it works where the program cannot start.
    if (has_switch(std::span<const char* const>(argv, argc), kVersionSwitch)) {
        if (const auto missing = backend.missing_library()) {
            std::cerr << kStartFailure << ": " << *missing << " cannot be loaded\n";
            return 1;
        }
        std::cout << version_text(config.product, config.updates)
                  << web_sandbox_text(backend.web_sandbox_unavailable());
        return 0;
    }
    // A second launch hands over before it reads the keyring, the window state or the network.
    // A smoke test is a check of this build, not the user's program: it runs beside one.
    const bool smoke_test = has_switch(std::span<const char* const>(argv, argc), kSmokeTestSwitch);
    std::unique_ptr<InstanceRegistry> instance;
    if (!smoke_test) {
        instance = backend.make_instance_registry(std::string(config.product.identifier));
        const auto deadline = std::chrono::steady_clock::now() + kInstanceWait;
        switch (settle_launch(*instance,
                              [deadline] { return std::chrono::steady_clock::now() > deadline; })) {
            case LaunchOutcome::Run:
                break;
            case LaunchOutcome::HandedOver:
                return 0;
            case LaunchOutcome::NoAnswer:
                std::cerr << kStartFailure
                          << ": another copy is running in this session and does not answer\n";
                return 1;
        }
    }
    // Before the toolkit takes its own options out of argv: a restart passes them on again.
    std::vector<std::string> arguments(argv, argv + argc);
    if (!backend.open_display(argc, argv)) {
        std::cerr << kStartFailure << ": cannot open the display\n";
        return 1;
    }

    const AssetTable assets(embedded);
    const SchemeHandler scheme(assets, config.window.entry_path, config.content_security_policy);
    Dispatcher dispatcher(make_launch_key());
    add_app_operations(dispatcher, config);
    const auto vault = backend.make_vault(std::string(config.product.identifier));
    const auto clipboard = backend.make_clipboard();
    NativeCommands commands(*vault, *clipboard);
    add_native_commands(dispatcher, commands);
    const auto platform = backend.make_platform(scheme, dispatcher);
    // Found now: once an update has swapped the bundle, the running program's own path names
    // the old copy's new place, while this path holds the new version.
    platform->set_restart_command(update::running_program_path(), std::move(arguments));
    // The rest of the settings keep their defaults: the native target, the running program and
    // the platform's own install tools.
    update::UpdateSettings update_settings;
    update_settings.endpoint = config.updates.endpoint;
    update_settings.public_key = std::string(config.updates.public_key);
    update_settings.trusted_certificate = std::string(config.updates.trusted_certificate);
    update_settings.current_version = std::string(config.product.version);
    update::UpdateService updates(std::move(update_settings), backend.post_to_ui());
    add_update_operations(dispatcher, updates, [&platform = *platform](long long channel) {
        return platform.channel_of_current_page(channel);
    });
    Shell shell(*platform, config, smoke_test,
                application_data_dir(config.product.identifier) / kWindowStateFileName);
    if (instance) {
        instance->on_show_requested([&platform = *platform, &shell](const std::string& startup_id) {
            if (platform.quitting()) return false;
            platform.set_startup_id(startup_id);
            shell.show_main_window();
            return true;
        });
    }
    const int status = shell.run();
    // The window state is written: a launch waiting in line may start now, also before a restart.
    if (instance) instance->release();
    if (platform->restart_requested()) return platform->exec_restart();
    return status;
}

}  // namespace

int run_program(Backend& backend, const ShellConfig& config, std::span<const EmbeddedAsset> assets,
                int argc, char** argv) {
    // What escapes is a fault of the assembly itself (an operation outside the capability set,
    // say): a failed start, reported as one.
    try {
        return assemble_and_run(backend, config, assets, argc, argv);
    } catch (const std::exception& error) {
        std::cerr << kStartFailure << ": " << error.what() << '\n';
        return 1;
    }
}

}  // namespace tarnwick
