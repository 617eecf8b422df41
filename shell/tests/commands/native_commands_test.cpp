/*
 * Drives NativeCommands against an in-memory credential vault and clipboard, and checks the
 * answers together with what the two stores hold afterwards. Token commands answer through
 * callbacks; an adapter turns each answer into a return value, which works because the plain vault
 * calls back before it returns. A second vault holds its calls until released, which makes the
 * queueing of token commands visible. Call counters on the fakes show that rejected input stops
 * before a store is touched. The last test checks the UTF-8 validator by itself with a table of
 * byte sequences.
 */
#include "commands/native_commands.h"

#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace tarnwick {
namespace {

using nlohmann::json;

// One item at most, like the real store; the switches make it unreachable or make it fail.
// Answers at once.
class MemoryVault : public CredentialVault {
  public:
    // The item changes only when status is Ok, so after a simulated failure a test can check that
    // the earlier secret is still there.
    void store(const std::string& secret, Done done) override {
        ++calls;
        if (status == VaultStatus::Ok) item = secret;
        done(status);
    }
    void read(ReadDone done) override {
        ++calls;
        // The status comes before the lookup, so a broken vault reports its own status even when
        // it is empty, not NotFound.
        if (status != VaultStatus::Ok) return done({status, {}});
        if (!item) return done({VaultStatus::NotFound, {}});
        done({VaultStatus::Ok, *item});
    }
    void remove(Done done) override {
        ++calls;
        if (status != VaultStatus::Ok) return done(status);
        // Removing from an empty vault is reported as NotFound; turning that into a success is
        // left to the command.
        if (!item) return done(VaultStatus::NotFound);
        item.reset();
        done(VaultStatus::Ok);
    }

    std::optional<std::string> item;
    VaultStatus status = VaultStatus::Ok;
    // Counts attempts, failed ones included, so an unchanged count proves that the vault was not
    // reached.
    int calls = 0;
};

// The two switches act separately: reachable changes only the answer of available(), and failing
// only the writes, so a test can have a clipboard that is available and still refuses the copy. A
// failed write leaves both formats as they were.
class MemoryClipboard final : public Clipboard {
  public:
    bool available() override {
        ++calls;
        return reachable;
    }
    bool write_text(const std::string& text) override {
        ++calls;
        if (failing) return false;
        // A plain copy replaces the whole content, so an earlier formatted version must not stay
        // on offer.
        html.reset();
        plain = text;
        return true;
    }
    bool write_html(const std::string& document, const std::string& text) override {
        ++calls;
        if (failing) return false;
        html = document;
        plain = text;
        return true;
    }

    std::optional<std::string> html;
    std::string plain = "copied earlier";
    bool reachable = true;
    bool failing = false;
    // Availability queries count too, so zero means that the clipboard was not even asked.
    int calls = 0;
};

// times counts pieces, not bytes: repeat("é", 100) is 200 bytes long.
std::string repeat(const std::string& piece, std::size_t times) {
    std::string out;
    for (std::size_t i = 0; i < times; ++i) out += piece;
    return out;
}

// A success becomes text such as "resolved with null", which matches none of the expected errors,
// so a comparison with an error fails readably instead of reading an error that is not there.
std::string failure_of(const Result<json>& result) {
    return result.ok() ? "resolved with " + result.value().dump() : result.error();
}

// Store, delete and copy succeed with a JSON null, so ok() is tested before the value is read.
bool resolved_null(const Result<json>& result) { return result.ok() && result.value().is_null(); }

// The commands with each token command's answer taken as its result; a command that does not
// answer before it returns fails the test.
class AnsweredCommands {
  public:
    explicit AnsweredCommands(NativeCommands& commands) : commands_(commands) {}

    Result<json> store_refresh_token(const std::string& value) {
        return answered([&](auto answer) { commands_.store_refresh_token(value, answer); });
    }
    Result<json> read_refresh_token() {
        return answered([&](auto answer) { commands_.read_refresh_token(answer); });
    }
    Result<json> delete_refresh_token() {
        return answered([&](auto answer) { commands_.delete_refresh_token(answer); });
    }
    // This command returns its result directly, so there is no callback to wait for.
    Result<json> copy_email_signature(const std::string& html, const std::string& plain,
                                      bool source_only) {
        return commands_.copy_email_signature(html, plain, source_only);
    }

