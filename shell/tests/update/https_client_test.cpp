/*
 * Sends real requests through https_get to a local HTTPS server and checks the status, the body or
 * the exact error text. The suite shares one temporary folder, one test CA and one server; a test
 * that needs another certificate starts its own server beside them. The cases cover certificate
 * and host name checks, redirects, the time limit, cancelling from another thread, and the
 * on_start and on_chunk callbacks.
 */
#include "update/https_client.h"

#include <gtest/gtest.h>

#include <future>
#include <utility>

#include "test_support.h"

namespace tarnwick::update {
namespace {

namespace fs = std::filesystem;

class HttpsClient : public ::testing::Test {
  protected:
    // Order matters: the certificates and the www folder live inside the temporary folder, and the
    // server needs both before it starts.
    static void SetUpTestSuite() {
        dir_ = new testing::TempDir();
        fs::create_directory(dir_->path() / "www");
        // This text is 12 bytes long, the length that the on_start test expects; change both
        // together.
        testing::write_text(dir_->path() / "www" / "data.json", R"({"ok": true})");
        certificates_ = new testing::TestCertificates(dir_->path());
        server_ = new testing::HttpsServer(*certificates_, dir_->path() / "www");
    }
    // Reverse order of creation, so that the server is gone before the folder it serves from.
    static void TearDownTestSuite() {
        delete server_;
        delete certificates_;
        delete dir_;
    }
    static HttpsGet get_of(std::string url) {
        HttpsGet get;
        get.url = std::move(url);
        return get;
    }
    // The first member is the PEM text, not a path. The host list stays empty, so the certificate
    // is not tied to named hosts and redirects are followed, which the redirect test needs.
    static TlsTrust trust() { return {testing::read_text(certificates_->ca_certificate), {}}; }

