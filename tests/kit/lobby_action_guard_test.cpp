#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "kit/lobby_action_guard.hpp"

using namespace corvane;

namespace {

plume::Dictionary member_at(const std::string& session, int64_t serial) {
    return plume::Dictionary{{"action_session", session}, {"action_serial", serial}};
}

}  // namespace

TEST(KitActionGuard, IdsCountOneSerialOverEveryKnownKind) {
    CorvaneLobbyActionGuard guard("a1b2");
    struct Case {
        std::string kind;
        std::string id;
        int64_t serial_after;
    };
    const Case cases[] = {
        {"profile", "a1b2:profile:1", 1},
        {"READY", "a1b2:ready:2", 2},
        {"kick", "", 2},
        {" Settings ", "a1b2:settings:3", 3},
        {"", "", 3},
        {"start", "a1b2:start:4", 4},
        {"re:ady", "a1b2:ready:5", 5},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(guard.next_action(c.kind), c.id) << c.kind;
        EXPECT_EQ(guard.serial(), c.serial_after) << c.kind;
    }
}

TEST(KitActionGuard, SessionIdIsTheCleanedHintOrSixteenHexDigits) {
    struct Case {
        std::string hint;
        std::string session;
    };
    const Case cases[] = {
        {"AB:cd", "abcd"},
        {"  Room_7.x-Y  ", "room_7.x-y"},
        {std::string(40, 'q'), std::string(32, 'q')},
    };
    for (const Case& c : cases) EXPECT_EQ(CorvaneLobbyActionGuard(c.hint).session_id(), c.session) << c.hint;

    auto clock = std::make_shared<plume::TestClock>(1'700'000'000.0, 0x1234'89abcdefLL);
    for (const std::string hint : {"", "::!!", "  "}) {
        CorvaneLobbyActionGuard guard(hint, clock);
        const std::string& id = guard.session_id();
        ASSERT_EQ(id.size(), 16u) << hint;
        EXPECT_EQ(id.find_first_not_of("0123456789abcdef"), std::string::npos) << id;
        EXPECT_EQ(id.substr(8), "89abcdef") << "the low 32 bits of the clock end the id";
    }
}

TEST(KitActionGuard, ParseSplitsIntoThreeFieldsAndNeedsAPositiveSerial) {
    struct Case {
        std::string token;
        std::string kind;
        bool valid;
        std::string session;
        int64_t serial;
    };
    const Case cases[] = {
        {"a1b2:profile:7", "profile", true, "a1b2", 7},
        {"a1b2:profile:7", "ready", false, "", 0},
        {"a1b2::profile:7", "profile", true, "a1b2", 7},
        {"::a1b2:::profile::7", "PROFILE", true, "a1b2", 7},
        {"  AB:Profile:+12 ", "profile", true, "ab", 12},
        {"a1b2:profile:7:8", "profile", false, "", 0},
        {"a1b2:profile:0", "profile", false, "", 0},
        {"a1b2:profile:-4", "profile", false, "", 0},
        {"a1b2:profile:", "profile", false, "", 0},
        {"a1b2:profile", "profile", false, "", 0},
        {"a1b2:profile:7x", "profile", false, "", 0},
        {"a1b2:profile:+", "profile", false, "", 0},
        {"!!:profile:7", "profile", false, "", 0},
        {"a1b2:!!:7", "", false, "", 0},
        {"a1b2:profile:99999999999999999999", "profile", false, "", 0},
        // Only the first 96 characters count: the serial's tail past them is cut off.
        {"a1b2:profile:" + std::string(82, '0') + "7x", "profile", true, "a1b2", 7},
        {std::string(91, 's') + ":r:123", "r", true, std::string(32, 's'), 12},
    };
    for (const Case& c : cases) {
        const plume::Dictionary r = CorvaneLobbyActionGuard::parse_action_id(c.token, c.kind);
        EXPECT_EQ(r.get_bool("valid"), c.valid) << c.token << " as " << c.kind;
        EXPECT_EQ(r.get_bool("accepted"), c.valid) << c.token;
        if (!c.valid) {
            EXPECT_FALSE(r.has("session")) << c.token;
            continue;
        }
        EXPECT_FALSE(r.get_bool("legacy", true)) << c.token;
        EXPECT_EQ(r.get_string("session"), c.session) << c.token;
        EXPECT_EQ(r.get_int("serial"), c.serial) << c.token;
    }
}

