#include "bridge/dispatcher.h"

#include <gtest/gtest.h>

#include <map>
#include <optional>
#include <set>
#include <stdexcept>
#include <string>

#include "bridge/capability_set.h"

namespace tarnwick {
namespace {

const std::string kKey(64, 'a');

class DispatcherTest : public testing::Test {
  protected:
    DispatcherTest() {
        dispatcher.add("store_refresh_token", immediate({{"value", ArgType::String}},
                                                        [this](const Json& args) -> Result<Json> {
                                                            ran.push_back(args["value"]);
                                                            return Json(nullptr);
                                                        }));
        dispatcher.add("copy_email_signature", immediate({{"html", ArgType::String},
                                                          {"plain", ArgType::String},
                                                          {"sourceOnly", ArgType::Boolean}},
                                                         [this](const Json&) -> Result<Json> {
                                                             ran.emplace_back("copy");
                                                             return Json(nullptr);
                                                         }));
        dispatcher.add("window.minimize", immediate({}, [this](const Json&) -> Result<Json> {
                           ran.emplace_back("minimize");
                           return Json(nullptr);
                       }));
        dispatcher.add("updater.check",
                       immediate({{"timeoutMs", ArgType::Number, false}},
                                 [this](const Json& args) -> Result<Json> {
                                     // Read as the real operation reads it.
                                     const auto limit = args.find("timeoutMs");
                                     ran.push_back(limit == args.end()
                                                       ? Json("no limit")
                                                       : Json(limit->get<double>()));
                                     return Json(nullptr);
                                 }));
        for (const char* name : {"event.listen", "updater.download"}) {
            dispatcher.add(name, immediate({}, [this, name](const Json&) -> Result<Json> {
                               ran.emplace_back(name);
                               return Json(nullptr);
                           }));
        }
        dispatcher.add("app.name", immediate({}, [](const Json&) -> Result<Json> {
                           throw std::runtime_error("broken");
                       }));
    }

    Result<Json> send(const std::string& message, bool own_content = true) {
        std::optional<Result<Json>> answer;
        dispatcher.dispatch(message, own_content, [&](Result<Json> r) { answer.emplace(r); });
        EXPECT_TRUE(answer.has_value()) << "every message is answered";
        return answer.value_or(fail("no answer"));
    }

    static std::string message(const std::string& command, const std::string& args,
                               const std::string& key = kKey) {
        return R"({"key":")" + key + R"(","command":")" + command + R"(","args":)" + args + "}";
    }

