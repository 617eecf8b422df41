// What a platform backend hands the portable assembly (app/program.h): the desktop with its
// window and web view, the credential vault, the clipboard and the way back to the UI thread.
// Each backend under platform/<name>/ defines make_native_backend(), so the process entry never
// names a toolkit and another desktop is a folder of new files.
#pragma once

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/platform.h"
#include "app/single_instance.h"
#include "assets/scheme_handler.h"
#include "bridge/dispatcher.h"
#include "commands/clipboard.h"
#include "commands/credential_vault.h"
#include "util/result.h"

namespace tarnwick {

// The platform as the process drives it beyond what the shell itself asks: restarting after an
// update, and the page's event channels. UI thread only.
class DesktopPlatform : public Platform {
  public:
    // What a restart starts: the program found at start (its bundle path, which an update
    // refills) with the arguments the process was given, the toolkit's own options included.
    virtual void set_restart_command(Result<std::filesystem::path> program,
                                     std::vector<std::string> arguments) = 0;
    // Set by the page's restart request: the caller starts the program again after run().
    virtual bool restart_requested() const = 0;
    // Replaces this process with the restarted program; returns (with a failure status, after
    // saying why) only when that failed.
    virtual int exec_restart() const = 0;
    // Sends to a channel of the page shown now; once another page commits (a reload), what is
    // sent goes nowhere, since channel ids are the old page's and the new one reuses them.
    virtual std::function<void(const Json&)> channel_of_current_page(long long channel) = 0;
    // Set once the application is on its way out: a later launch must not be told its window
    // is shown.
    virtual bool quitting() const = 0;
    // The launcher's token for a window shown on another launch's behalf, so that the desktop
    // gives it the focus and ends that launch's start-up notification.
    virtual void set_startup_id(const std::string& startup_id) = 0;
};

class Backend {
  public:
    using PostToUi = std::function<void(std::function<void()>)>;

    virtual ~Backend() = default;

    // The session's one instance of the application `application_id`: its name on the session
    // bus, or a lock in the user's runtime folder where no bus is reachable. Needs no display.
    virtual std::unique_ptr<InstanceRegistry> make_instance_registry(
        const std::string& application_id) = 0;

    // Connects to the window system and takes the toolkit's own options out of the arguments;
    // false when there is no display to open.
    virtual bool open_display(int& argc, char**& argv) = 0;
    // The vault holding this application's refresh token, under its identifier.
    virtual std::unique_ptr<CredentialVault> make_vault(const std::string& application_id) = 0;
    virtual std::unique_ptr<Clipboard> make_clipboard() = 0;
    // The window and web view that serve `scheme` and answer the page through `dispatcher`;
    // both must outlive it.
    virtual std::unique_ptr<DesktopPlatform> make_platform(const SchemeHandler& scheme,
                                                           Dispatcher& dispatcher) = 0;
    // Runs a task on the UI thread; callable from any thread, which is how the update
    // component's background work reports back.
    virtual PostToUi post_to_ui() = 0;
    // Why the web content cannot run in its sandbox on this machine, or nothing where it does.
    // Waits for the machine's answer; callable without a display.
    virtual std::optional<std::string> web_sandbox_unavailable() = 0;
    // A library the program loads only when it first needs it and that cannot be loaded here,
    // or nothing. Asked by `--version`, which the update runs as a new program's start-up check:
    // such a library is not loaded before `main`, so it would not otherwise fail that check.
    virtual std::optional<std::string> missing_library() { return std::nullopt; }
};

// Defined by the one backend the program is linked with.
std::unique_ptr<Backend> make_native_backend();

}  // namespace tarnwick
