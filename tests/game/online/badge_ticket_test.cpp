// Website badges and the realtime ticket of the account bridge: the real local service for what
// it answers, a scripted fake for the counts and replies it never gives.
#include <gtest/gtest.h>

#include "game/online/account_fixture.hpp"
#include "game/online/scripted_service.hpp"
#include "plume/format.hpp"
#include "plume/log.hpp"
#include "runtime/session/achievement_ids.hpp"

using namespace marrowby;
using namespace marrowby::testing;
using plume::Array;
using plume::Dictionary;
using plume::Variant;

namespace {

// Drives the account bridge through badge uploads and realtime ticket requests, and reads the
// outcome from its status text, its signatures and the ticket signal. LinkedSuite supplies a
// linked bridge in two ways: by pairing with the local service, or by writing the link's fields
// directly for the scripted fake. Replies arrive only as the suite steps, so a test acts, steps
// until the busy flag falls, and then checks. An upload is identified by its signature, and
// comparing the last synced one with the pending one tells whether a set still has to go out.
const std::string SYNC = "/games/achievements/sync";
const std::string TICKET = "/games/realtime/ticket";

class LinkedSuite : public AccountSuite {
protected:
    // A bridge that holds a native link to the fake.
    std::shared_ptr<GameAccountBridge> linked_bridge(ScriptedService& fake) {
        // No pairing takes place here. State and token are both set by hand, because a linked
        // state without a token counts as no native link, as WithoutANativeLinkNothingIsSent
        // shows.
        auto bridge = start_bridge(fake.settings());
        bridge->state = "linked";
        bridge->bearer_token = "scripted-token";
        bridge->connect("realtime_ticket_received", [this](const Array& args) { tickets_.push_back(args); });
        return bridge;
    }
    // Pairs with the local service as "nightguard".
    std::shared_ptr<GameAccountBridge> linked_on_service() {
        auto bridge = start_bridge_on_service();
        bridge->connect("realtime_ticket_received", [this](const Array& args) { tickets_.push_back(args); });
        bridge->start_pairing();
        // The approval below needs the pair code, so this waits until the service has handed it
        // out and the pairing request is finished.
        EXPECT_TRUE(step_until([&] { return bridge->state == "pending" && !bridge->pair_busy; }));
        // The admin call plays the player who approves the code on the website. The bridge isn't
        // told: it has to find the approval itself while it is stepped.
        Dictionary approve;
        approve.set("pair_code", bridge->pair_code);
        approve.set("username", "nightguard");
        approve.set("display_name", "Night Guard");
        EXPECT_TRUE(admin("/_local/pair/approve", approve).get_bool("ok"));
        EXPECT_TRUE(step_until([&] { return bridge->state == "linked"; }));
        return bridge;
    }
    // Asks the service what it has stored, so a test need not rely on the bridge's own text.
    Array badges() {
        Dictionary who;
        who.set("username", "nightguard");
        return admin("/_local/badges", who).get("badges").as_array();
    }
    // One entry per emitted signal, holding its arguments in order: ticket, expiry and error text.
    // A refusal has an empty ticket, expiry 0 and a filled error.
    std::vector<Array> tickets_;
};

class BadgeSync : public LinkedSuite {};

TEST_F(BadgeSync, IdsAreTrimmedLowerCasedDeduplicatedAndSorted) {
    auto bridge = std::make_shared<GameAccountBridge>();
    // Seven entries become three: the two blank ones go, the spellings of "alpha" and "zeta" fold
    // together, and the number 7 turns into the text "7", which sorts before letters.
    bridge->queue_achievement_sync(Array{" Zeta ", "alpha", "ALPHA", "", "   ", "zeta", int64_t(7)}, {});
    EXPECT_EQ(plume::json_write(bridge->pending_achievement_ids), R"(["7","alpha","zeta"])");
    // The signature covers the evidence as well as the cleaned ids, so the order or case in which
    // ids are queued can't make a set look new, but a changed evidence value can.
    EXPECT_EQ(bridge->pending_signature, R"({"evidence":{},"ids":["7","alpha","zeta"]})");
    EXPECT_EQ(bridge->sync_retry_timer, 0.0);
    EXPECT_FALSE(bridge->sync_busy) << "nothing goes out unlinked";
}

TEST_F(BadgeSync, ASetIsSentOnceUntilItChangesAndARestartSendsNothing) {
    const std::vector<std::string_view> known = achievement_ids();
    // Two different ids are needed for the counts below, and reading known[1] from a shorter list
    // would be out of bounds.
    ASSERT_GE(known.size(), 2u);
    const std::string first(known[0]), second(known[1]);
    auto bridge = linked_on_service();
    Dictionary evidence{{"runs", int64_t(3)}, {"best_time", 61.5}};
    // Queued twice over, in another case and with blanks: one set of two.
    bridge->queue_achievement_sync(Array{plume::to_upper(second), " " + first + " ", second}, evidence);
    // The busy flag alone could be false before the upload has even begun. Equal signatures show
    // that the reply has been taken in.
    ASSERT_TRUE(
        step_until([&] { return !bridge->sync_busy && bridge->last_synced_signature == bridge->pending_signature; }));
    EXPECT_EQ(bridge->status_text, "LINKED // NIGHT GUARD // 2 BADGE(S) ADDED // 2 VERIFIED");
    EXPECT_EQ(badges().size(), 2u);

    // The ids come in another order, yet give the same signature as before, so forty steps pass
    // without an upload.
    bridge->queue_achievement_sync(Array{first, second}, evidence);
    step(40);
    EXPECT_FALSE(bridge->sync_busy);
    EXPECT_EQ(bridge->status_text, "LINKED // NIGHT GUARD // 2 BADGE(S) ADDED // 2 VERIFIED") << "the same set again";

    // Only runs goes from 3 to 4. The service already holds both badges, so this time the text
    // reports them verified and none added.
    evidence.set("runs", int64_t(4));
    bridge->queue_achievement_sync(Array{first, second}, evidence);
    step(1);
    EXPECT_TRUE(bridge->sync_busy) << "a changed evidence value sends the set again";
    ASSERT_TRUE(step_until([&] { return !bridge->sync_busy; }));
    EXPECT_EQ(bridge->status_text, "LINKED // NIGHT GUARD // 2 ACHIEVEMENT(S) VERIFIED");

    // This second bridge is linked without pairing, so it works from what the first one stored,
    // including the signature of the last synced set. That is why queueing the same ids and
    // evidence sends nothing.
    auto again = start_bridge_on_service();
    again->queue_achievement_sync(Array{second, first}, evidence);
    step(40);
    EXPECT_FALSE(again->sync_busy);
    EXPECT_EQ(again->status_text, "LINKED // NIGHT GUARD // CORVANE READY") << "an unchanged set after a restart";
    // The signature still matches here, so it is the manual request that gets past the check for
    // an unchanged set.
    again->manual_sync();
    step(1);
    EXPECT_TRUE(again->sync_busy) << "a manual sync forces the resend";
    ASSERT_TRUE(step_until([&] { return !again->sync_busy; }));
}

TEST_F(BadgeSync, ReplyCountsAndFailures) {
    ScriptedService fake({SYNC});
    struct Case {
        const char* what;
        int status;
        std::string reply;
        std::string text;
        bool synced;
    };
    // The verified count is the received count less the number of rejected entries, and stops at
    // zero: 3 received and 2 rejected give 1, while 1 and 3 give 0. Without a received count the
    // two ids sent are used. A rejected value that is a list takes nothing off, so 2 stays 2.
    const Case cases[] = {
        {"received missing counts the ids sent", 200, R"({"ok":true})", "LINKED // 2 ACHIEVEMENT(S) VERIFIED", true},
        {"3 received, 2 rejected", 200, R"({"ok":true,"received":3,"rejected":{"a":"x","b":"y"}})",
         "LINKED // 1 ACHIEVEMENT(S) VERIFIED", true},
        {"1 received, 3 rejected", 200, R"({"ok":true,"received":1,"rejected":{"a":1,"b":2,"c":3}})",
         "LINKED // 0 ACHIEVEMENT(S) VERIFIED", true},
        {"rejected as a list counts as empty", 200, R"({"ok":true,"received":2,"rejected":["a"],"awarded":{}})",
         "LINKED // 2 ACHIEVEMENT(S) VERIFIED", true},
        {"awarded badges", 200, R"({"ok":true,"received":2,"awarded":[{"id":"a"}]})",
         "LINKED // 1 BADGE(S) ADDED // 2 VERIFIED", true},
        {"a failure waits 30 s", 500, R"({"ok":false,"error":"down"})", "LINKED // SYNC RETRY PENDING", false},
    };
    for (const Case& c : cases) {
        fake.answer(SYNC, c.status, c.reply);
        // The fake counts requests over all cases, so each case waits for one more than it found.
        const size_t before = fake.count(SYNC);
        auto bridge = linked_bridge(fake);
        bridge->last_synced_signature.clear();  // the previous case's bridge synced this set
        bridge->queue_achievement_sync(Array{"a", "b"}, Dictionary{{"runs", int64_t(1)}});
        // The count shows that the request arrived, the flag that the reply was handled. Checking
        // the text after the first alone would be too early.
        ASSERT_TRUE(step_until([&] { return fake.count(SYNC) == before + 1 && !bridge->sync_busy; })) << c.what;
        EXPECT_EQ(bridge->status_text, c.text) << c.what;
        EXPECT_EQ(bridge->last_synced_signature == bridge->pending_signature, c.synced) << c.what;
        if (!c.synced) {
            // The steps since the failure have already run some of the 30 seconds down, hence a
            // bound and not an exact value.
            EXPECT_GT(bridge->sync_retry_timer, 29.0) << c.what;
        }
    }
    const Dictionary sent = fake.body(SYNC, 0);
    EXPECT_EQ(plume::json_write(sent.get("achievement_ids")), R"(["a","b"])");
    EXPECT_EQ(sent.get_string("game_key"), "marrowby");
    EXPECT_EQ(sent.get("evidence").as_dictionary().get_int("runs"), 1);
}

TEST_F(BadgeSync, ASetQueuedWhileAnUploadIsInFlightStillGoesOut) {
    ScriptedService fake({SYNC});
    fake.answer(SYNC, 200, R"({"ok":true,"received":1})");
    // Holding the reply keeps the first upload in flight while the second set is queued. The wait
    // for the request to arrive makes sure the order is really that one.
    fake.hold();
    auto bridge = linked_bridge(fake);
    bridge->queue_achievement_sync(Array{"a"}, {});
    ASSERT_TRUE(step_until([&] { return fake.count(SYNC) == 1; }));
    const std::string sent_first = bridge->pending_signature;
    bridge->queue_achievement_sync(Array{"a", "b"}, {});
    fake.release();
    ASSERT_TRUE(step_until([&] { return fake.count(SYNC) == 2 && !bridge->sync_busy; }));
    EXPECT_EQ(plume::json_write(fake.body(SYNC, 1).get("achievement_ids")), R"(["a","b"])");
    // The first reply may mark just the set it answers as synced. If it took the signature pending
    // at that moment, {"a","b"} would count as sent and stay behind.
    EXPECT_EQ(bridge->last_synced_signature, bridge->pending_signature);
    EXPECT_NE(bridge->last_synced_signature, sent_first);
}

TEST_F(BadgeSync, ANative401RevokesTheLink) {
    // Capturing starts before pairing, so the lines written while the token is handed out are
    // searched too.
    plume::LogCapture log;
    auto bridge = linked_on_service();
    // A copy, so the log search at the end has the token's text whatever the bridge does with its
    // own.
    const std::string token = bridge->bearer_token;
    Dictionary revoke;
    revoke.set("access_token", token);
    // The token is revoked at the service alone. The bridge still believes in its link and learns
    // better from the reply to the upload.
    ASSERT_TRUE(admin("/_local/token/revoke", revoke).get_bool("ok"));
    bridge->queue_achievement_sync(Array{"anything"}, {});
    ASSERT_TRUE(step_until([&] { return bridge->state == "revoked"; }));
    EXPECT_EQ(bridge->status_text, "CORVANE LINK EXPIRED/REVOKED // RELINK");
    EXPECT_FALSE(bridge->is_linked());
    // A reply still on its way (the link may be found revoked by another call first) ends the sync.
    EXPECT_TRUE(step_until([&] { return !bridge->sync_busy; }));
    step(40);
    EXPECT_FALSE(bridge->sync_busy) << "nothing goes out for a revoked link";
    for (const std::string& line : log.err()) EXPECT_EQ(line.find(token), std::string::npos) << line;
}

class RealtimeTicketRequest : public LinkedSuite {};

TEST_F(RealtimeTicketRequest, TheServiceIssuesATicketForTheLinkAndRefusesARevokedOne) {
    auto bridge = linked_on_service();
    ASSERT_TRUE(bridge->request_realtime_ticket());
    EXPECT_FALSE(bridge->request_realtime_ticket()) << "one in flight";
    ASSERT_TRUE(step_until([&] { return !bridge->realtime_ticket_busy; }));
    ASSERT_EQ(tickets_.size(), 1u) << "the refused second request emits nothing";
    EXPECT_FALSE(tickets_[0].get(0).as_text().empty());
    EXPECT_GT(tickets_[0].get(1).as_int(), 0);
    EXPECT_EQ(tickets_[0].get(2).as_text(), "");

    Dictionary revoke;
    revoke.set("access_token", bridge->bearer_token);
    ASSERT_TRUE(admin("/_local/token/revoke", revoke).get_bool("ok"));
    // Returns true although the token is dead, because the bridge can't know that yet. The refusal
    // comes later as a second signal, and the link turns to revoked with it.
    ASSERT_TRUE(bridge->request_realtime_ticket("Lobby-9"));
    ASSERT_TRUE(step_until([&] { return !bridge->realtime_ticket_busy; }));
    ASSERT_EQ(tickets_.size(), 2u);
    EXPECT_EQ(tickets_[1].get(2).as_text(), "CORVANE ACCOUNT LINK EXPIRED/REVOKED");
    EXPECT_EQ(tickets_[1].get(1).as_int(), 0);
    EXPECT_EQ(bridge->state, "revoked");
    EXPECT_EQ(bridge->status_text, "CORVANE LINK EXPIRED/REVOKED // RELINK");
}

TEST_F(RealtimeTicketRequest, ScopeRuleAndReplyChecks) {
    ScriptedService fake({TICKET});
    struct Case {
        const char* what;
        std::string scope;
        int status;
        std::string reply;
        std::string sent_scope, ticket, error;
    };
    // Blanks around a scope are dropped. "broker" in any case goes out in lower case, and another
    // scope in capitals, so " lobby-7 " becomes "LOBBY-7". A successful reply still needs both a
    // ticket that isn't blank and an expiry. A failure shows the service's error in capitals, or a
    // fixed text when there is none.
    const Case cases[] = {
        {"empty scope", "", 200, R"({"ok":true,"ticket":" t-1 ","expires_at":99})", "broker", "t-1", ""},
        {"broker in capitals with blanks", "  BroKER ", 200, R"({"ok":true,"ticket":"t","expires_at":5})", "broker",
         "t", ""},
        {"another scope", " lobby-7 ", 200, R"({"ok":true,"ticket":"t","expires_at":5})", "LOBBY-7", "t", ""},
        {"expires_at missing", "broker", 200, R"({"ok":true,"ticket":"t"})", "broker", "",
         "REALTIME AUTH RESPONSE INVALID"},
        {"a blank ticket", "broker", 200, R"({"ok":true,"ticket":"  ","expires_at":5})", "broker", "",
         "REALTIME AUTH RESPONSE INVALID"},
        {"a failure with its error", "broker", 503, R"({"ok":false,"error":"realtime paused"})", "broker", "",
         "REALTIME PAUSED"},
        {"a failure without one", "broker", 500, R"({"ok":false})", "broker", "", "REALTIME AUTH UNAVAILABLE"},
    };
    for (const Case& c : cases) {
        fake.answer(TICKET, c.status, c.reply);
        tickets_.clear();
        const size_t before = fake.count(TICKET);
        auto bridge = linked_bridge(fake);
        ASSERT_TRUE(bridge->request_realtime_ticket(c.scope)) << c.what;
        ASSERT_TRUE(step_until([&] { return !bridge->realtime_ticket_busy; })) << c.what;
        // The count taken before the request is also the zero-based index of the request this case
        // sends.
        const Dictionary sent = fake.body(TICKET, before);
        EXPECT_EQ(sent.get_string("lobby_scope"), c.sent_scope) << c.what;
        EXPECT_EQ(sent.get_string("protocol_version"), "marrowby-legacy-v2") << c.what;
        ASSERT_EQ(tickets_.size(), 1u) << c.what;
        EXPECT_EQ(tickets_[0].get(0).as_text(), c.ticket) << c.what;
        // Expiry and ticket go together: a refused reply must not leave an expiry behind, even if
        // it carried one, as the blank ticket does with 5.
        EXPECT_EQ(tickets_[0].get(1).as_int() > 0, !c.ticket.empty()) << c.what;
        EXPECT_EQ(tickets_[0].get(2).as_text(), c.error) << c.what;
    }
}

TEST_F(RealtimeTicketRequest, WithoutANativeLinkNothingIsSent) {
    ScriptedService fake({TICKET});
    auto bridge = start_bridge(fake.settings());
    bridge->connect("realtime_ticket_received", [this](const Array& args) { tickets_.push_back(args); });
    struct Case {
        const char* what;
        std::function<void()> arrange;
    };
    // The cases share one bridge and build on each other. The third finds the state already linked
    // by the second and adds a token, so it is the browser session that gets it refused.
    const Case cases[] = {
        {"unlinked", [] {}},
        {"linked without a token", [&] { bridge->state = "linked"; }},
        {"a browser session",
         [&] {
             plume::set_feature_tags({"web"});
             bridge->browser_session_linked = true;
             bridge->bearer_token = "held";
         }},
    };
    for (const Case& c : cases) {
        tickets_.clear();
        c.arrange();
        EXPECT_FALSE(bridge->request_realtime_ticket()) << c.what;
        // No step lies between call and check, so a refusal for want of a link is signalled within
        // the call itself. A second request during one in flight, by contrast, signals nothing.
        ASSERT_EQ(tickets_.size(), 1u) << c.what;
        EXPECT_EQ(tickets_[0].get(2).as_text(), "LINK CORVANE ACCOUNT BEFORE MULTIPLAYER") << c.what;
    }
    EXPECT_EQ(fake.count(TICKET), 0u);
}

}  // namespace