    Dispatcher dispatcher{kKey};
    std::vector<Json> ran;
};

TEST_F(DispatcherTest, RunsAGrantedOperationWithCheckedArguments) {
    auto stored = send(message("store_refresh_token", R"({"value":"tok"})"));
    ASSERT_TRUE(stored.ok()) << stored.error();
    EXPECT_TRUE(stored.value().is_null());
    auto minimized = send(message("window.minimize", "{}"));
    ASSERT_TRUE(minimized.ok());
    auto no_args = send(R"({"key":")" + kKey + R"(","command":"window.minimize"})");
    ASSERT_TRUE(no_args.ok());
    EXPECT_EQ(ran, (std::vector<Json>{"tok", "minimize", "minimize"}));
}

TEST_F(DispatcherTest, RefusesBeforeAnythingRuns) {
    const std::string ok_args = R"({"value":"tok"})";
    struct Case {
        std::string name;
        std::string message;
        bool own_content;
        std::string error;
    };
    const Case cases[] = {
        {"wrong key", message("store_refresh_token", ok_args, std::string(64, 'b')), true,
         "Bridge request refused: invalid key"},
        {"short key", message("store_refresh_token", ok_args, "aaaa"), true,
         "Bridge request refused: invalid key"},
        {"no key", R"({"command":"store_refresh_token","args":{"value":"t"}})", true,
         "Bridge request refused: invalid key"},
        {"key not a string", R"({"key":1,"command":"window.minimize"})", true,
         "Bridge request refused: invalid key"},
        {"foreign content", message("store_refresh_token", ok_args), false,
         "Bridge request refused: the page is not the shell's own content"},
        // A key that is almost right is as wrong as any other.
        {"key wrong in its last digit",
         message("store_refresh_token", ok_args, kKey.substr(0, 63) + "b"), true,
         "Bridge request refused: invalid key"},
        {"key wrong in its first digit",
         message("store_refresh_token", ok_args, "b" + kKey.substr(1)), true,
         "Bridge request refused: invalid key"},
        {"a prefix of the key", message("store_refresh_token", ok_args, kKey.substr(0, 63)), true,
         "Bridge request refused: invalid key"},
        {"the key and one more digit", message("store_refresh_token", ok_args, kKey + "a"), true,
         "Bridge request refused: invalid key"},
        {"the key in upper case", message("store_refresh_token", ok_args, std::string(64, 'A')),
         true, "Bridge request refused: invalid key"},
        {"empty key", message("store_refresh_token", ok_args, ""), true,
         "Bridge request refused: invalid key"},
        // Foreign content reaches no kind of operation, granted or not.
        {"foreign content, window action", message("window.minimize", "{}"), false,
         "Bridge request refused: the page is not the shell's own content"},
        {"foreign content, update check", message("updater.check", "{}"), false,
         "Bridge request refused: the page is not the shell's own content"},
        {"foreign content, update download", message("updater.download", R"({"rid":1})"), false,
         "Bridge request refused: the page is not the shell's own content"},
        {"foreign content, event listening",
         message("event.listen", R"({"event":"x","handler":1})"), false,
         "Bridge request refused: the page is not the shell's own content"},
        {"foreign content, operation that throws", message("app.name", "{}"), false,
         "Bridge request refused: the page is not the shell's own content"},
        {"not granted", message("window.hide", "{}"), true,
         "Bridge request refused: 'window.hide' is not allowed"},
        {"exit", message("process.exit", "{}"), true,
         "Bridge request refused: 'process.exit' is not allowed"},
        {"unknown", message("fs.read_file", R"({"path":"/etc/passwd"})"), true,
         "Bridge request refused: 'fs.read_file' is not allowed"},
        {"missing", message("store_refresh_token", "{}"), true,
         "Bridge request refused: missing argument 'value'"},
        {"null", message("store_refresh_token", R"({"value":null})"), true,
         "Bridge request refused: missing argument 'value'"},
        {"null optional", message("updater.check", R"({"timeoutMs":null})"), true,
         "Bridge request refused: argument 'timeoutMs' must be a number"},
        {"mistyped optional", message("updater.check", R"({"timeoutMs":"soon"})"), true,
         "Bridge request refused: argument 'timeoutMs' must be a number"},
        {"mistyped", message("store_refresh_token", R"({"value":12})"), true,
         "Bridge request refused: argument 'value' must be a string"},
        {"boolean mistyped",
         message("copy_email_signature", R"({"html":"h","plain":"p","sourceOnly":"yes"})"), true,
         "Bridge request refused: argument 'sourceOnly' must be a boolean"},
        {"args not an object", message("store_refresh_token", R"(["tok"])"), true,
         "Bridge request refused: arguments must be an object"},
        {"not json", "store_refresh_token", true, "Bridge request refused: malformed message"},
        {"not an object", "[1,2,3]", true, "Bridge request refused: malformed message"},
        {"no command", R"({"key":")" + kKey + R"("})", true,
         "Bridge request refused: malformed message"},
    };
    for (const auto& c : cases) {
        const auto answer = send(c.message, c.own_content);
        ASSERT_FALSE(answer.ok()) << c.name;
        EXPECT_EQ(answer.error(), c.error) << c.name;
    }
    EXPECT_TRUE(ran.empty());
}

TEST_F(DispatcherTest, OptionalArgumentsMayBeLeftOut) {
    ASSERT_TRUE(send(message("updater.check", "{}")).ok());
    ASSERT_TRUE(send(message("updater.check", R"({"timeoutMs":1500})")).ok());
    EXPECT_EQ(ran, (std::vector<Json>{"no limit", 1500.0}));
}

TEST_F(DispatcherTest, AnOperationThatThrowsIsAnsweredAndTheBridgeKeepsWorking) {
    const auto answer = send(message("app.name", "{}"));
    ASSERT_FALSE(answer.ok());
    EXPECT_EQ(answer.error(), "'app.name' failed inside the shell");
    EXPECT_TRUE(send(message("window.minimize", "{}")).ok());
}

// Size and depth are judged on the text, before it is parsed: a message nested far enough to
// exhaust the stack in a recursive walk must be answered, not end the process.
TEST_F(DispatcherTest, MessagesBeyondTheSizeOrNestingLimitAreRefusedUnread) {
    const auto nested = [](std::size_t depth) {
        return std::string(depth, '[') + std::string(depth, ']');
    };
    // The outer message and `args` are two levels; the rest is the argument's own nesting.
    const std::string deepest_allowed =
        message("window.minimize", R"({"extra":)" + nested(kMaxMessageDepth - 2) + "}");
    ASSERT_TRUE(send(deepest_allowed).ok());
    ASSERT_TRUE(
        send(message("store_refresh_token", R"({"value":")" + std::string(5000, '[') + R"(\""})"))
            .ok())
        << "brackets inside a string are text";

    // The largest legitimate message: a signature copy at its limits whose HTML is all quotes,
    // so escaping doubles it.
    const std::string copy = message(
        "copy_email_signature", R"({"html":")" + std::string(131072 * 2, '\\') + R"(","plain":")" +
                                    std::string(32768, 'p') + R"(","sourceOnly":false})");
    ASSERT_TRUE(send(copy).ok());
    EXPECT_EQ(ran, (std::vector<Json>{"minimize", std::string(5000, '[') + "\"", "copy"}));
    ran.clear();