  private:
    // The callback captures these locals by reference, so an answer arriving after the return
    // would write to dead variables. Use it only with a vault that answers at once.
    template <typename Call>
    static Result<json> answered(Call call) {
        std::optional<Result<json>> answer;
        int answers = 0;
        call([&](Result<json> result) {
            ++answers;
            answer.emplace(std::move(result));
        });
        // Fails on a missing answer as well as on a second one. With no answer, the fallback below
        // gives the caller an error to compare instead of an empty optional.
        EXPECT_EQ(answers, 1);
        return answer.value_or(fail("no answer"));
    }

    NativeCommands& commands_;
};

class Commands : public testing::Test {
  protected:
    // The order of these members matters: native is built from the vault and the clipboard, and
    // commands keeps a reference to native.
    MemoryVault vault;
    MemoryClipboard clipboard;
    NativeCommands native{vault, clipboard};
    AnsweredCommands commands{native};
};

TEST_F(Commands, TokenLengthIsCountedInUtf8Bytes) {
    struct Case {
        const char* name;
        std::string token;
        bool accepted;
    };
    // The limit is 200 bytes. The multi-byte rows tell bytes from characters: 67 three-byte
    // characters are well under 200 characters but take 201 bytes, so they are refused.
    const std::vector<Case> cases = {
        {"empty", "", false},
        {"one byte", "a", true},
        {"200 bytes", repeat("a", 200), true},
        {"201 bytes", repeat("a", 201), false},
        {"100 two-byte characters", repeat("é", 100), true},
        {"101 two-byte characters", repeat("é", 101), false},
        {"67 three-byte characters", repeat("토", 67), false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Every case starts from a known token, so a refused one can be seen to leave it alone.
        // The call count is taken after this store.
        ASSERT_TRUE(resolved_null(commands.store_refresh_token("previous")));
        const int calls_before = vault.calls;
        const auto result = commands.store_refresh_token(c.token);
        if (c.accepted) {
            EXPECT_TRUE(resolved_null(result)) << failure_of(result);
            EXPECT_EQ(commands.read_refresh_token().value(), c.token);
        } else {
            EXPECT_EQ(failure_of(result), "Invalid token");
            // Refused before the vault is reached: the previous token is neither replaced nor
            // removed.
            EXPECT_EQ(vault.calls, calls_before);
            EXPECT_EQ(commands.read_refresh_token().value(), "previous");
        }
    }
}

TEST_F(Commands, TokenIsKeptExactlyAsReceivedAndTheLastStoreWins) {
    ASSERT_TRUE(resolved_null(commands.store_refresh_token("first")));
    // Leading space, inner tab and trailing newline would each be lost or changed by trimming or
    // normalising. Both the answer and the vault's own item are compared.
    const std::string untrimmed = " second\ttoken\n";
    ASSERT_TRUE(resolved_null(commands.store_refresh_token(untrimmed)));
    EXPECT_EQ(commands.read_refresh_token().value(), json(untrimmed));
    EXPECT_EQ(vault.item, untrimmed);
}

TEST_F(Commands, ReadWithoutATokenAndDeletingAreIdempotent) {
    EXPECT_EQ(failure_of(commands.read_refresh_token()), "No stored credential");
    // The vault answers NotFound here, yet the command succeeds, because the token is already
    // absent.
    EXPECT_TRUE(resolved_null(commands.delete_refresh_token()));

    ASSERT_TRUE(resolved_null(commands.store_refresh_token("token")));
    EXPECT_TRUE(resolved_null(commands.delete_refresh_token()));
    EXPECT_FALSE(vault.item.has_value());
    EXPECT_EQ(failure_of(commands.read_refresh_token()), "No stored credential");
    EXPECT_TRUE(resolved_null(commands.delete_refresh_token()));
}

TEST_F(Commands, SecretsWrittenByOtherProgramsThatAreNotTokensReadAsNoCredential) {
    // Placed straight into the vault, past the store command: an empty string, a byte that never
    // occurs in UTF-8, a lead byte without its continuation, and an encoded surrogate. By default
    // nlohmann's dump throws on invalid UTF-8, so such a value could not be serialised as an
    // answer.
    for (const std::string& secret : {std::string(""), std::string("abc\xff"),
                                      std::string("\xc3\x28"), std::string("\xed\xa0\x80")}) {
        vault.item = secret;
        EXPECT_EQ(failure_of(commands.read_refresh_token()), "No stored credential");
    }
}

TEST_F(Commands, UnreachableVaultFailsEveryTokenCommand) {
    vault.item = "kept";
    vault.status = VaultStatus::Unavailable;
    EXPECT_EQ(failure_of(commands.store_refresh_token("new")), "OS credential vault unavailable");
    EXPECT_EQ(failure_of(commands.read_refresh_token()), "OS credential vault unavailable");
    EXPECT_EQ(failure_of(commands.delete_refresh_token()), "OS credential vault unavailable");
    // The token is checked first.
    EXPECT_EQ(failure_of(commands.store_refresh_token("")), "Invalid token");
    EXPECT_EQ(vault.item, "kept");
}

TEST_F(Commands, VaultFailuresMapToTheirTexts) {
    vault.item = "kept";
    vault.status = VaultStatus::Failed;
    EXPECT_EQ(failure_of(commands.store_refresh_token("new")), "Cannot store credential");
    // A failed read gives the same text as an absent token, whereas an unavailable vault has a
    // text of its own.
    EXPECT_EQ(failure_of(commands.read_refresh_token()), "No stored credential");
    EXPECT_EQ(failure_of(commands.delete_refresh_token()), "Cannot remove credential");
    EXPECT_EQ(vault.item, "kept");
}

// A vault waiting on an unlock prompt answers later; the commands behind it wait their turn, so
// a sign-out's delete can never overtake the store before it, and each answers exactly once.
class PromptingVault final : public MemoryVault {
  public:
    void store(const std::string& secret, Done done) override {
        // The secret and the callback are copied because the call runs after this function has
        // returned. The qualified name reaches the base class; a plain store would come back here
        // and be held again.
        held.emplace_back([this, secret, done] { MemoryVault::store(secret, done); });
    }
    void read(ReadDone done) override {
        held.emplace_back([this, done] { MemoryVault::read(done); });
    }
    void remove(Done done) override {
        held.emplace_back([this, done] { MemoryVault::remove(done); });
    }
    // Lets the oldest held call reach the store.
    void unlock_one() {
        // Moved out and erased before it runs: its answer can make the commands send the next
        // call, which appends to held and may reallocate the vector.
        auto call = std::move(held.front());
        held.erase(held.begin());
        call();
    }
    std::vector<std::function<void()>> held;
};

TEST(CommandsWithAPromptingVault, RunOneAtATimeInTheOrderAsked) {
    PromptingVault vault;
    MemoryClipboard clipboard;
    NativeCommands commands(vault, clipboard);
    std::vector<std::string> answers;
    // Logs answers in order of arrival, as "store: null" for a success or the name followed by the
    // error text.
    const auto record = [&answers](const char* name) {
        return [&answers, name](const Result<json>& result) {
            answers.push_back(std::string(name) + ": " +
                              (result ? result->dump() : result.error()));
        };
    };
    // All three are asked before any has been answered, so their order rests on the queue in the
    // commands.
    commands.store_refresh_token("token", record("store"));
    commands.delete_refresh_token(record("delete"));
    commands.read_refresh_token(record("read"));
    // Only the first call has reached the vault; the clipboard does not wait for it.
    EXPECT_EQ(vault.held.size(), 1U);
    EXPECT_TRUE(commands.copy_email_signature("<b>x</b>", "x", true).ok());
    EXPECT_TRUE(answers.empty());

    // Answering the store lets the delete through to the vault, so held goes from one call to none
    // and back to one.
    vault.unlock_one();
    EXPECT_EQ(answers, (std::vector<std::string>{"store: null"}));
    ASSERT_EQ(vault.held.size(), 1U);
    // The delete's answer is what brings the read into held, so the second release has a call to
    // take. The read finds nothing because the delete ran before it.
    vault.unlock_one();
    vault.unlock_one();
    EXPECT_EQ(answers, (std::vector<std::string>{"store: null", "delete: null",
                                                 "read: No stored credential"}));
    EXPECT_TRUE(vault.held.empty());
}

TEST_F(Commands, SignatureLimitsHoldInBothModesBeforeTheClipboardIsTouched) {
    // Two-byte characters, so that counting characters instead of bytes would let the oversized
    // cases through.
    const std::string html_at_limit = repeat("é", 131072 / 2);
    const std::string plain_at_limit = repeat("é", 32768 / 2);
    for (const bool source_only : {false, true}) {
        SCOPED_TRACE(source_only ? "source copy" : "formatted copy");
        clipboard.calls = 0;
        EXPECT_TRUE(resolved_null(
            commands.copy_email_signature(html_at_limit, plain_at_limit, source_only)));
        // Shows that an accepted copy does register, without which the zero count below would
        // prove nothing.
        EXPECT_GT(clipboard.calls, 0);

        // Undoes the accepted copy, so that any trace left by a refused one would show.
        clipboard.html.reset();
        clipboard.plain = "copied earlier";
        clipboard.calls = 0;
        // Each pair is a single byte over in one part, 131073 or 32769 bytes, with the other part
        // exactly at its limit, so both limits are tested separately.
        for (const auto& [html, plain] : {std::pair{html_at_limit + "a", plain_at_limit},
                                          std::pair{html_at_limit, plain_at_limit + "a"}}) {
            EXPECT_EQ(failure_of(commands.copy_email_signature(html, plain, source_only)),
                      "Signature too large");
        }
        // Even with the clipboard unreachable the size error is the one reported, which fixes the
        // order of the two checks.
        clipboard.reachable = false;
        EXPECT_EQ(failure_of(commands.copy_email_signature(html_at_limit + "a", "", source_only)),
                  "Signature too large");
        clipboard.reachable = true;
        EXPECT_EQ(clipboard.calls, 0);
        EXPECT_EQ(clipboard.plain, "copied earlier");
        EXPECT_FALSE(clipboard.html.has_value());
    }
}

TEST_F(Commands, FormattedCopyOffersTheWrappedDocumentAndThePlainText) {
    const std::string html = "<p style=\"color:#123\">김하늘 &amp; <b>Tarnwick</b></p>";
    ASSERT_TRUE(resolved_null(commands.copy_email_signature(html, "김하늘 & Tarnwick", false)));
    // The markup goes into the body unchanged, with its &amp; still escaped, while the plain text
    // is the caller's own string and is not derived from the markup.
    EXPECT_EQ(clipboard.html,
              "<html><head><meta http-equiv=\"content-type\" content=\"text/html; "
              "charset=utf-8\"></head><body>" +
                  html + "</body></html>");
    EXPECT_EQ(clipboard.plain, "김하늘 & Tarnwick");
}

TEST_F(Commands, SourceCopyOffersTheMarkupAsPlainTextOnly) {
    const std::string html = "<table><tr><td>김하늘</td></tr></table>";
    // Stands for an earlier formatted copy that the source copy has to clear. The plain argument
    // plays no part in this mode.
    clipboard.html = "stale";
    ASSERT_TRUE(resolved_null(commands.copy_email_signature(html, "ignored", true)));
    EXPECT_FALSE(clipboard.html.has_value());
    EXPECT_EQ(clipboard.plain, html);
}

TEST_F(Commands, ClipboardFailuresMapToTheirTexts) {
    clipboard.reachable = false;
    EXPECT_EQ(failure_of(commands.copy_email_signature("<b>x</b>", "x", false)),
              "Clipboard unavailable");
    EXPECT_EQ(failure_of(commands.copy_email_signature("<b>x</b>", "x", true)),
              "Clipboard unavailable");
    clipboard.reachable = true;
    // The clipboard now answers as available but refuses the write, and here the error text
    // depends on the mode.
    clipboard.failing = true;
    EXPECT_EQ(failure_of(commands.copy_email_signature("<b>x</b>", "x", false)),
              "Cannot copy formatted signature");
    EXPECT_EQ(failure_of(commands.copy_email_signature("<b>x</b>", "x", true)),
              "Cannot copy HTML source");
}

TEST(Utf8, AcceptsTextAndRejectsMalformedSequences) {
    // The string with a NUL needs its explicit length of 10, or it would end after "nul". The \xf4
    // rows sit on both sides of the last code point, and the overlong rows spell 0x2f in two and
    // three bytes where one is enough.
    const std::vector<std::pair<std::string, bool>> cases = {
        {"plain ascii", true},
        {"한국어 é 😀", true},
        {std::string("nul\0inside", 10), true},
        {"\xf4\x8f\xbf\xbf", true},   // U+10FFFF
        {"\xf4\x90\x80\x80", false},  // past U+10FFFF
        {"\xc0\xaf", false},          // overlong "/"
        {"\xe0\x80\xaf", false},      // overlong "/"
        {"\xed\xa0\x80", false},      // a UTF-16 surrogate
        {"\xe2\x82", false},          // cut short
        {"\x80", false},              // stray continuation byte
        {"\xff", false},
    };
    for (const auto& [text, valid] : cases) {
        // PrintToString escapes unprintable bytes, which keeps the failure message readable for
        // malformed input.
        EXPECT_EQ(is_valid_utf8(text), valid) << testing::PrintToString(text);
    }
}

}  // namespace
}  // namespace tarnwick
