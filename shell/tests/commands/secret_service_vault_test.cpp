// Runs against a real Secret Service (see CMakeLists.txt): Keyring* inside the private desktop
// session with gnome-keyring, NoSecretService* on a bare bus where nothing provides one.
#include "platform/gtk/secret_service_vault.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>

namespace tarnwick::gtk {
namespace {

// Not the program's identifier: run by hand on a developer's desktop, the test must not touch
// the real sign-in.
constexpr const char* kService = "com.tarnwick.hq.vault-test";

std::optional<std::string> secret_tool(const std::string& arguments,
                                       const std::optional<std::string>& input = std::nullopt) {
    const std::string command = "secret-tool " + arguments + " 2>/dev/null";
    FILE* pipe = popen(command.c_str(), input ? "w" : "r");
    if (pipe == nullptr) return std::nullopt;
    std::string output;
    if (input) {
        fwrite(input->data(), 1, input->size(), pipe);
    } else {
        char buffer[512];
        for (size_t n; (n = fread(buffer, 1, sizeof buffer, pipe)) > 0;) output.append(buffer, n);
    }
    if (pclose(pipe) != 0) return std::nullopt;
    return output;
}

std::string coordinates(const std::string& service = kService) {
    return "service " + service + " account refresh-token";
}

int items_named(const std::string& service = kService) {
    const auto listing = secret_tool("search --all " + coordinates(service));
    int count = 0;
    for (std::size_t at = 0; listing && (at = listing->find("\n[/", at)) != std::string::npos;) {
        ++count;
        ++at;
    }
    if (listing && listing->starts_with("[/")) ++count;
    return count;
}

class Keyring : public testing::Test {
  protected:
    void SetUp() override {
        const VaultStatus cleared = vault.remove();
        ASSERT_TRUE(cleared == VaultStatus::Ok || cleared == VaultStatus::NotFound);
    }
    SecretServiceVault vault{kService};
};

TEST_F(Keyring, StoringReplacesTheOneItemThatOtherToolsSee) {
    ASSERT_EQ(vault.store("first"), VaultStatus::Ok);
    ASSERT_EQ(vault.store("second"), VaultStatus::Ok);
    EXPECT_EQ(items_named(), 1);
    EXPECT_EQ(secret_tool("lookup " + coordinates()), "second");
    const VaultRead read = vault.read();
    EXPECT_EQ(read.status, VaultStatus::Ok);
    EXPECT_EQ(read.secret, "second");
}

TEST_F(Keyring, AnItemWrittenByAnotherToolIsReadReplacedAndRemoved) {
    ASSERT_TRUE(secret_tool("store --label=elsewhere " + coordinates(), "from-the-tool"));
    EXPECT_EQ(vault.read().secret, "from-the-tool");

    ASSERT_EQ(vault.store("ours"), VaultStatus::Ok);
    EXPECT_EQ(items_named(), 1);
    EXPECT_EQ(vault.read().secret, "ours");

    EXPECT_EQ(vault.remove(), VaultStatus::Ok);
    EXPECT_FALSE(secret_tool("lookup " + coordinates()).has_value());
    EXPECT_EQ(vault.read().status, VaultStatus::NotFound);
    EXPECT_EQ(vault.remove(), VaultStatus::NotFound);
}

TEST_F(Keyring, SecretsComeBackByteForByte) {
    for (const std::string& secret :
         {std::string(66, 'x') + "가나다라마바사아자차카타파하" + std::string(92, 'y'),
          std::string("nul\0and\xff", 8)}) {
        ASSERT_EQ(vault.store(secret), VaultStatus::Ok);
        EXPECT_EQ(vault.read().secret, secret);
    }
}

TEST_F(Keyring, ItemsOfAnotherApplicationAreLeftAlone) {
    const std::string other = "com.example.other";
    ASSERT_TRUE(secret_tool("store --label=other " + coordinates(other), "theirs"));
    EXPECT_EQ(vault.read().status, VaultStatus::NotFound);
    EXPECT_EQ(vault.remove(), VaultStatus::NotFound);
    ASSERT_EQ(vault.store("ours"), VaultStatus::Ok);
    EXPECT_EQ(secret_tool("lookup " + coordinates(other)), "theirs");
    EXPECT_TRUE(secret_tool("clear " + coordinates(other)));
}

// Run in a session of its own (see CMakeLists.txt): a locked keyring cannot be unlocked again
// without a password prompt.
TEST(LockedKeyring, ADeleteThatCannotDeleteFailsAndTheTokenStays) {
    SecretServiceVault vault(kService);
    ASSERT_EQ(vault.store("kept"), VaultStatus::Ok);
    ASSERT_EQ(std::system("gdbus call --session --dest org.freedesktop.secrets --object-path "
                          "/org/freedesktop/secrets --method org.freedesktop.Secret.Service.Lock "
                          "\"['/org/freedesktop/secrets/collection/login']\" >/dev/null"),
              0);
    EXPECT_EQ(vault.remove(), VaultStatus::Failed);
    EXPECT_EQ(items_named(), 1);
}

TEST(NoSecretService, EveryCallReportsTheVaultUnavailable) {
    SecretServiceVault vault(kService);
    EXPECT_EQ(vault.store("token"), VaultStatus::Unavailable);
    EXPECT_EQ(vault.read().status, VaultStatus::Unavailable);
    EXPECT_EQ(vault.remove(), VaultStatus::Unavailable);
}

}  // namespace
}  // namespace tarnwick::gtk