    const struct {
        const char* name;
        std::string message;
        const char* error;
    } refused[] = {
        {"one level too deep",
         message("window.minimize", R"({"extra":)" + nested(kMaxMessageDepth - 1) + "}"),
         "Bridge request refused: the message is nested too deeply"},
        {"nested 100000 deep", message("window.minimize", R"({"extra":)" + nested(100000) + "}"),
         "Bridge request refused: the message is nested too deeply"},
        {"unclosed and deep", R"({"key":")" + kKey + R"(","args":)" + std::string(100000, '{'),
         "Bridge request refused: the message is nested too deeply"},
        {"padded past the size limit", deepest_allowed + std::string(kMaxMessageBytes, ' '),
         "Bridge request refused: the message is too large"},
    };
    for (const auto& c : refused) {
        const auto answer = send(c.message);
        ASSERT_FALSE(answer.ok()) << c.name;
        EXPECT_EQ(answer.error(), c.error) << c.name;
    }
    EXPECT_TRUE(ran.empty());
}

TEST_F(DispatcherTest, RegisteringAnOperationOutsideTheCapabilitySetIsAnError) {
    const auto nothing = [](const Json&) -> Result<Json> { return Json(nullptr); };
    EXPECT_THROW(dispatcher.add("window.hide", immediate({}, nothing)), std::logic_error);
    EXPECT_THROW(dispatcher.add("process.exit", immediate({}, nothing)), std::logic_error);
    EXPECT_EQ(send(message("window.hide", "{}")).error(),
              "Bridge request refused: 'window.hide' is not allowed");
}

TEST_F(DispatcherTest, GrantedButUnimplementedIsNotSupported) {
    const auto answer = send(message("tray.set_title", R"({"title":"x"})"));
    ASSERT_FALSE(answer.ok());
    EXPECT_EQ(answer.error(), "'tray.set_title' is not supported on this platform");
}

TEST(CapabilitySet, GrantsTheFourWindowActionsAndNothingThatHidesResizesOrExits) {
    for (const char* granted : {"window.minimize", "window.toggle_maximize", "window.close",
                                "window.start_dragging", "process.restart", "resource.close",
                                "updater.check", "app.version", "window.is_maximized"}) {
        EXPECT_TRUE(is_granted(granted)) << granted;
    }
    for (const char* refused :
         {"window.hide", "window.show", "window.set_size", "window.create", "window.destroy",
          "window.set_position", "process.exit", "fs.read_file", "shell.open", "opener.open_url",
          "store_refresh_token", "", "window", "window.minimize "}) {
        EXPECT_FALSE(is_granted(refused)) << refused;
    }
    EXPECT_TRUE(is_native_command("copy_email_signature"));
    EXPECT_FALSE(is_native_command("copy_email_signature_x"));
}

TEST(CapabilitySet, GrantsEachGroupItsOperationsOnceEach) {
    std::map<std::string, std::set<std::string>> groups;
    for (const std::string_view name : granted_operations()) {
        const auto dot = name.find('.');
        ASSERT_NE(dot, std::string_view::npos) << name;
        EXPECT_EQ(name.find_first_not_of("abcdefghijklmnopqrstuvwxyz_."), std::string_view::npos)
            << name;
        const bool fresh = groups[std::string(name.substr(0, dot))].emplace(name).second;
        EXPECT_TRUE(fresh) << name << " is granted twice";
    }
    std::map<std::string, std::size_t> sizes;
    for (const auto& [group, names] : groups) sizes[group] = names.size();
    EXPECT_EQ(sizes, (std::map<std::string, std::size_t>{{"app", 8},
                                                         {"event", 4},
                                                         {"image", 5},
                                                         {"menu", 22},
                                                         {"notification", 17},
                                                         {"path", 8},
                                                         {"process", 1},
                                                         {"resource", 1},
                                                         {"tray", 12},
                                                         {"updater", 4},
                                                         {"webview", 4},
                                                         {"window_state", 3},
                                                         {"window", 32}}));
    EXPECT_EQ(groups["process"], std::set<std::string>{"process.restart"});
    EXPECT_EQ(groups["window"].count("window.close"), 1U);
}

TEST(LaunchKey, IsFreshHexOf256Bits) {
    const auto first = make_launch_key();
    const auto second = make_launch_key();
    EXPECT_EQ(first.size(), 64U);
    EXPECT_EQ(first.find_first_not_of("0123456789abcdef"), std::string::npos);
    EXPECT_NE(first, second);
}

}  // namespace
}  // namespace tarnwick
