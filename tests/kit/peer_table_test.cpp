// A listener's table of connections: which transition goes from which state to which, and the
// deadlines each state keeps.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "kit/peer_table.hpp"

namespace {

using corvane::PeerState;
using corvane::PeerTable;

constexpr int64_t T0 = 10'000;
constexpr int64_t ID = 7;

plume::Dictionary claims() {
    plume::Dictionary c;
    c.set("allocation_id", "alloc-7");
    return c;
}

// A table holding peer ID in `state`, reached the way a listener gets there.
PeerTable table_in(PeerState state) {
    PeerTable t;
    t.connect(ID, T0);
    if (state == PeerState::AwaitingAdmission) return t;
    t.ask(ID, T0);
    t.begin_verifying(ID);
    if (state == PeerState::Verifying) return t;
    t.end_verifying(ID);
    t.admit(ID, claims());
    if (state == PeerState::Refused) t.refuse(ID, T0, 150);
    if (state == PeerState::Closing) t.close(ID, T0, 100);
    return t;
}

TEST(PeerTable, EachTransitionGoesOnlyFromItsStates) {
    using Step = std::function<bool(PeerTable&)>;
    struct Transition {
        const char* name;
        Step step;
        // The state it leads to from each state, in enum order; nullopt: refused, nothing changes.
        std::vector<std::optional<PeerState>> to;
    };
    using S = PeerState;
    const auto no = std::nullopt;
    const std::vector<Transition> transitions = {
        {"connect again", [](PeerTable& t) { return t.connect(ID, T0); }, {no, no, no, no, no}},
        {"ask", [](PeerTable& t) { return t.ask(ID, T0 + 5); }, {S::AwaitingAdmission, no, no, no, no}},
        {"begin verifying", [](PeerTable& t) { return t.begin_verifying(ID); }, {no, no, no, no, no}},
        {"end verifying", [](PeerTable& t) { return t.end_verifying(ID); }, {no, S::AwaitingAdmission, no, no, no}},
        {"admit", [](PeerTable& t) { return t.admit(ID, claims()); }, {S::Admitted, S::Admitted, no, no, no}},
        {"refuse",
         [](PeerTable& t) { return t.refuse(ID, T0, 150); },
         {S::Refused, S::Refused, S::Refused, no, S::Refused}},
        {"close",
         [](PeerTable& t) { return t.close(ID, T0, 100); },
         {S::Closing, S::Closing, S::Closing, S::Refused, S::Closing}},
    };
    const S states[] = {S::AwaitingAdmission, S::Verifying, S::Admitted, S::Refused, S::Closing};
    for (const Transition& tr : transitions) {
        for (size_t i = 0; i < 5; ++i) {
            SCOPED_TRACE(std::string(tr.name) + " from " + corvane::peer_state_name(states[i]));
            PeerTable t = table_in(states[i]);
            ASSERT_TRUE(t.is(ID, states[i]));
            const corvane::Peer before = *t.find(ID);
            EXPECT_EQ(tr.step(t), tr.to[i].has_value());
            EXPECT_EQ(t.find(ID)->state, tr.to[i].value_or(states[i]));
            if (!tr.to[i]) {
                EXPECT_EQ(t.find(ID)->deadline_ms, before.deadline_ms);
            }
            EXPECT_EQ(t.broken_rule(), "");
        }
    }
    // Verifying needs the request first.
    PeerTable t;
    t.connect(ID, T0);
    EXPECT_FALSE(t.begin_verifying(ID));
    EXPECT_TRUE(t.ask(ID, T0));
    EXPECT_TRUE(t.begin_verifying(ID));
}

TEST(PeerTable, DeadlinesOfEachStateAndWhatASweepFinds) {
    PeerTable t;
    t.connect(1, T0);  // asks nothing
    t.connect(2, T0);  // asks soon after
    t.ask(2, T0 + 500);
    t.connect(3, T0);  // admitted: no deadline
    t.admit(3, claims());
    EXPECT_EQ(t.find(1)->deadline_ms, T0 + 3000);
    EXPECT_EQ(t.find(2)->deadline_ms, T0 + 15000);
    EXPECT_EQ(t.find(3)->deadline_ms, 0);
    EXPECT_TRUE(t.windows_closed(T0 + 2999).empty());
    EXPECT_EQ(t.windows_closed(T0 + 3000), std::vector<int64_t>{1});
    EXPECT_EQ(t.windows_closed(T0 + 15000), (std::vector<int64_t>{1, 2}));

    // A refusal's drop; an earlier close's drop time stands against a later refusal.
    t.refuse(1, T0 + 3000, 150);
    t.close(3, T0 + 3000, 100);
    t.refuse(3, T0 + 3050, 150);
    EXPECT_EQ(t.find(1)->deadline_ms, T0 + 3150);
    EXPECT_EQ(t.find(3)->deadline_ms, T0 + 3100);
    EXPECT_EQ(t.drops_due(T0 + 3100), std::vector<int64_t>{3});
    EXPECT_TRUE(t.mark_dropped(3));
    EXPECT_EQ(t.drops_due(T0 + 3200), std::vector<int64_t>{1});

    // The admitted session that was refused still ends as a session, with its claims.
    t.set_report_end(3, false);
    const auto gone = t.remove(3);
    ASSERT_TRUE(gone.has_value());
    EXPECT_TRUE(gone->had_session);
    EXPECT_FALSE(gone->report_end);
    EXPECT_EQ(gone->claims.get_string("allocation_id"), "alloc-7");
    EXPECT_FALSE(t.remove(3).has_value());
    EXPECT_FALSE(t.remove(1)->had_session);
    EXPECT_EQ(t.size(), 1u);
    EXPECT_EQ(t.broken_rule(), "");
}

}  // namespace