    static inline testing::TempDir* dir_ = nullptr;
    static inline testing::TestCertificates* certificates_ = nullptr;
    static inline testing::HttpsServer* server_ = nullptr;
};

TEST_F(HttpsClient, FetchesWithTheTrustedCertificateAndSendsHeaders) {
    HttpsGet get;
    get.url = server_->url("/json/data.json");
    get.headers = {"Accept: application/json"};
    const auto answer = https_get(get, trust());
    ASSERT_TRUE(answer.ok()) << answer.error();
    EXPECT_EQ(answer->status, 200);
    EXPECT_EQ(std::string(answer->body.begin(), answer->body.end()), R"({"ok": true})");

    get.headers.clear();  // the fixture answers 406 without the Accept header
    // An HTTP error status is still an answer: ok() is true and the code is in status. error() is
    // for requests that failed or were refused.
    EXPECT_EQ(https_get(get, trust())->status, 406);
}

TEST_F(HttpsClient, AlwaysVerifiesCertificateAndHostName) {
    HttpsGet get;
    get.url = server_->url("/files/data.json");
    // The system's authorities alone do not know the test CA.
    const auto untrusted = https_get(get, TlsTrust{});
    ASSERT_FALSE(untrusted.ok());
    // rfind with position 0 can match only at the start, so this tests the prefix and leaves the
    // detail after it open.
    EXPECT_EQ(untrusted.error().rfind("The update server's certificate was not accepted: ", 0), 0u)
        << untrusted.error();

    // The certificate names 127.0.0.1 only; "localhost" reaches the same server by another name.
    get.url = "https://localhost:" + std::to_string(server_->port()) + "/files/data.json";
    // The CA is trusted this time, so the host name is the only thing left to refuse.
    const auto wrong_name = https_get(get, trust());
    ASSERT_FALSE(wrong_name.ok());
    EXPECT_EQ(wrong_name.error().rfind("The update server's certificate was not accepted: ", 0), 0u)
        << wrong_name.error();
    EXPECT_NE(wrong_name.error().find("localhost"), std::string::npos) << wrong_name.error();

    // A path is not the certificate: nothing is read from disk for it.
    const auto path = https_get(get_of(server_->url("/files/data.json")),
                                TlsTrust{certificates_->ca_certificate.string(), {}});
    // The path names an existing certificate file, so the refusal is about the form of the value
    // and not about a missing file.
    ASSERT_FALSE(path.ok());
    EXPECT_EQ(path.error(), "The trusted certificate is not a PEM certificate");
}

TEST_F(HttpsClient, TrustsASelfSignedServerCertificateGivenAsTheExtraCertificate) {
    // The demo server's certificate is its own issuer, not an authority.
    const fs::path folder = dir_->path() / "self-signed";
    // A folder of its own keeps these files apart from the suite's CA files.
    fs::create_directory(folder);
    const auto certificates = testing::TestCertificates::self_signed(folder);
    const testing::HttpsServer server(certificates, dir_->path() / "www");
    const auto answer =
        https_get(get_of(server.url("/files/data.json")),
                  TlsTrust{testing::read_text(certificates.server_certificate), {}});
    ASSERT_TRUE(answer.ok()) << answer.error();
    EXPECT_EQ(answer->status, 200);
    // That certificate is no authority for the test CA's server.
    EXPECT_FALSE(https_get(get_of(server_->url("/files/data.json")),
                           TlsTrust{testing::read_text(certificates.server_certificate), {}})
                     .ok());
}

TEST_F(HttpsClient, RefusesPlainHttpAndRedirectsToIt) {
    const auto nobody = https_get(get_of("https://127.0.0.1:1/x"), trust());
    ASSERT_FALSE(nobody.ok());
    EXPECT_EQ(nobody.error().rfind("Could not reach the update server: ", 0), 0u) << nobody.error();

    // Same address and port as above but a different error, which shows that the scheme is refused
    // before a connection is tried.
    const auto plain = https_get(get_of("http://127.0.0.1:1/x"), trust());
    ASSERT_FALSE(plain.ok());
    EXPECT_EQ(plain.error(), "Refusing a non-HTTPS address: http://127.0.0.1:1/x");

    HttpsGet redirected;
    // The first address is HTTPS and passes the scheme check, so the redirect's target has to be
    // checked as well.
    redirected.url = server_->url(
        "/redirect?to=http://127.0.0.1:" + std::to_string(server_->port()) + "/files/data.json");
    const auto refused = https_get(redirected, trust());
    ASSERT_FALSE(refused.ok());
    EXPECT_EQ(refused.error().rfind("The update server redirected to a non-HTTPS address", 0), 0u)
        << refused.error();

    HttpsGet followed;
    // The counterpart: a redirect to an HTTPS address is followed, so the refusal above is due to
    // the scheme and not to redirecting.
    followed.url = server_->url("/redirect?to=" + server_->url("/files/data.json"));
    const auto answer = https_get(followed, trust());
    ASSERT_TRUE(answer.ok()) << answer.error();
    EXPECT_EQ(answer->status, 200);
}

TEST_F(HttpsClient, EndsAtTheTimeLimit) {
    HttpsGet get;
    get.url = server_->url("/slow");
    // The limit is repeated in the error text below, so the two numbers must change together.
    get.time_limit = std::chrono::milliseconds(300);
    const auto slow = https_get(get, trust());
    ASSERT_FALSE(slow.ok());
    EXPECT_EQ(slow.error(), "The request timed out after 300 ms");
}

TEST_F(HttpsClient, CancellingEndsATransferBeforeItStartsOrWhileItWaits) {
    // Atomic because this thread writes it while the transfer's thread reads it. The request holds
    // only a pointer, so the flag must outlive the transfer.
    std::atomic<bool> cancelled{true};
    HttpsGet early = get_of(server_->url("/files/data.json"));
    early.cancelled = &cancelled;
    const auto refused = https_get(early, trust());
    ASSERT_FALSE(refused.ok());
    EXPECT_EQ(refused.error(), "The request was cancelled");

    // The server sends half of the body and then holds the connection open for 30 s; the flag
    // is raised from another thread once the first bytes have arrived.
    cancelled = false;
    std::promise<void> first_chunk;
    HttpsGet stalled = get_of(server_->url("/stalled/data.json"));
    stalled.cancelled = &cancelled;
    // on_chunk can run more than once, but a second set_value on the promise would throw. exchange
    // returns the old value of told, so only the first call signals.
    stalled.on_chunk = [&, told = false](std::span<const std::uint8_t>) mutable {
        if (!std::exchange(told, true)) first_chunk.set_value();
    };
    // launch::async forces a real thread; a deferred call would not start before get(). The
    // future's destructor waits for the transfer, and transfer is declared after the objects it
    // uses, so they are still alive if an assertion returns early.
    auto transfer = std::async(std::launch::async, [&] { return https_get(stalled, trust()); });
    ASSERT_EQ(first_chunk.get_future().wait_for(std::chrono::seconds(60)),
              std::future_status::ready);
    cancelled = true;
    // The 20 s are shorter than the server's 30 s hold, so a transfer that ended only because the
    // server let go would fail here.
    ASSERT_EQ(transfer.wait_for(std::chrono::seconds(20)), std::future_status::ready)
        << "the transfer went on after it was cancelled";
    const auto stopped = transfer.get();
    ASSERT_FALSE(stopped.ok());
    EXPECT_EQ(stopped.error(), "The request was cancelled");
}

TEST_F(HttpsClient, ReportsStartOnlyForSuccessAndStreamsChunks) {
    // The same file by two routes: the first answer states its length, the chunked one does not.
    for (const char* route : {"/files/data.json", "/chunked/data.json"}) {
        // Collects the calls instead of setting a flag, so that a repeated on_start would show in
        // the size.
        std::vector<std::optional<std::uint64_t>> starts;
        std::string body;
        HttpsGet get;
        get.url = server_->url(route);
        get.on_start = [&](std::optional<std::uint64_t> length) { starts.push_back(length); };
        get.on_chunk = [&](std::span<const std::uint8_t> chunk) {
            body.append(chunk.begin(), chunk.end());
        };
        const auto answer = https_get(get, trust());
        ASSERT_TRUE(answer.ok()) << answer.error();
        ASSERT_EQ(starts.size(), 1u) << route;
        EXPECT_EQ(starts[0], std::string(route).starts_with("/files")
                                 ? std::optional<std::uint64_t>(12)
                                 : std::nullopt)
            << route;
        EXPECT_EQ(body, R"({"ok": true})");
        // With on_chunk set, the bytes go to the callback and are not kept in the answer too.
        EXPECT_TRUE(answer->body.empty());
    }

    bool started = false;
    HttpsGet missing;
    missing.url = server_->url("/files/absent");
    missing.on_start = [&](auto) { started = true; };
    const auto answer = https_get(missing, trust());
    ASSERT_TRUE(answer.ok());
    EXPECT_EQ(answer->status, 404);
    // on_start stays silent for a 404, so a caller can prepare its output there without first
    // checking the status.
    EXPECT_FALSE(started);
}

}  // namespace
}  // namespace tarnwick::update
