#include "bridge/dispatcher.h"

#include <gtest/gtest.h>

#include <optional>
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
        // Not in the capability set: registering it must not make it callable.
        dispatcher.add("window.hide", immediate({}, [this](const Json&) -> Result<Json> {
                           ran.emplace_back("hide");
                           return Json(nullptr);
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
    EXPECT_EQ(granted_operations().size(), 121U);
    EXPECT_TRUE(is_native_command("copy_email_signature"));
    EXPECT_FALSE(is_native_command("copy_email_signature_x"));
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
