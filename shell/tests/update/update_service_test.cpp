/*
 * Runs the update service against a local HTTPS server, with real signatures and a small bundle on
 * disk whose program is a shell script that prints its version. A typical test signs a package
 * into the server's folder, writes a manifest that points to it, builds a service on that manifest
 * and then goes through check, download and install by handle. Replies reach the test through a UI
 * queue that has to be pumped, so the helpers start an operation and pump until its answer
 * arrives. The server, certificates and keys are shared by the whole suite, while each test gets
 * its own bundle folder and queue.
 */
#include "update/update_service.h"

#include <gtest/gtest.h>

#include <iostream>
#include <set>

#include "test_support.h"

namespace tarnwick::update {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;
using std::chrono::milliseconds;

// What a reply delivered, and whether it arrived on the stand-in UI thread.
template <typename T>
struct Delivered {
    // Empty until the reply has run, which is the condition the pumping loop waits for.
    std::optional<Result<T>> result;
    bool on_ui_thread = false;
};

class UpdateServiceTest : public ::testing::Test {
  protected:
    // Order matters: the folders must exist before the keys, the certificates and the server are
    // given them, and the server needs the finished certificates.
    static void SetUpTestSuite() {
        dir_ = new testing::TempDir();
        fs::create_directories(dir_->path() / "www");
        fs::create_directories(dir_->path() / "other-key");
        certificates_ = new testing::TestCertificates(dir_->path());
        key_ = new testing::MinisignKey(dir_->path());
        other_key_ = new testing::MinisignKey(dir_->path() / "other-key");
        server_ = new testing::HttpsServer(*certificates_, www());
    }
    // Deletes in the reverse order of creation, so the server is gone before the certificates and
    // the folder it was built on.
    static void TearDownTestSuite() {
        delete server_;
        delete other_key_;
        delete key_;
        delete certificates_;
        delete dir_;
    }
    // Reads dir_, so it works only between SetUpTestSuite and TearDownTestSuite.
    static fs::path www() { return dir_->path() / "www"; }

    // Lays out <bundle>/bin/<program>, the shape an install asks for. Some tests call this again
    // in mid-test to put the program back to 1.0.0. The execute permission matters because the
    // last test really runs the script.
    void SetUp() override {
        program_ = bundle_dir_ / "apps/tarnwick-hq/bin/tarnwick-hq";
        fs::create_directories(program_.parent_path());
        testing::write_text(program_, "#!/bin/sh\necho 1.0.0\n");
        fs::permissions(program_, fs::perms::owner_all);
    }

    // Writes a package into the server's folder and answers its signature, as manifests carry it.
    static std::string publish(const std::string& name, const std::string& version,
                               const std::string& comment, bool legacy = false,
                               const testing::MinisignKey* key = nullptr) {
        // The version goes into the packed program, while the signed version comes from the
        // comment alone. Tests can therefore make the two, or the manifest, disagree.
        const auto bytes = testing::make_tar_gz(testing::bundle_entries("tarnwick-hq", version));
        testing::write_text(www() / name, std::string(bytes.begin(), bytes.end()));
        // Signed for a bundle of this machine unless the comment names its own platform.
        const std::string platform =
            std::string("\tplatform:") + native_target() + "-" + native_arch() + "-app";
        // Without a key argument the package is signed with the key the service is told to accept.
        // A comment that contains "platform:" is signed as it stands, even with nothing after the
        // colon, which is how tests sign for a wrong or an empty platform.
        return (key ? key : key_)
            ->sign(www() / name,
                   comment.find("platform:") == std::string::npos ? comment + platform : comment,
                   legacy);
    }

    // The counter gives every manifest a file name of its own, so an address handed to an earlier
    // service keeps serving the earlier content.
    static std::string manifest_url(const json& manifest) {
        static int count = 0;
        const std::string name = "latest-" + std::to_string(++count) + ".json";
        testing::write_text(www() / name, manifest.dump());
        return server_->url("/json/" + name);
    }

    // A manifest offering `version` from the package `name` for linux-x86_64-app.
    static json offering(const std::string& version, const std::string& name,
                         const std::string& signature, const std::string& route = "/files/") {
        // The route chooses how the server delivers the package: "/files/" announces the length,
        // "/chunked/" does not, "/stalled/" stops half way and holds the connection, and
        // "/truncated/" cuts it.
        return {{"version", version},
                {"notes", "고침"},
                {"pub_date", "2026-11-02T09:30:00Z"},
                {"platforms",
                 {{"linux-x86_64-app",
                   {{"url", server_->url(route + name)}, {"signature", signature}}}}}};
    }

    std::unique_ptr<UpdateService> service(const std::string& endpoint,
                                           std::uint64_t max_package_bytes = kMaxPackageBytes,
                                           std::optional<InstallTools> tools = std::nullopt,
                                           std::optional<InstallKind> kind = std::nullopt) {
        // The running version is fixed at 1.0.0, whatever the program file says, so 1.0.1 is
        // always newer here. The public key and the certificate authority are the suite's own.
        // program_ is copied at this point, so a test that wants another program must set it
        // before calling service().
        UpdateSettings settings;
        settings.install_tools = std::move(tools);
        settings.install_kind = kind;
        settings.max_package_bytes = max_package_bytes;
        settings.endpoint = endpoint;
        settings.public_key = key_->public_key_base64();
        settings.trusted_certificate = testing::read_text(certificates_->ca_certificate);
        settings.current_version = "1.0.0";
        settings.target = "linux";
        settings.arch = "x86_64";
        settings.program = program_;
        return std::make_unique<UpdateService>(settings, ui_.poster());
    }

    // Starts a check and pumps the UI queue until the reply has run. The reply writes into a local
    // variable of this function, so the function must not return before it. The thread is recorded
    // inside the reply, since that is the only place where it can be observed.
    Delivered<std::optional<PendingUpdate>> check(
        UpdateService& s, std::optional<milliseconds> limit = milliseconds(15000)) {
        Delivered<std::optional<PendingUpdate>> out;
        s.check(limit, [&](Result<std::optional<PendingUpdate>> r) {
            out.on_ui_thread = std::this_thread::get_id() == ui_.thread();
            out.result.emplace(std::move(r));
        });
        EXPECT_TRUE(ui_.pump_until([&] { return out.result.has_value(); }));
        return out;
    }