TEST(KitActionGuard, MemberRefusesRepeatsOfItsSessionAndTakesANewSession) {
    plume::Dictionary member = member_at("a1b2", 7);
    struct Step {
        std::string token;
        bool accepted;
        bool record;
    };
    const Step steps[] = {
        {"a1b2:ready:7", false, false},
        {"a1b2:ready:5", false, false},
        {"a1b2:ready:8", true, false},
        {"ffee:ready:1", true, true},
        // The member's session is ffee now: a1b2 is a change of session again.
        {"a1b2:ready:2", true, true},
        {"a1b2:ready:2", false, false},
        // One counter for every kind: a profile id at or below the applied ready one is refused.
        {"a1b2:profile:1", false, false},
        {"a1b2:profile:3", true, true},
    };
    for (const Step& s : steps) {
        const std::string kind = s.token.find("profile") != std::string::npos ? "profile" : "ready";
        const plume::Dictionary r = CorvaneLobbyActionGuard::accept_member_action(member, s.token, kind);
        EXPECT_TRUE(r.get_bool("valid")) << s.token;
        EXPECT_EQ(r.get_bool("accepted"), s.accepted) << s.token;
        if (s.record) CorvaneLobbyActionGuard::apply_member_action_order(member, r);
    }
    EXPECT_EQ(member.get_string("action_session"), "a1b2");
    EXPECT_EQ(member.get_int("action_serial"), 3);

    // An invalid id is handed back as it is and never accepted.
    EXPECT_FALSE(CorvaneLobbyActionGuard::accept_member_action(member, "a1b2:ready:0", "ready").get_bool("accepted"));
}

TEST(KitActionGuard, EmptyIdIsALegacyActionThatLeavesTheOrderAlone) {
    plume::Dictionary member = member_at("a1b2", 7);
    for (const std::string token : {"", "   \t"}) {
        const plume::Dictionary r = CorvaneLobbyActionGuard::accept_member_action(member, token, "ready");
        EXPECT_TRUE(r.get_bool("valid"));
        EXPECT_TRUE(r.get_bool("legacy"));
        EXPECT_TRUE(r.get_bool("accepted"));
        EXPECT_EQ(r.get_string("session", "x"), "");
        EXPECT_EQ(r.get_int("serial", -1), 0);
        CorvaneLobbyActionGuard::apply_member_action_order(member, r);
        EXPECT_EQ(member.get_string("action_session"), "a1b2");
        EXPECT_EQ(member.get_int("action_serial"), 7);
    }
}

TEST(KitActionGuard, ProfileChangeWhileReadyDropsTheReadyChange) {
    CorvaneLobbyActionGuard guard("a1b2");
    const std::string first_ready = guard.request_ready(true);
    guard.apply_authoritative_member({{"ready", true}, {"ready_action_id", first_ready}});
    ASSERT_TRUE(guard.controls_settled());
    ASSERT_TRUE(guard.desired_ready());

    const std::string ready = guard.request_ready(true);
    const std::string profile = guard.begin_profile_change();
    EXPECT_EQ(profile, "a1b2:profile:3");
    EXPECT_FALSE(guard.desired_ready());
    EXPECT_EQ(guard.pending_ready_action(), "");
    EXPECT_EQ(guard.pending_profile_action(), profile);

    // The server answers the dropped ready change only: the profile stays pending, nothing else moves.
    const plume::Dictionary change = guard.apply_authoritative_member({{"ready", true}, {"ready_action_id", ready}});
    EXPECT_FALSE(change.get_bool("ready_changed"));
    EXPECT_FALSE(change.get_bool("profile_acknowledged"));
    EXPECT_FALSE(change.get_bool("ready_acknowledged"));
    EXPECT_FALSE(change.get_bool("settled"));
    EXPECT_EQ(guard.pending_profile_action(), profile);
    EXPECT_FALSE(guard.desired_ready());
    EXPECT_TRUE(guard.has_pending_action());

    const plume::Dictionary done = guard.apply_authoritative_member({{"ready", false}, {"profile_action_id", profile}});
    EXPECT_TRUE(done.get_bool("ready_changed"));
    EXPECT_TRUE(done.get_bool("profile_acknowledged"));
    EXPECT_TRUE(done.get_bool("settled"));
    EXPECT_FALSE(guard.desired_ready());
}

TEST(KitActionGuard, ToggleTwiceAsksForReadyThenNotReady) {
    CorvaneLobbyActionGuard guard("a1b2");
    EXPECT_FALSE(guard.controls_settled()) << "nothing from the server yet";
    EXPECT_EQ(guard.toggle_ready(), "a1b2:ready:1");
    EXPECT_TRUE(guard.desired_ready());
    EXPECT_EQ(guard.toggle_ready(), "a1b2:ready:2");
    EXPECT_FALSE(guard.desired_ready());
    EXPECT_EQ(guard.pending_ready_action(), "a1b2:ready:2");

    // The first, superseded id is not the pending one: still waiting.
    guard.apply_authoritative_member({{"ready", true}, {"ready_action_id", "a1b2:ready:1"}});
    EXPECT_TRUE(guard.has_pending_action());
    EXPECT_FALSE(guard.desired_ready());
    // With nothing pending the desired state follows the server, and toggling works from it.
    const plume::Dictionary change =
        guard.apply_authoritative_member({{"ready", false}, {"ready_action_id", "a1b2:ready:2"}});
    EXPECT_TRUE(change.get_bool("ready_changed"));
    EXPECT_TRUE(change.get_bool("ready_acknowledged"));
    EXPECT_TRUE(change.get_bool("settled"));
    guard.apply_authoritative_member({{"ready", true}});
    EXPECT_TRUE(guard.desired_ready());
    guard.toggle_ready();
    EXPECT_FALSE(guard.desired_ready());
}
