// The update component as the bridge sees it: check, download, install and download-and-install,
// one at a time on the service's one background thread, with every result and download event
// delivered through the injected `post_to_ui`, so callbacks run on the UI thread. An operation
// asked for before the previous one has answered fails at once. Handles (rids) name the
// pending updates and packages the shell holds until the page closes them. The public methods
// are called from the UI thread; `post_to_ui` is called from the background threads, so it must
// be safe from any thread and keep the order of what it is given (g_idle_add-like). The
// destructor cancels transfers and waits for the thread (an install waits for its prompt).
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <thread>
#include <variant>
#include <vector>

#include "update/bundle_install.h"
#include "update/package_download.h"
#include "update/update_endpoint.h"
#include "util/result.h"

namespace tarnwick::update {

using Rid = std::uint32_t;

struct UpdateSettings {
    std::string endpoint;    // "<website origin>/updates/hq/latest.json"; must be HTTPS
    std::string public_key;  // Base64 of the minisign public key file (152 characters)
    // One extra trusted certificate as PEM text, or empty; trusted for the endpoint's host only.
    std::string trusted_certificate;
    std::string current_version;  // "1.0.0"
    // The platform keys looked up in the manifest are "<target>-<arch>-<bundle_type>", then for
    // a bundle "<target>-<arch>"; the same values fill the endpoint's placeholders. The bundle
    // type follows the install kind ("app", "deb").
    std::string target = native_target();
    std::string arch = native_arch();
    // Empty: found from the installed copy (installed_kind).
    std::optional<InstallKind> install_kind;
    // Empty: the running program. Tests point it at a bundle in a temporary folder.
    std::filesystem::path program;
    // Empty: the platform's own (pkexec and the bundle's bin/tarnwick-hq-swap).
    std::optional<InstallTools> install_tools;
    // The installer helper's own limit: a larger package could never be installed.
    std::uint64_t max_package_bytes = kMaxPackageBytes;
};

// Far above any real manifest, which names one package per platform.
inline constexpr std::uint64_t kMaxManifestBytes = std::uint64_t{1} << 20;
inline constexpr std::string_view kUpdateBusy = "Another update operation is still running";

// nlohmann::json's special members are not noexcept, which the check cannot see through.
struct PendingUpdate {  // NOLINT(bugprone-exception-escape)
    Rid rid = 0;
    std::string current_version;
    std::string version;
    std::optional<std::string> date;
    std::optional<std::string> body;
    nlohmann::json raw_json;
};

// {rid, currentVersion, version, date, body, rawJson}, with null for a missing date or body.
nlohmann::json to_json(const PendingUpdate& update);

class UpdateService {
  public:
    using PostToUi = std::function<void(std::function<void()>)>;
    template <typename T>
    using Reply = std::function<void(Result<T>)>;
    using EventSink = std::function<void(const DownloadEvent&)>;

    UpdateService(UpdateSettings settings, PostToUi post_to_ui);
    ~UpdateService();
    UpdateService(const UpdateService&) = delete;
    UpdateService& operator=(const UpdateService&) = delete;

    // Answers nothing when the offered version is not newer than the running one.
    void check(std::optional<std::chrono::milliseconds> time_limit,
               Reply<std::optional<PendingUpdate>> done);
    // Answers the rid of the downloaded, verified package. Events come before the answer.
    void download(Rid update, std::optional<std::chrono::milliseconds> time_limit,
                  EventSink on_event, Reply<Rid> done);
    // The running process is unchanged; on success the package is released.
    void install(Rid update, Rid package, Reply<void> done);
    void download_and_install(Rid update, std::optional<std::chrono::milliseconds> time_limit,
                              EventSink on_event, Reply<void> done);

    // Releases a pending update or a package. Fails with "Unknown resource handle" for a rid this
    // service does not hold, so a caller can try its other resource tables.
    Result<void> close(Rid rid);
    bool holds(Rid rid) const;

    // Where a restart starts the program from once an update is installed; /proc/self/exe would
    // name the replaced (deleted) file by then.
    Result<BundleLocation> bundle() const { return bundle_; }

  private:
    struct Pending {
        std::string version;
        std::string url;
        std::string signature;
    };
    struct Package {
        Rid update = 0;
        std::shared_ptr<const VerifiedPackage> contents;
    };
    using Resource = std::variant<Pending, Package>;

    // Takes the one operation slot, which the operation's answer frees; false while it is taken.
    bool reserve();
    // Hands work that holds the slot to the background thread.
    void launch(std::function<void()> work);
    void run_worker();
    // An answer that frees the slot, delivered on the UI thread.
    template <typename T>
    void finish(Reply<T> done, Result<T> result);
    // An answer given without the slot: a refusal before any work started.
    template <typename T>
    void answer(Reply<T> done, Result<T> result);
    Result<std::optional<PendingUpdate>> run_check(std::optional<std::chrono::milliseconds> limit);
    Result<std::shared_ptr<const VerifiedPackage>> run_download(
        const Pending& pending, std::optional<std::chrono::milliseconds> limit,
        const EventSink& on_event);
    Result<void> run_install(const VerifiedPackage& package);
    // Asks dpkg once, on the background thread: the database is read whole for the answer.
    InstallKind install_kind();
    std::optional<Pending> find_pending(Rid rid) const;
    Rid hold(Resource resource);
    TlsTrust trust() const;

    const UpdateSettings settings_;
    const PostToUi post_to_ui_;
    const Result<BundleLocation> bundle_;
    const std::string user_agent_;
    std::atomic<bool> cancelled_{false};
    std::optional<InstallKind> install_kind_;  // touched only on the background thread

    mutable std::mutex resources_mutex_;
    std::map<Rid, Resource> resources_;
    Rid next_rid_ = 1;

    // Set on the UI thread when an operation starts, cleared there just before its answer, so a
    // caller may start the next operation from within the answer.
    const std::shared_ptr<std::atomic<bool>> busy_ = std::make_shared<std::atomic<bool>>(false);
    std::mutex work_mutex_;
    std::condition_variable work_ready_;
    std::function<void()> work_;
    bool stopping_ = false;
    std::thread worker_;
};

}  // namespace tarnwick::update
