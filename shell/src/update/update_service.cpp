#include "update/update_service.h"

#include <utility>

#include "update/freed_memory.h"
#include "update/https_client.h"
#include "update/semver.h"
#include "update/update_manifest.h"

namespace tarnwick::update {
namespace {

constexpr std::string_view kUnknownHandle = "Unknown resource handle";

// Nothing thrown on a worker thread may end the process: it becomes the operation's failure, so
// the page still gets its answer.
template <typename Work>
auto guarded(const Work& work) -> decltype(work()) {
    try {
        return work();
    } catch (const std::exception& error) {
        return fail(std::string("The update component failed: ") + error.what());
    }
}

Result<BundleLocation> locate(const UpdateSettings& settings) {
    if (!settings.program.empty()) {
        return locate_bundle(settings.program);
    }
    auto program = running_program_path();
    if (!program) {
        return program.failure();
    }
    return locate_bundle(*program);
}

}  // namespace

nlohmann::json to_json(const PendingUpdate& update) {
    auto optional = [](const std::optional<std::string>& text) {
        return text ? nlohmann::json(*text) : nlohmann::json(nullptr);
    };
    return {{"rid", update.rid},
            {"currentVersion", update.current_version},
            {"version", update.version},
            {"date", optional(update.date)},
            {"body", optional(update.body)},
            {"rawJson", update.raw_json}};
}

UpdateService::UpdateService(UpdateSettings settings, PostToUi post_to_ui)
    : settings_(std::move(settings)),
      post_to_ui_(std::move(post_to_ui)),
      // Found once at start: after an install the running program's own file is gone.
      bundle_(locate(settings_)),
      user_agent_("Tarnwick-HQ/" + settings_.current_version) {}

UpdateService::~UpdateService() {
    cancelled_ = true;
    {
        std::lock_guard lock(work_mutex_);
        stopping_ = true;
    }
    work_ready_.notify_one();
    if (worker_.joinable()) {
        worker_.join();
    }
}

bool UpdateService::reserve() { return !busy_->exchange(true); }

void UpdateService::launch(std::function<void()> work) {
    {
        std::lock_guard lock(work_mutex_);
        // At most one: the slot is freed only once the previous work has posted its answer, so
        // this waits at most for that work's last steps.
        work_ = std::move(work);
    }
    if (!worker_.joinable()) {
        worker_ = std::thread([this] { run_worker(); });
    }
    work_ready_.notify_one();
}

void UpdateService::run_worker() {
    for (;;) {
        std::function<void()> work;
        {
            std::unique_lock lock(work_mutex_);
            work_ready_.wait(lock, [this] { return stopping_ || work_; });
            if (!work_) {
                return;
            }
            work = std::exchange(work_, nullptr);
        }
        work();
        release_freed_memory();
    }
}

template <typename T>
void UpdateService::finish(Reply<T> done, Result<T> result) {
    post_to_ui_([busy = busy_, done = std::move(done), result = std::move(result)]() mutable {
        busy->store(false);
        done(std::move(result));
    });
}

template <typename T>
void UpdateService::answer(Reply<T> done, Result<T> result) {
    // The posted task owns everything it touches: it may run after this service is gone.
    post_to_ui_([done = std::move(done), result = std::move(result)]() mutable {
        done(std::move(result));
    });
}

TlsTrust UpdateService::trust() const {
    // The extra certificate stands for the company's own server: it is trusted for the update
    // endpoint's host, never for a package host the manifest may name.
    return TlsTrust{settings_.trusted_certificate, {url_host(settings_.endpoint)}};
}

Rid UpdateService::hold(Resource resource) {
    std::lock_guard lock(resources_mutex_);
    const Rid rid = next_rid_++;
    resources_.emplace(rid, std::move(resource));
    return rid;
}

InstallKind UpdateService::install_kind() {
    if (!install_kind_) {
        // A copy whose bundle cannot be found installs nothing; it still learns of updates.
        install_kind_ = settings_.install_kind.value_or(bundle_ ? installed_kind(bundle_->program)
                                                                : InstallKind::kBundle);
    }
    return *install_kind_;
}

std::optional<UpdateService::Pending> UpdateService::find_pending(Rid rid) const {
    std::lock_guard lock(resources_mutex_);
    auto it = resources_.find(rid);
    if (it == resources_.end() || !std::holds_alternative<Pending>(it->second)) {
        return std::nullopt;
    }
    return std::get<Pending>(it->second);
}

Result<void> UpdateService::close(Rid rid) {
    std::lock_guard lock(resources_mutex_);
    if (resources_.erase(rid) == 0) {
        return fail(std::string(kUnknownHandle));
    }
    return {};
}

bool UpdateService::holds(Rid rid) const {
    std::lock_guard lock(resources_mutex_);
    return resources_.contains(rid);
}

void UpdateService::check(std::optional<std::chrono::milliseconds> time_limit,
                          Reply<std::optional<PendingUpdate>> done) {
    using Answer = Result<std::optional<PendingUpdate>>;
    if (!reserve()) {
        return answer(std::move(done), Answer(fail(std::string(kUpdateBusy))));
    }
    launch([this, time_limit, done = std::move(done)]() mutable {
        finish(std::move(done), guarded([&] { return run_check(time_limit); }));
    });
}

Result<std::optional<PendingUpdate>> UpdateService::run_check(
    std::optional<std::chrono::milliseconds> time_limit) {
    using Answer = std::optional<PendingUpdate>;
    const std::string bundle_type(bundle_type_of(install_kind()));
    const EndpointValues values{settings_.current_version, settings_.target, settings_.arch,
                                bundle_type};
    const std::string endpoint = substitute_placeholders(settings_.endpoint, values);
    if (!is_https_url(endpoint)) {
        return fail("The update endpoint must use HTTPS: " + endpoint);
    }
    auto current = parse_semver(strip_leading_v(settings_.current_version));
    if (!current) {
        return fail("The running version " + settings_.current_version +
                    " is not a semantic version");
    }

    HttpsGet get;
    get.url = endpoint;
    get.headers = {"Accept: application/json"};
    get.time_limit = time_limit;
    get.user_agent = user_agent_;
    get.cancelled = &cancelled_;
    get.max_body = kMaxManifestBytes;
    auto answer = https_get(get, trust());
    if (!answer) {
        return fail("Checking for updates failed: " + answer.error());
    }
    if (answer->status == 204) {
        return Answer{};
    }
    if (answer->status < 200 || answer->status > 299) {
        return fail("Checking for updates failed: the update server answered with status " +
                    std::to_string(answer->status));
    }

    const PackageChoice choice = package_choice(settings_.target, settings_.arch, bundle_type);
    const std::string_view body(reinterpret_cast<const char*>(answer->body.data()),
                                answer->body.size());
    auto manifest = parse_update_manifest(body, choice);
    if (!manifest) {
        return manifest.failure();
    }
    if (!offered_over(manifest->semver, *current)) {
        return Answer{};
    }

    PendingUpdate update;
    update.current_version = settings_.current_version;
    update.version = manifest->version;
    update.date = manifest->pub_date;
    update.body = manifest->notes;
    update.raw_json = std::move(manifest->raw);
    update.rid = hold(Pending{manifest->version, manifest->url, manifest->signature});
    return Answer{std::move(update)};
}

Result<std::shared_ptr<const VerifiedPackage>> UpdateService::run_download(
    const Pending& pending, std::optional<std::chrono::milliseconds> time_limit,
    const EventSink& on_event) {
    PackageRequest request;
    request.url = pending.url;
    request.signature = pending.signature;
    request.public_key = settings_.public_key;
    request.announced_version = pending.version;
    request.platform =
        settings_.target + "-" + settings_.arch + "-" + std::string(bundle_type_of(install_kind()));
    request.time_limit = time_limit;
    request.user_agent = user_agent_;
    request.cancelled = &cancelled_;
    request.max_bytes = settings_.max_package_bytes;
    return download_package(request, trust(), [this, &on_event](const DownloadEvent& event) {
        if (!on_event) {
            return;
        }
        post_to_ui_([on_event, event] { on_event(event); });
    });
}

void UpdateService::download(Rid update, std::optional<std::chrono::milliseconds> time_limit,
                             EventSink on_event, Reply<Rid> done) {
    auto pending = find_pending(update);
    if (!pending) {
        return answer(std::move(done), Result<Rid>(fail(std::string(kUnknownHandle))));
    }
    if (!reserve()) {
        return answer(std::move(done), Result<Rid>(fail(std::string(kUpdateBusy))));
    }
    launch([this, update, pending = std::move(*pending), time_limit, on_event = std::move(on_event),
            done = std::move(done)]() mutable {
        finish(std::move(done), guarded([&]() -> Result<Rid> {
                   auto package = run_download(pending, time_limit, on_event);
                   if (!package) {
                       return package.failure();
                   }
                   return hold(Package{update, std::move(*package)});
               }));
    });
}

Result<void> UpdateService::run_install(const VerifiedPackage& package) {
    if (!bundle_) {
        return bundle_.failure();
    }
    const InstallTools tools =
        settings_.install_tools ? *settings_.install_tools : native_install_tools(*bundle_);
    BundleLocation location = *bundle_;
    location.kind = install_kind();
    return install_bundle(SignedPackage{package.bytes, package.signature, package.version},
                          location, tools);
}

void UpdateService::install(Rid update, Rid package, Reply<void> done) {
    std::shared_ptr<const VerifiedPackage> contents;
    {
        std::lock_guard lock(resources_mutex_);
        auto it = resources_.find(package);
        if (it == resources_.end() || !std::holds_alternative<Package>(it->second) ||
            !resources_.contains(update)) {
            return answer(std::move(done), Result<void>(fail(std::string(kUnknownHandle))));
        }
        const Package& held = std::get<Package>(it->second);
        if (held.update != update) {
            return answer(std::move(done),
                          Result<void>(fail("The package was not downloaded for this update")));
        }
        contents = held.contents;
    }
    if (!reserve()) {
        return answer(std::move(done), Result<void>(fail(std::string(kUpdateBusy))));
    }
    launch([this, package, contents = std::move(contents), done = std::move(done)]() mutable {
        auto installed = guarded([&] { return run_install(*contents); });
        // The page may have closed the package already; either way it is no longer held.
        if (installed) {
            static_cast<void>(close(package));
        }
        finish(std::move(done), std::move(installed));
    });
}

void UpdateService::download_and_install(Rid update,
                                         std::optional<std::chrono::milliseconds> time_limit,
                                         EventSink on_event, Reply<void> done) {
    auto pending = find_pending(update);
    if (!pending) {
        return answer(std::move(done), Result<void>(fail(std::string(kUnknownHandle))));
    }
    if (!reserve()) {
        return answer(std::move(done), Result<void>(fail(std::string(kUpdateBusy))));
    }
    launch([this, pending = std::move(*pending), time_limit, on_event = std::move(on_event),
            done = std::move(done)]() mutable {
        finish(std::move(done), guarded([&]() -> Result<void> {
                   auto package = run_download(pending, time_limit, on_event);
                   if (!package) {
                       return package.failure();
                   }
                   return run_install(**package);
               }));
    });
}

}  // namespace tarnwick::update
