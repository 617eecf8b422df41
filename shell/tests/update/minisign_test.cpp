/*
 * Checks the minisign verification against signatures made by the real minisign tool. The fixture
 * creates two key pairs, signs content with either, and can ask the tool for its own verdict on
 * the same input. The main table alters one part of a signed package at a time and expects
 * verify_minisign and the tool to agree. The tests without the fixture cover malformed keys and
 * signatures, and the comparison of the version in the trusted comment with the announced one.
 */
#include "update/minisign.h"

#include <gtest/gtest.h>
#include <sodium.h>

#include <functional>

#include "test_support.h"

namespace tarnwick::update {
namespace {

using testing::MinisignKey;
using testing::TempDir;

std::string decode64(const std::string& text) {
    // Base64 turns 4 characters into at most 3 bytes, so a buffer as long as the text is enough;
    // it is cut to the real length afterwards.
    std::string out(text.size(), '\0');
    std::size_t length = 0;
    sodium_base642bin(reinterpret_cast<unsigned char*>(out.data()), out.size(), text.data(),
                      text.size(), nullptr, &length, nullptr, sodium_base64_VARIANT_ORIGINAL);
    out.resize(length);
    return out;
}

std::vector<std::string> split_lines(const std::string& text) {
    std::vector<std::string> lines;
    std::size_t start = 0;
    for (std::size_t end; (end = text.find('\n', start)) != std::string::npos; start = end + 1) {
        lines.push_back(text.substr(start, end - start));
    }
    // Keeps a last line that has no newline. A final newline adds no empty line: "a\nb" and
    // "a\nb\n" both give two lines.
    if (start < text.size()) {
        lines.push_back(text.substr(start));
    }
    return lines;
}

// Ends each line with a newline, so splitting and joining a text that ends in one gives the same
// text back.
std::string join_lines(const std::vector<std::string>& lines) {
    std::string out;
    for (const std::string& line : lines) {
        out += line + "\n";
    }
    return out;
}

// A view without a copy: the string must live as long as the span is used.
std::span<const std::uint8_t> as_bytes(const std::string& text) {
    return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

class Minisign : public ::testing::Test {
  protected:
    static void SetUpTestSuite() {
        dir_ = new TempDir();
        // The second key pair gets its own folder, so that it does not overwrite the first; the
        // folder must exist before the key is made.
        std::filesystem::create_directories(dir_->path() / "other");
        key_ = new MinisignKey(dir_->path());
        other_ = new MinisignKey(dir_->path() / "other");
    }
    static void TearDownTestSuite() {
        delete other_;
        delete key_;
        delete dir_;
    }

    // Signs `content` as a file and answers the signature file's text.
    static std::string signed_text(const std::string& content, const std::string& comment,
                                   bool legacy = false, const MinisignKey* by = nullptr) {
        const auto file = dir_->path() / "package.tar.gz";
        // The same file is overwritten on each call. That works because the signature is returned
        // as text before the next call can replace it.
        testing::write_text(file, content);
        (by ? by : key_)->sign(file, comment, legacy);
        return testing::read_text(file.string() + ".minisig");
    }

    // minisign -V on the same file and signature text: true when it accepts them.
    static bool minisign_accepts(const std::string& content, const std::string& signature) {
        const auto file = dir_->path() / "checked.bin";
        const auto sig = dir_->path() / "checked.minisig";
        testing::write_text(file, content);
        testing::write_text(sig, signature);
        // The tool checks against key_ here, whoever signed, so a signature by other_ must be
        // refused. Exit status 0 means accepted.
        return testing::run_command({TARNWICK_MINISIGN, "-V", "-q", "-p",
                                     key_->public_key_file().string(), "-m", file.string(), "-x",
                                     sig.string()})
                   .status == 0;
    }

    static inline TempDir* dir_ = nullptr;
    static inline MinisignKey* key_ = nullptr;
    static inline MinisignKey* other_ = nullptr;
};

TEST_F(Minisign, VerifiesPrehashedAndLegacySignaturesOfTheMinisignTool) {
    const std::string content(200000, 'x');
    for (bool legacy : {false, true}) {
        const std::string sig = signed_text(content, "timestamp:1\tversion:1.0.1", legacy);
        // The second line decodes to the algorithm, the key id and the signature. "Ed" signs the
        // content itself, "ED" signs its BLAKE2b hash.
        EXPECT_EQ(decode64(split_lines(sig)[1]).substr(0, 2), legacy ? "Ed" : "ED");
        const auto comment =
            verify_minisign(key_->public_key_base64(), testing::base64(sig), as_bytes(content));
        ASSERT_TRUE(comment.ok()) << comment.error();
        // The comment comes back without its "trusted comment: " prefix.
        EXPECT_EQ(*comment, "timestamp:1\tversion:1.0.1");
    }
}

TEST_F(Minisign, HashesChunksAsTheyArrive) {
    const std::string content(100000, 'q');
    const std::string sig = signed_text(content, "version:2.0.0");
    auto key = parse_minisign_public_key(key_->public_key_base64());
    auto parsed = parse_minisign_signature(testing::base64(sig));
    ASSERT_TRUE(key.ok() && parsed.ok());
    SignatureCheck check(*key, std::move(*parsed));
    // 777 does not divide 100000: 128 full chunks make 99456 bytes and the last holds 544. It is
    // no multiple of BLAKE2b's 128-byte block either, so chunk borders fall inside blocks.
    for (std::size_t i = 0; i < content.size(); i += 777) {
        check.update(as_bytes(content.substr(i, 777)));
    }
    // Prehashed: the whole package is not read again, so an empty view still verifies.
    EXPECT_TRUE(check.finish({}).ok());
}

TEST_F(Minisign, RefusesWhatMinisignRefusesAndAcceptsWhatItAccepts) {
    const std::string content = "the package bytes\n";
    const std::string good = signed_text(content, "timestamp:1\tversion:1.0.1");
    const std::string legacy = signed_text(content, "timestamp:1\tversion:1.0.1", true);
    const std::string foreign = signed_text(content, "version:1.0.1", false, other_);
    // Bytes 2 to 9 are the key id, right after the two algorithm bytes.
    const std::string our_id = decode64(split_lines(good)[1]).substr(2, 8);

    using Edit = std::function<void(std::string & content, std::vector<std::string> & lines)>;
    // Turns a change to the decoded bytes into an edit of the Base64 line. The change is captured
    // by value because the returned function is kept in the table and outlives this call.
    auto edit_signature_line = [](const std::function<void(std::string&)>& change) {
        return [change](std::string&, std::vector<std::string>& lines) {
            std::string raw = decode64(lines[1]);
            change(raw);
            lines[1] = testing::base64(raw);
        };
    };
    struct Case {
        const char* name;
        const std::string* signature;
        Edit edit;
        bool valid;
    };
    // Rows come in two kinds of refusal, bad cryptography and bad structure. With our key id
    // written into a foreign signature, the id matches and only the signature itself can fail.
    // Byte 20 lies inside the signature, which starts at byte 10. Setting byte 1 to 'D' turns "Ed"
    // into "ED", so a signature over the content is checked against its hash.
    const Case cases[] = {
        {"untouched", &good, [](std::string&, std::vector<std::string>&) {}, true},
        {"untouched legacy", &legacy, [](std::string&, std::vector<std::string>&) {}, true},
        {"untrusted comment changed", &good,
         [](std::string&, std::vector<std::string>& l) { l[0] = "untrusted comment: hello"; },
         true},
        {"flipped package byte", &good, [](std::string& c, auto&) { c[3] ^= 0x01; }, false},
        {"flipped package byte, legacy", &legacy, [](std::string& c, auto&) { c[3] ^= 0x01; },
         false},
        {"truncated package", &good, [](std::string& c, auto&) { c.pop_back(); }, false},
        {"appended byte", &good, [](std::string& c, auto&) { c += '!'; }, false},
        {"another key", &foreign, [](std::string&, std::vector<std::string>&) {}, false},
        {"another key under our key id", &foreign,
         edit_signature_line([&](std::string& raw) { raw.replace(2, 8, our_id); }), false},
        {"flipped signature byte", &good,
         edit_signature_line([](std::string& raw) { raw[20] ^= 0x01; }), false},
        {"legacy signature relabelled prehashed", &legacy,
         edit_signature_line([](std::string& raw) { raw[1] = 'D'; }), false},
        {"unknown algorithm", &good, edit_signature_line([](std::string& raw) { raw[1] = 'x'; }),
         false},
        {"trusted comment changed", &good,
         [](std::string&, std::vector<std::string>& l) {
             // The package signature still holds here; only the global signature on the last line
             // covers the trusted comment.
             l[2] = "trusted comment: timestamp:1\tversion:9.9.9";
         },
         false},
        {"global signature flipped", &good,
         [](std::string&, std::vector<std::string>& l) {
             // This line is the bare signature with no algorithm or key id in front, so byte 0
             // already belongs to it.
             std::string raw = decode64(l[3]);
             raw[0] ^= 0x01;
             l[3] = testing::base64(raw);
         },
         false},
        {"trusted comment line missing", &good,
         [](std::string&, std::vector<std::string>& l) { l.resize(2); }, false},
        {"no untrusted comment prefix", &good,
         [](std::string&, std::vector<std::string>& l) { l[0] = "signature"; }, false},
        {"signature line not Base64", &good,
         [](std::string&, std::vector<std::string>& l) { l[1] = "!!!!"; }, false},
    };
    for (const Case& c : cases) {
        // Edits work on copies, since several rows point to the same signature.
        std::string bytes = content;
        std::vector<std::string> lines = split_lines(*c.signature);
        c.edit(bytes, lines);
        const std::string signature = join_lines(lines);
        const auto ours =
            verify_minisign(key_->public_key_base64(), testing::base64(signature), as_bytes(bytes));
        EXPECT_EQ(ours.ok(), c.valid) << c.name << ": " << (ours.ok() ? "" : ours.error());
        // The tool's verdict also guards the table: a wrong expectation fails here even if our
        // code shares the mistake.
        EXPECT_EQ(minisign_accepts(bytes, signature), c.valid) << c.name;
    }
}

TEST_F(Minisign, NamesBothKeysWhenTheKeyIdDiffers) {
    const std::string content = "x";
    const std::string sig = signed_text(content, "version:1.0.1", false, other_);
    const auto result =
        verify_minisign(key_->public_key_base64(), testing::base64(sig), as_bytes(content));
    ASSERT_FALSE(result.ok());
    // The first line of the key file is "untrusted comment: minisign public key " and then the key
    // id. The two parts are 19 and 20 characters long, so the id starts at 39.
    const std::string ours = split_lines(testing::read_text(key_->public_key_file()))[0].substr(39);
    const std::string theirs =
        split_lines(testing::read_text(other_->public_key_file()))[0].substr(39);
    EXPECT_EQ(result.error(), "The update was signed with another key (key id " + theirs +
                                  ", expected " + ours + ")");
}

TEST(MinisignParsing, RefusesMalformedKeysAndSignatures) {
    EXPECT_EQ(parse_minisign_public_key("not base64!").error(),
              "The update public key is not valid Base64");
    EXPECT_EQ(parse_minisign_public_key(testing::base64("just one line")).error(),
              "The update public key is not a minisign public key file");
    // "Ed short" has the right algorithm bytes but is only 8 bytes long, while a full key has 42:
    // 2 for the algorithm, 8 for the id and 32 for the key.
    EXPECT_EQ(parse_minisign_public_key(
                  testing::base64("untrusted comment: k\n" + testing::base64("Ed short") + "\n"))
                  .error(),
              "The update public key is not a minisign Ed25519 public key");
    // Empty text gets past the Base64 step and fails for having no signature lines, hence the
    // different error from the next case.
    EXPECT_EQ(parse_minisign_signature("").error(),
              "The update signature is not a minisign signature");
    EXPECT_EQ(parse_minisign_signature("%%%").error(), "The update signature is not valid Base64");
}

TEST(SignedVersion, MatchesTheAnnouncedVersion) {
    struct Case {
        const char* comment;
        const char* announced;
        bool matches;
    };
    // The version field may stand anywhere among the tab-separated fields, but its name must match
    // exactly: "version :" does not count. Leading v letters and build metadata after '+' are
    // ignored, while a pre-release such as -rc.1 makes a different version. Text that is no
    // semantic version must be equal, including case.
    const Case cases[] = {
        {"timestamp:1\tversion:1.0.1", "1.0.1", true},
        {"version:1.0.1\tfile:x", "1.0.1", true},
        {"version:v1.0.1", "vv1.0.1", true},
        {"version:1.0.1+build.5", "1.0.1", true},
        {"version:1.0.1+a", "1.0.1+b", true},
        {"version:1.0.1-rc.1", "1.0.1", false},
        {"version:1.0.2", "1.0.1", false},
        {"version:nightly", "nightly", true},
        {"version:nightly", "Nightly", false},
        {"version:", "1.0.1", false},
        {"timestamp:1\tfile:x\tversion :1.0.1", "1.0.1", false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(check_signed_version(c.comment, c.announced).ok(), c.matches)
            << c.comment << " vs " << c.announced;
    }
}

TEST(SignedVersion, ExplainsAMissingOrDifferentVersion) {
    // A comment with no version field is refused with its own text, so that it is not mistaken for
    // a mismatch.
    EXPECT_EQ(check_signed_version("timestamp:1\tfile:package.tar.gz\thashed", "1.0.1").error(),
              "The update signature does not say which version it was made for; signed updates "
              "must name their version");
    EXPECT_EQ(check_signed_version("version:1.0.2", "1.0.1").error(),
              "The package is signed for version 1.0.2 but the update server announced version "
              "1.0.1; the update manifest may have been altered to force a different release");
}

}  // namespace
}  // namespace tarnwick::update
