// Runs against a real Secret Service (see CMakeLists.txt): Keyring* inside the private desktop
// session with gnome-keyring, NoSecretService* on a bare bus where nothing provides one.
#include "platform/gtk/secret_service_vault.h"

#include <glib.h>
#include <gtest/gtest.h>
#include <signal.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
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

// What a command printed, whatever its exit status.
std::string command_output(const std::string& command) {
    std::string output;
    if (FILE* pipe = popen(command.c_str(), "r"); pipe != nullptr) {
        char buffer[512];
        for (size_t n; (n = fread(buffer, 1, sizeof buffer, pipe)) > 0;) output.append(buffer, n);
        pclose(pipe);
    }
    return output;
}

// The vault as the commands use it, with the main loop run until each call has answered.
class AnsweredVault {
  public:
    explicit AnsweredVault(const std::string& service, std::chrono::milliseconds wait = kVaultWait)
        : vault_(service, wait) {}

    VaultStatus store(const std::string& secret) {
        const auto answer = std::make_shared<Answer>();
        vault_.store(secret, [answer](VaultStatus status) { answer->take({status, {}}); });
        return wait_for(*answer).status;
    }
    VaultRead read() {
        const auto answer = std::make_shared<Answer>();
        vault_.read([answer](VaultRead read) { answer->take(std::move(read)); });
        return wait_for(*answer);
    }
    VaultStatus remove() {
        const auto answer = std::make_shared<Answer>();
        vault_.remove([answer](VaultStatus status) { answer->take({status, {}}); });
        return wait_for(*answer).status;
    }

    // The main loop's turns while the last call was waiting: none would mean it blocked.
    int idle_turns = 0;

  private:
    struct Answer {
        std::optional<VaultRead> read;
        int count = 0;
        void take(VaultRead answer) {
            ++count;
            read = std::move(answer);
        }
    };

    VaultRead wait_for(const Answer& answer) {
        idle_turns = 0;
        const guint ticker = g_timeout_add(
            50,
            [](gpointer turns) -> gboolean {
                ++*static_cast<int*>(turns);
                return G_SOURCE_CONTINUE;
            },
            &idle_turns);
        // A bound for a call that never answers, so the test fails instead of hanging.
        const gint64 give_up = g_get_monotonic_time() + 120 * G_USEC_PER_SEC;
        while (!answer.read && g_get_monotonic_time() < give_up) {
            g_main_context_iteration(nullptr, TRUE);
        }
        g_source_remove(ticker);
        EXPECT_EQ(answer.count, 1);
        return answer.read.value_or(VaultRead{VaultStatus::Unavailable, "no answer"});
    }

    SecretServiceVault vault_;
};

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
    AnsweredVault vault{kService};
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
void lock_login_keyring() {
    ASSERT_EQ(std::system("gdbus call --session --dest org.freedesktop.secrets --object-path "
                          "/org/freedesktop/secrets --method org.freedesktop.Secret.Service.Lock "
                          "\"['/org/freedesktop/secrets/collection/login']\" >/dev/null"),
              0);
}

TEST(LockedKeyring, ADeleteThatCannotDeleteFailsAndTheTokenStays) {
    AnsweredVault vault(kService);
    ASSERT_EQ(vault.store("kept"), VaultStatus::Ok);
    lock_login_keyring();
    EXPECT_EQ(vault.remove(), VaultStatus::Failed);
    EXPECT_EQ(items_named(), 1);
}

std::string prompt_window() {
    FILE* search = popen("xdotool search --onlyvisible --class gcr-prompter 2>/dev/null", "r");
    char id[64] = "";
    if (search == nullptr) return "";
    const bool found = fgets(id, sizeof id, search) != nullptr;
    pclose(search);
    return found ? std::string(id, std::strcspn(id, "\n")) : "";
}

// Runs the main loop for a while, so that whatever a call still had to do would happen now.
void run_main_loop_for(int milliseconds) {
    const gint64 until = g_get_monotonic_time() + milliseconds * 1000LL;
    while (g_get_monotonic_time() < until)
        g_main_context_iteration(nullptr, FALSE), g_usleep(10000);
}

// Run in a session of its own (see CMakeLists.txt), where the keyring's prompter can put its
// unlock dialog on the display: a real prompt that nobody answers in time.
TEST(UnansweredPrompt, EndsInAFailureAtTheWaitAndTheCallGoesNoFurther) {
    ASSERT_EQ(std::system("dbus-update-activation-environment DISPLAY XAUTHORITY 2>/dev/null"), 0);
    AnsweredVault vault(kService, std::chrono::milliseconds(3000));
    ASSERT_EQ(vault.store("kept"), VaultStatus::Ok);
    lock_login_keyring();

    EXPECT_EQ(vault.remove(), VaultStatus::Failed);
    EXPECT_GT(vault.idle_turns, 10) << "the main loop ran while the prompt was open";

    // The prompt stays for the user. Unlocked now, the delete answered as failed must not
    // happen after all.
    const std::string prompt = prompt_window();
    ASSERT_FALSE(prompt.empty()) << "the unlock prompt is on the display";
    ASSERT_EQ(std::system(("xdotool windowactivate --sync " + prompt +
                           " type --delay 20 tarnwick-test && xdotool key Return")
                              .c_str()),
              0);
    for (int i = 0; i < 100 && !prompt_window().empty(); ++i) run_main_loop_for(100);
    ASSERT_TRUE(prompt_window().empty()) << "the prompt took the password";
    run_main_loop_for(1000);
    EXPECT_EQ(items_named(), 1);
    const VaultRead read = vault.read();
    EXPECT_EQ(read.status, VaultStatus::Ok);
    EXPECT_EQ(read.secret, "kept");
}

