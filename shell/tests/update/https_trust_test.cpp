// The extra trusted certificate is trusted for the hosts it is given for, and nowhere else.
#include <gtest/gtest.h>

#include "test_support.h"
#include "update/https_client.h"

namespace tarnwick::update {
namespace {

namespace fs = std::filesystem;

TEST(ExtraCertificate, IsTrustedForItsOwnHostsOnly) {
    testing::TempDir dir;
    fs::create_directory(dir / "www");
    testing::write_text(dir / "www" / "data.json", R"({"ok": true})");
    // A self-signed server certificate for 127.0.0.1, as the demo server has.
    const auto certificates = testing::TestCertificates::self_signed(dir.path());
    const testing::HttpsServer server(certificates, dir / "www");
    const std::string certificate = testing::read_text(certificates.server_certificate);
    HttpsGet get;
    get.url = server.url("/files/data.json");

    const auto trusted = https_get(get, TlsTrust{certificate, {"127.0.0.1"}});
    ASSERT_TRUE(trusted.ok()) << trusted.error();
    EXPECT_EQ(trusted->status, 200);

    const auto elsewhere = https_get(get, TlsTrust{certificate, {"updates.tarnwick.example"}});
    EXPECT_FALSE(elsewhere.ok());

    // A redirect could lead to a host the certificate is not trusted for: it is not followed.
    get.url = server.url("/redirect?to=" + server.url("/files/data.json"));
    const auto redirected = https_get(get, TlsTrust{certificate, {"127.0.0.1"}});
    ASSERT_TRUE(redirected.ok()) << redirected.error();
    EXPECT_EQ(redirected->status, 302);
}

}  // namespace
}  // namespace tarnwick::update
