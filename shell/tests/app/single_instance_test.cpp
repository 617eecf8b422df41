#include "app/single_instance.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

namespace tarnwick {
namespace {

// Answers claims and requests from a script, one step a call, and records what was asked.
class ScriptedRegistry : public InstanceRegistry {
  public:
    ScriptedRegistry(std::vector<InstanceClaim> claims, std::vector<bool> answers)
        : claims_(std::move(claims)), answers_(std::move(answers)) {}

    InstanceClaim claim() override {
        log.emplace_back("claim");
        return claims_.at(std::min(next_claim_++, claims_.size() - 1));
    }
    bool ask_holder_to_show() override {
        log.emplace_back("ask");
        return answers_.at(std::min(next_answer_++, answers_.size() - 1));
    }
    void pause() override { log.emplace_back("pause"); }
    void release() override { log.emplace_back("release"); }
    void on_show_requested(std::function<bool(const std::string&)>) override {}

    std::vector<std::string> log;

  private:
    std::vector<InstanceClaim> claims_;
    std::vector<bool> answers_;
    size_t next_claim_ = 0;
    size_t next_answer_ = 0;
};

using enum InstanceClaim;

struct LaunchCase {
    const char* name;
    std::vector<InstanceClaim> claims;
    std::vector<bool> answers;
    LaunchOutcome outcome;
    std::vector<std::string> log;
};

TEST(SettleLaunch, FollowsWhatTheSessionAnswers) {
    const std::vector<LaunchCase> cases = {
        {"the first launch runs and asks nobody", {Held}, {false}, LaunchOutcome::Run, {"claim"}},
        {"a launch with nothing to hold the instance runs",
         {Unavailable},
         {false},
         LaunchOutcome::Run,
         {"claim"}},
        {"a second launch hands over once the holder shows its window",
         {HeldElsewhere},
         {true},
         LaunchOutcome::HandedOver,
         {"claim", "ask"}},
        {"a holder on its way out lets the waiting launch run",
         {HeldElsewhere, HeldElsewhere, Held},
         {false},
         LaunchOutcome::Run,
         {"claim", "ask", "pause", "claim", "ask", "pause", "claim"}},
        {"a new holder that took over meanwhile is asked in turn",
         {HeldElsewhere, HeldElsewhere},
         {false, true},
         LaunchOutcome::HandedOver,
         {"claim", "ask", "pause", "claim", "ask"}},
        {"a holder that neither answers nor lets go ends the launch",
         {HeldElsewhere},
         {false},
         LaunchOutcome::NoAnswer,
         {"claim", "ask", "pause", "claim", "ask", "pause", "claim", "ask", "pause"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ScriptedRegistry registry(c.claims, c.answers);
        int tries = 0;
        EXPECT_EQ(settle_launch(registry, [&tries] { return tries++ == 3; }), c.outcome);
        EXPECT_EQ(registry.log, c.log);
    }
}

}  // namespace
}  // namespace tarnwick