// A store whose unlock prompt is answered only after the wait was answered as failed, and the
// page may have signed out since: the token must not be saved after all.
TEST(UnansweredPrompt, AStoreAnsweredAsFailedIsNotSavedByALateUnlock) {
    ASSERT_EQ(std::system("dbus-update-activation-environment DISPLAY XAUTHORITY 2>/dev/null"), 0);
    AnsweredVault vault(kService, std::chrono::milliseconds(3000));
    // The keyring and its login collection exist, and hold no token.
    ASSERT_EQ(vault.store("earlier"), VaultStatus::Ok);
    ASSERT_EQ(vault.remove(), VaultStatus::Ok);
    ASSERT_EQ(items_named(), 0);
    lock_login_keyring();

    EXPECT_EQ(vault.store("late"), VaultStatus::Failed);
    const std::string prompt = prompt_window();
    ASSERT_FALSE(prompt.empty()) << "the unlock prompt is on the display";
    ASSERT_EQ(std::system(("xdotool windowactivate --sync " + prompt +
                           " type --delay 20 tarnwick-test && xdotool key Return")
                              .c_str()),
              0);
    for (int i = 0; i < 100 && !prompt_window().empty(); ++i) run_main_loop_for(100);
    ASSERT_TRUE(prompt_window().empty()) << "the prompt took the password";
    run_main_loop_for(1000);
    EXPECT_EQ(items_named(), 0);
    // The next store works at once on the unlocked keyring.
    EXPECT_EQ(vault.store("next"), VaultStatus::Ok);
    EXPECT_EQ(vault.read().secret, "next");
}

// Run in a session of its own (see CMakeLists.txt): the keyring daemon is killed while it holds a
// call, then started again. The call is answered at once, not at the wait, and the same vault's
// next calls reach the new daemon.
TEST(DyingService, ACallCutOffByTheServiceIsAnsweredAndTheNextCallWorks) {
    AnsweredVault vault(kService);
    ASSERT_EQ(vault.store("before"), VaultStatus::Ok);
    const auto owner = command_output(
        "gdbus call --session --dest org.freedesktop.DBus --object-path /org/freedesktop/DBus "
        "--method org.freedesktop.DBus.GetConnectionUnixProcessID org.freedesktop.secrets");
    // "(uint32 1234,)"
    const std::size_t digits = owner.find("uint32 ");
    ASSERT_NE(digits, std::string::npos) << owner;
    static pid_t daemon = 0;
    daemon = static_cast<pid_t>(std::stol(owner.substr(digits + 7)));
    ASSERT_GT(daemon, 1) << owner;
    // Stopped, it takes the call and never answers; killed while the call waits, it is gone.
    ASSERT_EQ(::kill(daemon, SIGSTOP), 0);
    g_timeout_add(
        500,
        [](gpointer) -> gboolean {
            ::kill(daemon, SIGKILL);
            return G_SOURCE_REMOVE;
        },
        nullptr);
    const gint64 started = g_get_monotonic_time();
    const VaultRead cut = vault.read();
    // A failure, never "no token": the token is still there.
    EXPECT_TRUE(cut.status == VaultStatus::Failed || cut.status == VaultStatus::Unavailable)
        << static_cast<int>(cut.status);
    EXPECT_LT(g_get_monotonic_time() - started, 20 * G_USEC_PER_SEC);

    ASSERT_EQ(std::system("printf tarnwick-test | gnome-keyring-daemon --replace --unlock "
                          "--components=secrets >/dev/null 2>&1"),
              0);
    EXPECT_EQ(vault.read().secret, "before");
    EXPECT_EQ(vault.store("after"), VaultStatus::Ok);
    EXPECT_EQ(secret_tool("lookup " + coordinates()), "after");
}

TEST(NoSecretService, EveryCallReportsTheVaultUnavailable) {
    AnsweredVault vault(kService);
    EXPECT_EQ(vault.store("token"), VaultStatus::Unavailable);
    EXPECT_EQ(vault.read().status, VaultStatus::Unavailable);
    EXPECT_EQ(vault.remove(), VaultStatus::Unavailable);
}

}  // namespace
}  // namespace tarnwick::gtk