    // Needs a manifest that offers a newer version. Every call runs a new check and so yields a
    // new handle, even for the same manifest. The update is returned as a copy.
    PendingUpdate pending(UpdateService& s) {
        auto checked = check(s);
        EXPECT_TRUE(checked.result->ok()) << checked.result->error();
        EXPECT_TRUE(checked.result->value().has_value());
        return *checked.result->value();
    }

    // Collects what one download reported: its answer, its events as JSON, and whether every
    // callback ran on the UI thread.
    struct Downloaded {
        std::optional<Result<Rid>> result;
        std::vector<json> events;
        bool all_on_ui_thread = true;
        // The number of events seen when the answer arrived. If it equals the final count, no
        // event came after the answer.
        std::size_t events_before_result = 0;
    };

    Downloaded download(UpdateService& s, Rid rid,
                        std::optional<milliseconds> limit = milliseconds(180000)) {
        Downloaded out;
        s.download(
            rid, limit,
            [&](const DownloadEvent& event) {
                // The flag is combined with "and", so a single callback on a wrong thread leaves
                // it false for good.
                out.all_on_ui_thread &= std::this_thread::get_id() == ui_.thread();
                out.events.push_back(to_json(event));
            },
            [&](Result<Rid> r) {
                out.all_on_ui_thread &= std::this_thread::get_id() == ui_.thread();
                out.events_before_result = out.events.size();
                out.result.emplace(std::move(r));
            });
        EXPECT_TRUE(ui_.pump_until([&] { return out.result.has_value(); }));
        return out;
    }

    // Both handles are passed on unchecked, so tests can hand in mismatched or closed ones and
    // read the refusal.
    Result<void> install(UpdateService& s, Rid update, Rid package) {
        std::optional<Result<void>> out;
        s.install(update, package, [&](Result<void> r) { out.emplace(std::move(r)); });
        EXPECT_TRUE(ui_.pump_until([&] { return out.has_value(); }));
        return *out;
    }

    // The script's text contains its version, so comparing the whole text shows which release is
    // on disk without running it.
    std::string installed() const { return testing::read_text(program_); }

    // Everything under the folder that holds the bundle, as paths relative to it.
    std::set<std::string> bundle_listing() const {
        std::set<std::string> paths;
        for (const auto& entry : fs::recursive_directory_iterator(bundle_dir_.path())) {
            paths.insert(fs::relative(entry.path(), bundle_dir_.path()).generic_string());
        }
        return paths;
    }
    // Exactly what SetUp creates. Equality with this set also shows that no staging folder or
    // backup was left beside the bundle.
    static inline const std::set<std::string> kUntouchedBundle = {
        "apps", "apps/tarnwick-hq", "apps/tarnwick-hq/bin", "apps/tarnwick-hq/bin/tarnwick-hq"};

    // These belong to the suite: created once in SetUpTestSuite, shared by all tests and deleted
    // in TearDownTestSuite.
    static inline testing::TempDir* dir_ = nullptr;
    static inline testing::TestCertificates* certificates_ = nullptr;
    static inline testing::MinisignKey* key_ = nullptr;
    static inline testing::MinisignKey* other_key_ = nullptr;
    static inline testing::HttpsServer* server_ = nullptr;

    testing::UiQueue ui_;  // declared before any service, so it outlives them
    // New for every test, so an install in one test cannot change the bundle another one sees.
    testing::TempDir bundle_dir_;
    fs::path program_;
};

TEST_F(UpdateServiceTest, NoContentMeansNoUpdate) {
    // Status 204 has no body to parse, and the expected outcome is a success holding no update,
    // not an error.
    auto s = service(server_->url("/status/204"));
    const auto checked = check(*s);
    ASSERT_TRUE(checked.result->ok()) << checked.result->error();
    EXPECT_FALSE(checked.result->value().has_value());
    EXPECT_TRUE(checked.on_ui_thread);
}

TEST_F(UpdateServiceTest, OffersANewerVersionAsAPendingUpdate) {
    // The address cannot be reached and the signature is no real one, yet the check succeeds: a
    // check reads only the manifest and leaves both to the download.
    const json manifest = {{"version", "vv1.0.1"},
                           {"notes", "고침"},
                           {"pub_date", "2026-11-02T09:30:00Z"},
                           {"url", "https://example.invalid/p.tar.gz"},
                           {"signature", "c2ln"}};
    auto s = service(manifest_url(manifest));
    const auto checked = check(*s);
    ASSERT_TRUE(checked.result->ok()) << checked.result->error();
    ASSERT_TRUE(checked.result->value().has_value());
    EXPECT_TRUE(checked.on_ui_thread);
    const PendingUpdate& update = *checked.result->value();
    // The offered version has lost its leading "v" letters, but rawJson must still equal the
    // manifest as the server sent it, with "vv1.0.1".
    EXPECT_EQ(to_json(update), (json{{"rid", update.rid},
                                     {"currentVersion", "1.0.0"},
                                     {"version", "1.0.1"},
                                     {"date", "2026-11-02T09:30:00Z"},
                                     {"body", "고침"},
                                     {"rawJson", manifest}}));
    // The handle is valid from the check until it is closed. Closing it a second time reports an
    // error instead of passing quietly.
    EXPECT_TRUE(s->holds(update.rid));
    EXPECT_TRUE(s->close(update.rid).ok());
    EXPECT_FALSE(s->holds(update.rid));
    EXPECT_EQ(s->close(update.rid).error(), "Unknown resource handle");

    const json bare = {{"version", "1.0.1"}, {"url", "https://u/p"}, {"signature", "c2ln"}};
    // The service is a temporary and ends with this statement; the answer stays usable because
    // check() returns it by value.
    const auto without = check(*service(manifest_url(bare)));
    const json shape = to_json(*without.result->value());
    // A manifest without notes or a date gives JSON null for both fields.
    EXPECT_TRUE(shape["date"].is_null());
    EXPECT_TRUE(shape["body"].is_null());
}

TEST_F(UpdateServiceTest, EqualOrLowerVersionsAreNoUpdate) {
    // A pre-release is offered only over a pre-release; this copy runs the release 1.0.0.
    for (const char* version :
         {"1.0.0", "v1.0.0", "1.0.0+build.7", "1.0.0-rc.1", "0.9.9", "1.0.1-rc.1", "v1.1.0-beta"}) {
        // In semantic versioning build metadata does not count, so 1.0.0+build.7 equals 1.0.0, and
        // 1.0.0-rc.1 comes before 1.0.0. By contrast, 1.0.1-rc.1 does rank above 1.0.0 and is held
        // back only because it is a pre-release. In every row the answer is a success without an
        // update.
        const json manifest = {{"version", version}, {"url", "https://u/p"}, {"signature", "s"}};
        const auto checked = check(*service(manifest_url(manifest)));
        ASSERT_TRUE(checked.result->ok()) << version << ": " << checked.result->error();
        EXPECT_FALSE(checked.result->value().has_value()) << version;
    }
}

TEST_F(UpdateServiceTest, UsesThePlainPlatformKeyWhenTheBundleKeyIsMissing) {
    // The signature names the "-app" platform although the manifest lists the package under the
    // plain key. The download must accept this, because the signed platform is compared with the
    // kind of copy and not with the manifest key that was used.
    const std::string signature = publish("plain.tar.gz", "1.0.1", "version:1.0.1");
    const json manifest = {
        {"version", "1.0.1"},
        {"platforms",
         {{"linux-x86_64",
           {{"url", server_->url("/files/plain.tar.gz")}, {"signature", signature}}},
          {"darwin-x86_64-app", {{"url", "https://u/mac"}, {"signature", "s"}}}}}};
    auto s = service(manifest_url(manifest));
    const PendingUpdate update = pending(*s);
    // A successful download shows that both address and signature came from the plain entry, since
    // the darwin entry has a signature that verifies nothing.
    const auto downloaded = download(*s, update.rid);
    ASSERT_TRUE(downloaded.result->ok()) << downloaded.result->error();
}

TEST_F(UpdateServiceTest, FailedChecksSayWhy) {
    struct Case {
        std::string endpoint;
        std::string failure;
    };
    // An answer with status 200 that is a web page and not a manifest, as a server under
    // maintenance may send.
    testing::write_text(www() / "not-json.json", "<html>maintenance</html>");
    // Uses the port of the running server, so the scheme is what makes this address unacceptable.
    const std::string http = "http://127.0.0.1:" + std::to_string(server_->port()) + "/x.json";
    // The texts fall into three groups: a manifest that arrived but cannot be used, a status that
    // is not a success, and an endpoint without HTTPS. Only the status failures carry the
    // "Checking for updates failed" prefix.
    const std::vector<Case> cases = {
        {manifest_url(
             {{"version", "1.0.1"},
              {"platforms", {{"darwin-x86_64", {{"url", "https://u"}, {"signature", "s"}}}}}}),
         "The update manifest offers no package for linux-x86_64-app or linux-x86_64"},
        {manifest_url({{"version", "1.0.1"}, {"signature", "s"}}),
         "Invalid update manifest: no \"url\""},
        {manifest_url({{"version", "1.0.1"}, {"url", "https://u"}}),
         "Invalid update manifest: no \"signature\""},
        {manifest_url({{"version", "1.0.1"},
                       {"url", "https://u"},
                       {"signature", "s"},
                       {"pub_date", "2. November"}}),
         "Invalid update manifest: \"pub_date\" is not a date-time: 2. November"},
        {server_->url("/status/500"),
         "Checking for updates failed: the update server answered with status 500"},
        {server_->url("/json/missing.json"),
         "Checking for updates failed: the update server answered with status 404"},
        {server_->url("/json/not-json.json"), "Invalid update manifest: not JSON"},
        {http, "The update endpoint must use HTTPS: " + http},
    };
    for (const Case& c : cases) {
        const auto checked = check(*service(c.endpoint));
        ASSERT_FALSE(checked.result->ok()) << c.endpoint;
        EXPECT_EQ(checked.result->error(), c.failure);
        EXPECT_TRUE(checked.on_ui_thread);
    }
}

TEST_F(UpdateServiceTest, BodiesAboveTheirLimitsEndTheTransfer) {
    // Announced or not, a larger body is refused; an announced one before waiting for its bytes,
    // so a server that announces much and sends nothing does not hold the check to its limit.
    testing::write_text(www() / "big.json", std::string(kMaxManifestBytes + 1, ' '));
    // The limit is 1024 * 1024 = 1048576 bytes. The file written above holds 1048577, one byte too
    // many, and the first "/announce/" route claims the same size.
    const std::string too_large_manifest =
        "Checking for updates failed: The answer is larger than the 1048576 bytes allowed";
    for (const std::string route :
         {"/chunked/big.json", "/files/big.json", "/announce/1048577", "/announce/99999999999"}) {
        // Waiting for bytes that were announced but never sent would use up the 20 s and end in a
        // timeout text, which the comparison below would catch.
        const auto checked = check(*service(server_->url(route)), milliseconds(20000));
        ASSERT_FALSE(checked.result->ok()) << route;
        EXPECT_EQ(checked.result->error(), too_large_manifest) << route;
    }

    const std::string signature = publish("limited.tar.gz", "1.0.1", "version:1.0.1");
    // The real size serves as the boundary: a limit of size - 1 must refuse the package, and a
    // limit of exactly size must accept it, so the limit itself is still allowed.
    const auto size = fs::file_size(www() / "limited.tar.gz");
    for (const std::string route : {"/files/", "/chunked/"}) {
        const std::string url = manifest_url(offering("1.0.1", "limited.tar.gz", signature, route));
        auto below = service(url, size - 1);
        // The manifest is far smaller than this limit and has its own, so the check passes and
        // only the download is refused.
        const auto refused = download(*below, pending(*below).rid);
        ASSERT_FALSE(refused.result->ok()) << route;
        EXPECT_EQ(refused.result->error(),
                  "Downloading the update failed: The answer is larger "
                  "than the " +
                      std::to_string(size - 1) + " bytes allowed")
            << route;
        auto exact = service(url, size);
        const auto accepted = download(*exact, pending(*exact).rid);
        EXPECT_TRUE(accepted.result->ok()) << route << ": " << accepted.result->error();
    }
    json manifest = offering("1.0.1", "limited.tar.gz", signature);
    // Replaces only the address. The service keeps its default limit of 1024 * 1024 * 1024 =
    // 1073741824 bytes, and the announced 2000000000 exceeds it.
    manifest["platforms"]["linux-x86_64-app"]["url"] = server_->url("/announce/2000000000");
    auto announced = service(manifest_url(manifest));
    const auto refused = download(*announced, pending(*announced).rid, milliseconds(20000));
    ASSERT_FALSE(refused.result->ok());
    EXPECT_EQ(refused.result->error(),
              "Downloading the update failed: The answer is larger than the 1073741824 bytes "
              "allowed");
}

TEST_F(UpdateServiceTest, OneOperationAtATime) {
    const std::string signature = publish("single.tar.gz", "1.0.1", "version:1.0.1");
    // This service is used only in the last part; the refusals are provoked on a second one, so
    // its stalled download cannot get in the way here.
    auto s = service(manifest_url(offering("1.0.1", "single.tar.gz", signature)));
    const PendingUpdate update = pending(*s);

    // A download the server holds up: everything asked for meanwhile is refused at once.
    json manifest = offering("1.0.1", "single.tar.gz", signature, "/stalled/");
    auto held = service(manifest_url(manifest));
    const PendingUpdate stalled = pending(*held);
    std::optional<Result<Rid>> first;
    // The limit of 1500 ms is what finally ends this download. Until then it holds the service's
    // only slot. A null progress callback is allowed.
    held->download(stalled.rid, milliseconds(1500), nullptr,
                   [&](Result<Rid> r) { first.emplace(std::move(r)); });
    // The replies are collected in the order in which they arrive, and the comparison below
    // expects that to be the order of the calls.
    std::vector<std::string> refusals;
    held->check(std::nullopt, [&](auto r) { refusals.push_back(r.ok() ? "ok" : r.error()); });
    held->download(stalled.rid, std::nullopt, nullptr,
                   [&](auto r) { refusals.push_back(r.ok() ? "ok" : r.error()); });
    held->download_and_install(stalled.rid, std::nullopt, nullptr,
                               [&](auto r) { refusals.push_back(r.ok() ? "ok" : r.error()); });
    // Passes the update's handle where a package handle belongs, which leads to a different
    // refusal from the other three.
    held->install(stalled.rid, stalled.rid,
                  [&](auto r) { refusals.push_back(r.ok() ? "ok" : r.error()); });
    ASSERT_TRUE(ui_.pump_until([&] { return refusals.size() == 4; }));
    // All four refusals arrived while the first download was still unanswered, so they were not
    // queued behind it.
    EXPECT_FALSE(first.has_value());
    // The install names no package, which it says before looking at the slot.
    EXPECT_EQ(refusals,
              (std::vector<std::string>{std::string(kUpdateBusy), std::string(kUpdateBusy),
                                        std::string(kUpdateBusy), "Unknown resource handle"}));
    // The stalled download now runs into its limit and fails. The refused calls must not have
    // cancelled or answered it.
    ASSERT_TRUE(ui_.pump_until([&] { return first.has_value(); }));
    EXPECT_FALSE(first->ok());

    // The next operation may start from within the previous one's answer.
    std::optional<Result<Rid>> downloaded;
    std::optional<Result<void>> installed_result;
    // The install starts inside the download's reply, so the service must have freed its slot
    // before running that reply; otherwise the install would be answered with kUpdateBusy.
    s->download(update.rid, std::nullopt, nullptr, [&](Result<Rid> r) {
        downloaded.emplace(std::move(r));
        if (downloaded->ok()) {
            s->install(update.rid, downloaded->value(),
                       [&](Result<void> i) { installed_result.emplace(std::move(i)); });
        }
    });
    ASSERT_TRUE(ui_.pump_until([&] { return installed_result.has_value(); }));
    EXPECT_TRUE(installed_result->ok()) << installed_result->error();
    EXPECT_EQ(installed(), "#!/bin/sh\necho 1.0.1\n");
}

// A copy the Debian package installed fetches the .deb its manifest names for it and hands it to
// the installer helper as it is: only dpkg may change what the package installed.
TEST_F(UpdateServiceTest, APackagedCopyInstallsThePackageThroughTheHelper) {
    // The content only begins like a Debian archive. That is enough, because the service is
    // expected to verify the bytes and pass them on without unpacking them.
    testing::write_text(www() / "tarnwick-hq_1.0.1_amd64.deb", "!<arch>\ndebian-binary");
    const std::string deb_signature =
        key_->sign(www() / "tarnwick-hq_1.0.1_amd64.deb",
                   "timestamp:1\tversion:1.0.1\tplatform:linux-x86_64-deb");
    const std::string app_signature = publish("app.tar.gz", "1.0.1", "version:1.0.1");
    // The manifest offers both kinds, each with its own valid signature, so picking the wrong one
    // would not fail the download but would show in what the helper receives.
    json manifest = offering("1.0.1", "app.tar.gz", app_signature);
    manifest["platforms"]["linux-x86_64-deb"] = {
        {"url", server_->url("/files/tarnwick-hq_1.0.1_amd64.deb")}, {"signature", deb_signature}};
    std::vector<std::string> handed;
    // Replaces the installer helper with a function that records the bytes it gets and reports
    // success without touching the disk. It refers to handed, which is declared before the
    // services and so outlives them.
    InstallTools tools{native_path_moves(),
                       [&](const SignedPackage& package, const fs::path&) -> Result<void> {
                           handed.emplace_back(package.bytes.begin(), package.bytes.end());
                           return {};
                       }};
    const std::string endpoint = manifest_url(manifest);
    auto s = service(endpoint, kMaxPackageBytes, tools, InstallKind::kDebianPackage);
    const PendingUpdate update = pending(*s);
    const auto downloaded = download(*s, update.rid);
    ASSERT_TRUE(downloaded.result->ok()) << downloaded.result->error();
    ASSERT_TRUE(install(*s, update.rid, downloaded.result->value()).ok());
    // One element means that the helper was called once, and equal content means that it got the
    // package unchanged.
    EXPECT_EQ(handed, std::vector<std::string>{"!<arch>\ndebian-binary"});
    // Even where the user could write the bundle, nothing was swapped behind dpkg.
    EXPECT_EQ(bundle_listing(), kUntouchedBundle);
    EXPECT_EQ(installed(), "#!/bin/sh\necho 1.0.0\n");

    // The same manifest gives a bundle copy the bundle; one that offers no package gives a
    // packaged copy nothing.
    auto bundled = service(endpoint, kMaxPackageBytes, tools, InstallKind::kBundle);
    const PendingUpdate bundle_update = pending(*bundled);
    ASSERT_TRUE(download(*bundled, bundle_update.rid).result->ok());
    // The edited manifest is written under a new name, so the two services above are not affected.
    // The bundle entry is still in it, and the packaged copy must not settle for that.
    manifest["platforms"].erase("linux-x86_64-deb");
    const auto refused = check(
        *service(manifest_url(manifest), kMaxPackageBytes, tools, InstallKind::kDebianPackage));
    ASSERT_FALSE(refused.result->ok());
    EXPECT_EQ(refused.result->error(),
              "The update manifest offers no package for linux-x86_64-deb");
}

TEST_F(UpdateServiceTest, DownloadReportsProgressInOrderThenInstalls) {
    const std::string signature = publish("good.tar.gz", "1.0.1", "timestamp:1\tversion:1.0.1");
    const auto size = fs::file_size(www() / "good.tar.gz");
    // One route announces the length and the other does not; the events and the installed result
    // must otherwise be the same.
    for (const char* route : {"/files/", "/chunked/"}) {
        SetUp();  // a fresh 1.0.0 bundle for each route
        auto s = service(manifest_url(offering("1.0.1", "good.tar.gz", signature, route)));
        const PendingUpdate update = pending(*s);
        const auto downloaded = download(*s, update.rid);
        ASSERT_TRUE(downloaded.result->ok()) << route << ": " << downloaded.result->error();
        EXPECT_TRUE(downloaded.all_on_ui_thread);

        const auto& events = downloaded.events;
        // Started, at least one Progress and Finished make three, which also keeps front() and
        // back() below from being the same event.
        ASSERT_GE(events.size(), 3u);
        // Finished and every Progress must be delivered before the answer, so a caller can treat
        // the answer as the last thing it hears of a download.
        EXPECT_EQ(downloaded.events_before_result, events.size());
        // contentLength is the package size when the server announces it and null for the chunked
        // route, where it cannot be known beforehand.
        EXPECT_EQ(events.front(),
                  (json{{"event", "Started"},
                        {"data",
                         {{"contentLength",
                           route == std::string("/files/") ? json(size) : json(nullptr)}}}}));
        EXPECT_EQ(events.back(), (json{{"event", "Finished"}}));
        std::uint64_t received = 0;
        // Skips the first and the last event. What lies between must be Progress only, and the
        // chunk lengths must add up to the package size: they are increments, not running totals.
        for (std::size_t i = 1; i + 1 < events.size(); ++i) {
            ASSERT_EQ(events[i]["event"], "Progress");
            received += events[i]["data"]["chunkLength"].get<std::uint64_t>();
        }
        EXPECT_EQ(received, size);
        EXPECT_EQ(installed(), "#!/bin/sh\necho 1.0.0\n");  // nothing installed by a download

        const Rid package = downloaded.result->value();
        const auto installed_result = install(*s, update.rid, package);
        ASSERT_TRUE(installed_result.ok()) << installed_result.error();
        EXPECT_EQ(installed(), "#!/bin/sh\necho 1.0.1\n");
        // A successful install uses up the package handle, while the update handle remains and
        // still has to be closed.
        EXPECT_FALSE(s->holds(package));
        EXPECT_TRUE(s->close(update.rid).ok());
    }
}

TEST_F(UpdateServiceTest, AcceptsLegacySignaturesAndBuildMetadataInTheSignedVersion) {
    // The last argument asks for minisign's legacy form of signature, which has to be accepted
    // like the current one.
    const std::string legacy = publish("legacy.tar.gz", "1.0.1", "version:1.0.1", true);
    // The manifest announces 1.0.1 while the signature says 1.0.1+ci.42. Build metadata is left
    // out of the comparison, so the two count as the same version.
    const std::string built = publish("built.tar.gz", "1.0.1", "version:1.0.1+ci.42");
    for (const auto& [name, signature] :
         {std::pair{"legacy.tar.gz", legacy}, {"built.tar.gz", built}}) {
        auto s = service(manifest_url(offering("1.0.1", name, signature)));
        const auto downloaded = download(*s, pending(*s).rid);
        EXPECT_TRUE(downloaded.result->ok()) << name << ": " << downloaded.result->error();
    }
}

TEST_F(UpdateServiceTest, RefusedPackagesNeverReachTheBundle) {
    // A valid signature for the untouched package. The altered copies and the missing file below
    // reuse it, so they differ from a good offer in the package alone.
    const std::string good = publish("refused.tar.gz", "1.0.1", "version:1.0.1");
    // Content, version and platform are all in order; only the key differs from the one the
    // service accepts.
    const std::string foreign =
        publish("foreign.tar.gz", "1.0.1", "version:1.0.1", false, other_key_);
    const std::string unversioned = publish("unversioned.tar.gz", "1.0.1", "timestamp:1\tfile:x");
    // The package is correctly signed as 1.0.2, but the manifest below announces it as 1.0.1. A
    // valid signature alone must not let a server present one release as another.
    const std::string other_version = publish("other-version.tar.gz", "1.0.2", "version:1.0.2");
    const std::string other_arch =
        publish("other-arch.tar.gz", "1.0.1", "version:1.0.1\tplatform:linux-aarch64-app");
    const std::string as_deb =
        publish("as-deb.tar.gz", "1.0.1", "version:1.0.1\tplatform:linux-x86_64-deb");
    // The text "platform:" keeps publish() from adding the right platform, so an empty one is
    // signed. It must count as a mismatch and not as a missing statement, hence the odd "signed
    // for , not for" in the expected text.
    const std::string no_platform =
        publish("no-platform.tar.gz", "1.0.1", "version:1.0.1\tplatform:");
    // A flipped byte and a cut-short copy of the correctly signed package.
    auto bytes = testing::read_text(www() / "refused.tar.gz");
    // The exclusive-or with 0x20 changes one bit of the middle byte and leaves the length as it
    // was, so a size check could not notice it.
    std::string flipped = bytes;
    flipped[flipped.size() / 2] ^= 0x20;
    testing::write_text(www() / "flipped.tar.gz", flipped);
    // Drops the last ten bytes. The server announces the shorter length, so the transfer itself is
    // complete and only the signature can reveal the loss.
    testing::write_text(www() / "short.tar.gz", bytes.substr(0, bytes.size() - 10));

    struct Case {
        const char* what;
        json manifest;
        std::string failure;
    };
    // The key files' first lines end in the key ids: "untrusted comment: minisign public key <id>".
    auto key_id = [](const testing::MinisignKey& key) {
        // The id starts at index 39: "untrusted comment: " has 19 characters and "minisign public
        // key " has 20. It runs up to the end of the line.
        const std::string text = testing::read_text(key.public_key_file());
        return text.substr(39, text.find('\n') - 39);
    };
    const std::string other_id = key_id(*other_key_);
    const std::string our_id = key_id(*key_);
    const std::vector<Case> cases = {
        {"another key", offering("1.0.1", "foreign.tar.gz", foreign),
         "The update was signed with another key (key id " + other_id + ", expected " + our_id +
             ")"},
        {"a flipped byte", offering("1.0.1", "flipped.tar.gz", good),
         "The update signature does not match the package"},
        {"a truncated package", offering("1.0.1", "short.tar.gz", good),
         "The update signature does not match the package"},
        {"no signed version", offering("1.0.1", "unversioned.tar.gz", unversioned),
         "The update signature does not say which version it was made for; signed updates must "
         "name their version"},
        {"another signed version", offering("1.0.1", "other-version.tar.gz", other_version),
         "The package is signed for version 1.0.2 but the update server announced version 1.0.1; "
         "the update manifest may have been altered to force a different release"},
        {"signed for another architecture", offering("1.0.1", "other-arch.tar.gz", other_arch),
         "The package is signed for linux-aarch64-app, not for linux-x86_64-app"},
        {"signed as dpkg's package", offering("1.0.1", "as-deb.tar.gz", as_deb),
         "The package is signed for linux-x86_64-deb, not for linux-x86_64-app"},
        {"an empty signed platform", offering("1.0.1", "no-platform.tar.gz", no_platform),
         "The package is signed for , not for linux-x86_64-app"},
        {"an undecodable signature", offering("1.0.1", "refused.tar.gz", "bm90IGEgc2lnbmF0dXJl"),
         "The update signature is not a minisign signature"},
        {"a missing package", offering("1.0.1", "absent.tar.gz", good),
         "Downloading the update failed: the server answered with status 404"},
    };
    for (const Case& c : cases) {
        auto s = service(manifest_url(c.manifest));
        // Every manifest in the table passes the check, as nothing in it is malformed; the refusal
        // has to come from the download.
        const PendingUpdate update = pending(*s);
        const auto downloaded = download(*s, update.rid);
        ASSERT_FALSE(downloaded.result->ok()) << c.what;
        // rfind with position 0 can match only at the start, so this asks whether the error begins
        // with the expected text and allows details after it.
        EXPECT_EQ(downloaded.result->error().rfind(c.failure, 0), 0u)
            << c.what << ": " << downloaded.result->error();

        // Repeats the refusal through the single call, which would go straight on to the install
        // if a failed download did not stop it.
        std::optional<Result<void>> both;
        s->download_and_install(update.rid, milliseconds(180000), nullptr,
                                [&](Result<void> r) { both.emplace(std::move(r)); });
        ASSERT_TRUE(ui_.pump_until([&] { return both.has_value(); }));
        EXPECT_FALSE(both->ok()) << c.what;
        EXPECT_EQ(installed(), "#!/bin/sh\necho 1.0.0\n") << c.what;
        EXPECT_EQ(bundle_listing(), kUntouchedBundle) << c.what;
    }
}

TEST_F(UpdateServiceTest, DownloadAndInstallInOneCall) {
    const std::string signature = publish("both.tar.gz", "1.0.1", "version:1.0.1");
    auto s = service(manifest_url(offering("1.0.1", "both.tar.gz", signature)));
    const PendingUpdate update = pending(*s);
    std::vector<std::string> events;
    std::optional<Result<void>> done;
    // With no time limit given, the single call reports the same events as a plain download and
    // gives one answer, after the install.
    s->download_and_install(
        update.rid, std::nullopt,
        [&](const DownloadEvent& e) { events.push_back(to_json(e)["event"]); },
        [&](Result<void> r) { done.emplace(std::move(r)); });
    ASSERT_TRUE(ui_.pump_until([&] { return done.has_value(); }));
    ASSERT_TRUE(done->ok()) << done->error();
    EXPECT_EQ(events.front(), "Started");
    EXPECT_EQ(events.back(), "Finished");
    EXPECT_EQ(installed(), "#!/bin/sh\necho 1.0.1\n");
}

TEST_F(UpdateServiceTest, HandlesMustNameWhatTheyAreUsedFor) {
    const std::string signature = publish("handles.tar.gz", "1.0.1", "version:1.0.1");
    auto s = service(manifest_url(offering("1.0.1", "handles.tar.gz", signature)));
    // Two checks of one manifest give two separate handles, although they describe the same
    // version and package.
    const PendingUpdate first = pending(*s);
    const PendingUpdate second = pending(*s);
    EXPECT_NE(first.rid, second.rid);
    const auto downloaded = download(*s, first.rid);
    ASSERT_TRUE(downloaded.result->ok());
    const Rid package = downloaded.result->value();

    // The package was fetched through the first update, so the second one may not install it, even
    // though both offer the same file.
    EXPECT_EQ(install(*s, second.rid, package).error(),
              "The package was not downloaded for this update");
    // Handles of the wrong kind are refused like unknown ones: first an update where a package is
    // expected, then a package where an update is expected.
    EXPECT_EQ(install(*s, first.rid, first.rid).error(), "Unknown resource handle");
    EXPECT_EQ(download(*s, package).result->error(), "Unknown resource handle");
    // Closing a package that was never installed succeeds, and the install after it no longer
    // finds the handle.
    EXPECT_TRUE(s->close(package).ok());
    EXPECT_EQ(install(*s, first.rid, package).error(), "Unknown resource handle");
    // None of the refused installs may have changed the program.
    EXPECT_EQ(installed(), "#!/bin/sh\necho 1.0.0\n");
}

TEST_F(UpdateServiceTest, InstallFailsClearlyOutsideABundle) {
    const std::string signature = publish("loose.tar.gz", "1.0.1", "version:1.0.1");
    // The program lies directly in the test's folder with no "bin" above it, so no bundle can be
    // worked out from its path.
    const fs::path loose = bundle_dir_ / "tarnwick-hq";
    testing::write_text(loose, "x");
    // Must come before service(), which copies program_ into the settings.
    program_ = loose;
    auto s = service(manifest_url(offering("1.0.1", "loose.tar.gz", signature)));
    const PendingUpdate update = pending(*s);
    // The download succeeds even here, since it keeps the package in memory; the location matters
    // only to the install.
    const auto downloaded = download(*s, update.rid);
    ASSERT_TRUE(downloaded.result->ok());
    EXPECT_EQ(install(*s, update.rid, downloaded.result->value()).error(),
              "The running program " + loose.string() +
                  " is not inside an installed bundle (<bundle>/bin/tarnwick-hq)");
}

TEST_F(UpdateServiceTest, ClosingTheServiceCancelsTransfersInFlight) {
    const std::string signature = publish("inflight.tar.gz", "1.0.1", "version:1.0.1");
    // The server sends half of the package, then holds the connection open for 30 s.
    auto s = service(manifest_url(offering("1.0.1", "inflight.tar.gz", signature, "/stalled/")));
    const PendingUpdate update = pending(*s);
    std::vector<json> events;
    std::optional<Result<Rid>> answer;
    s->download(
        update.rid, std::nullopt,
        [&](const DownloadEvent& event) { events.push_back(to_json(event)); },
        [&](Result<Rid> r) { answer.emplace(std::move(r)); });
    // Two events mean that the transfer has started and that some bytes have arrived, so the
    // service is closed in the middle of the transfer and not before it.
    ASSERT_TRUE(ui_.pump_until([&] { return events.size() >= 2; }));
    ASSERT_EQ(events[0]["event"], "Started");
    ASSERT_EQ(events[1]["event"], "Progress");
    ASSERT_FALSE(answer.has_value());

    // The server would hold the connection for 30 s, yet the answer below must arrive within 2 s,
    // so closing the service has to cancel the transfer and not wait for it.
    s.reset();
    // The answer was posted to the UI queue; running it after the service is gone is safe.
    ASSERT_TRUE(ui_.pump_until([&] { return answer.has_value(); }, milliseconds(2000)));
    // Cancelling still produces exactly one kind of outcome for the caller: a failed answer with
    // its own text. A reply that never came would leave the caller waiting.
    ASSERT_FALSE(answer->ok());
    EXPECT_EQ(answer->error(), "Downloading the update failed: The request was cancelled");
    EXPECT_EQ(installed(), "#!/bin/sh\necho 1.0.0\n");
}

// An update stopped at a step before the swap: the connection cut half way or the server stalling
// while the manifest or the package arrives, the disk full, the new program failing its start-up
// check. The manifest and the package are held in memory until the install unpacks the package
// into staging beside the bundle, so a full disk shows there: the check and the download go
// through, the install fails. Every row: the installed program still starts and reports its one
// version, nothing is left beside it, and the next update installs.
TEST_F(UpdateServiceTest, AnUpdateStoppedAtAnyStepLeavesTheInstalledVersionWorking) {
    const std::string good = publish("table.tar.gz", "1.0.1", "version:1.0.1");
    const json manifest = offering("1.0.1", "table.tar.gz", good);
    // A fixed name, so that the "/truncated/" and "/stalled/" routes can serve this manifest in
    // part.
    testing::write_text(www() / "table.json", manifest.dump());
    // A release whose program cannot load on this machine.
    const auto broken = testing::bundle_entries(
        "tarnwick-hq", "1.0.1",
        "#!/bin/sh\necho 'tarnwick-hq: error while loading shared libraries: "
        "libwebkit2gtk-4.1.so.0: cannot open shared object file' >&2\nexit 127\n");
    // The script writes the loader's message to standard error and ends with status 127. Both must
    // turn up in the failure text, which shows that the program was really started before the
    // swap.
    const auto bytes = testing::make_tar_gz(broken);
    testing::write_text(www() / "broken.tar.gz", std::string(bytes.begin(), bytes.end()));
    // Properly signed for the right version and platform, so the package passes every earlier
    // check and fails only when its program is tried.
    const std::string broken_signature = key_->sign(
        www() / "broken.tar.gz", "timestamp:1\tversion:1.0.1\tplatform:linux-x86_64-app");

    // One fault: the endpoint that causes it, the start of the expected error, and the limits for
    // the two transfers. Rows that give no limits keep generous ones.
    struct Row {
        const char* step;
        const char* fault;
        std::string endpoint;
        std::string failure;  // the start of the failed operation's text
        milliseconds check_limit{15000};
        milliseconds download_limit{180000};
        bool disk_full = false;
    };
    // Well past a local answer; the rows that wait for a stalled server wait this long.
    const milliseconds stall{400};
    // The rest of the message depends on how the connection broke, so only this beginning is
    // compared.
    const std::string cut = "The connection to the update server failed: ";
    // Only the step under test gets the short limit. In the stalled download row the check keeps
    // 15000 ms and the download gets 400 ms, so the check passes and the error names the download
    // and its 400 ms.
    const std::vector<Row> rows = {
        {"manifest read", "connection cut half way", server_->url("/truncated/table.json"),
         "Checking for updates failed: " + cut},
        {"manifest read", "server stalls half way", server_->url("/stalled/table.json"),
         "Checking for updates failed: The request timed out after 400 ms", stall},
        {"package download", "connection cut half way",
         manifest_url(offering("1.0.1", "table.tar.gz", good, "/truncated/")),
         "Downloading the update failed: " + cut},
        {"package download", "server stalls half way",
         manifest_url(offering("1.0.1", "table.tar.gz", good, "/stalled/")),
         "Downloading the update failed: The request timed out after 400 ms", milliseconds(15000),
         stall},
        {"manifest read, package download (in memory); unpack into staging", "disk full",
         manifest_url(manifest), "Could not unpack the update: ", milliseconds(15000),
         milliseconds(180000), true},
        {"restart", "the new program fails its start-up check",
         manifest_url(offering("1.0.1", "broken.tar.gz", broken_signature)),
         "The new version failed its start-up check, so it was not installed and the installed "
         "version was kept: tarnwick-hq --version ended with status 127: tarnwick-hq: error while "
         "loading shared libraries"},
    };
    const fs::path apps = bundle_dir_ / "apps";
    for (const Row& row : rows) {
        const std::string name = std::string(row.step) + ": " + row.fault;
        // Removes what the previous row installed, so that row's 1.0.1 files cannot be mistaken
        // for leftovers of this one.
        fs::remove_all(apps);
        std::optional<testing::SmallDisk> disk;
        // The small disk takes the place of the "apps" folder, so staging beside the bundle runs
        // out of space while the server's folder is not affected.
        if (row.disk_full) {
            disk.emplace(apps);
            // Where no small disk can be mounted, the row is reported as skipped with the reason
            // and the remaining rows still run.
            if (!disk->mounted()) {
                disk.reset();
                std::cout << "[ SKIPPED  ] " << name << ": " << disk->why_not() << "\n";
                continue;
            }
        }
        // Comes after the mount, so that the 1.0.0 bundle is written onto the small disk and not
        // into the folder beneath it.
        SetUp();
        if (disk) {
            // Room for the installed bundle and hardly more: the unpacked release does not fit.
            ASSERT_TRUE(disk->leave_room(4096)) << name;
        }
        auto s = service(row.endpoint);
        // Runs check, download and install in turn and returns the first error. If all three
        // succeed it returns "installed", which no row expects, so a fault that failed to show is
        // reported as a failure.
        const std::string failure = [&]() -> std::string {
            const auto checked = check(*s, row.check_limit);
            if (!checked.result->ok()) return checked.result->error();
            const Rid update = checked.result->value()->rid;
            const auto downloaded = download(*s, update, row.download_limit);
            if (!downloaded.result->ok()) return downloaded.result->error();
            const auto installed_result = install(*s, update, downloaded.result->value());
            return installed_result.ok() ? "installed" : installed_result.error();
        }();
        EXPECT_TRUE(failure.starts_with(row.failure)) << name << ": " << failure;
        if (row.disk_full) {
            // The cause given by the system must be part of the text, so the user learns that the
            // disk is full and not just that unpacking failed.
            EXPECT_NE(failure.find("No space left on device"), std::string::npos) << failure;
        }
        // Runs the program instead of reading its file, which also shows that it kept its execute
        // permission.
        EXPECT_EQ(testing::run_command({program_.string(), "--version"}).output, "1.0.0\n") << name;
        EXPECT_EQ(bundle_listing(), kUntouchedBundle) << name;

        // Without the space given back, the next update would fail for the same reason as this
        // one.
        if (disk) {
            ASSERT_TRUE(disk->make_room()) << name;
        }
        // A new service with the good manifest works on the same bundle folder, so anything the
        // stopped update left behind that blocks an install would show here.
        auto next = service(manifest_url(manifest));
        const PendingUpdate update = pending(*next);
        std::optional<Result<void>> done;
        next->download_and_install(update.rid, milliseconds(180000), nullptr,
                                   [&](Result<void> r) { done.emplace(std::move(r)); });
        ASSERT_TRUE(ui_.pump_until([&] { return done.has_value(); })) << name;
        EXPECT_TRUE(done->ok()) << name << ": " << done->error();
        EXPECT_EQ(testing::run_command({program_.string(), "--version"}).output, "1.0.1\n") << name;
        // A release may bring more files than SetUp creates, so kUntouchedBundle cannot be
        // compared here. The slash in the prefix matters: a sibling such as "apps/tarnwick-hq.old"
        // would fail this test, while files inside the bundle pass.
        for (const std::string& path : bundle_listing()) {
            EXPECT_TRUE(path == "apps" || path == "apps/tarnwick-hq" ||
                        path.starts_with("apps/tarnwick-hq/"))
                << name << ": " << path;
        }
    }
}

}  // namespace
}  // namespace tarnwick::update
