// The lobby code: its cleaning rule, the one-line field of the join screen, and its submit.
#include <gtest/gtest.h>

#include "plume/line_edit.hpp"
#include "support/harness.hpp"
#include "support/recording_runtime.hpp"
#include "support/protocol_check.hpp"

namespace {

using marrowby::testing::Harness;
using plume::Key;

// Keeps a duplicate of each outgoing message in sent and passes nothing on, so a test can compare
// what the lobby would have received.
class JoinProbe : public marrowby::probe::RecordingRuntime {
public:
    std::vector<plume::Dictionary> sent;
    MARROWBY_OP_mp_send { sent.push_back(message.duplicate(true)); }
};

// Boots a harness around a JoinProbe and leaves it on the join screen. The two pointers are
// borrowed from the runtime that h keeps, so they must not outlive this object.
struct Joining {
    static marrowby::testing::HarnessOptions options() {
        marrowby::testing::HarnessOptions o;
        o.make_runtime = [] { return std::make_shared<JoinProbe>(); };
        return o;
    }
    Harness h{options()};
    JoinProbe* rt = nullptr;
    plume::LineEdit* field = nullptr;
    Joining() {
        // An ASSERT macro returns from its function and can't be used in a constructor, hence
        // EXPECT here.
        EXPECT_TRUE(h.boot());
        rt = &h.runtime_as<JoinProbe>();
        // The cast gives null if the input is not a LineEdit; the first test that uses the field
        // asserts this before it goes on.
        field = dynamic_cast<plume::LineEdit*>(rt->mp_join_code_input.get());
        rt->screen = "multiplayer_join";
        // The field follows the screen during a frame, so one step has to pass before it is shown
        // and can be used.
        h.step();
    }
};

TEST(JoinCode, CleaningKeepsSixUpperCaseLettersAndDigitsInOrder) {
    JoinProbe rt;
    // In the first case a, b, 1, 2, c and d fill the six places, so 9 and x are cut. The last case
    // holds two-byte UTF-8 letters, which are dropped whole. Its literal is split because a hex
    // escape would otherwise swallow the b or c that follows.
    const std::pair<const char*, const char*> cases[] = {{"ab-12 cd9x", "AB12CD"},
                                                         {"", ""},
                                                         {"-- !?", ""},
                                                         {"q7", "Q7"},
                                                         {"\xc3\xa4"
                                                          "b\xc3\xa9"
                                                          "c1",
                                                          "BC1"}};
    for (const auto& [in, out] : cases) EXPECT_EQ(rt.sanitize_multiplayer_join_code(in), out) << in;
}

TEST(JoinCode, ThePastedExampleFillsTheFieldAndTheCodeAndASeventhCharacterIsRefused) {
    Joining j;
    ASSERT_NE(j.field, nullptr);
    EXPECT_TRUE(j.field->is_visible());
    j.rt->focus_multiplayer_join_input();
    // Ten characters go in, and the dash, the space and the surplus 9x must vanish from the field
    // as well as from the stored code.
    j.h.type_text("ab-12 cd9x");
    EXPECT_EQ(j.field->get_text(), "AB12CD");
    EXPECT_EQ(j.rt->mp_join_code, "AB12CD");
    // The caret has to sit behind the last kept character, not at the tenth typed one; otherwise
    // the Backspace below would not remove the D.
    EXPECT_EQ(j.field->get_caret_column(), 6);
    j.h.type_text("Z");
    EXPECT_EQ(j.rt->mp_join_code, "AB12CD");
    j.h.tap_key(Key::Backspace);
    EXPECT_EQ(j.rt->mp_join_code, "AB12C");

    // The program's own write shows in the field at once.
    j.rt->set_multiplayer_join_code("ab-12 cd9x");
    EXPECT_EQ(j.field->get_text(), "AB12CD");
}

TEST(JoinCode, SubmitRefusesShortCodesAndSendsAJoinForFourCharacters) {
    Joining j;
    j.rt->mp_player_name = "GUARD-1234";
    j.rt->focus_multiplayer_join_input();
    j.h.type_text("ab1");
    // Three characters are one too few. The refusal must leave both text and focus in place, since
    // the single 2 typed next completes AB12.
    j.h.tap_key(Key::Enter);
    EXPECT_EQ(j.rt->mp_status, "ENTER AT LEAST 4 CHARACTERS");
    EXPECT_TRUE(j.rt->sent.empty());
    j.h.type_text("2");
    j.h.tap_key(Key::Enter);
    ASSERT_EQ(j.rt->sent.size(), 1u);
    EXPECT_EQ(j.rt->sent[0], (plume::Dictionary{{"type", "join_lobby"}, {"code", "AB12"}, {"name", "GUARD-1234"}}));
    // Dictionary equality is checked above; this also pins which keys go out and in what order.
    EXPECT_EQ(protocol_check::keys(j.rt->sent[0]), (std::vector<std::string>{"type", "code", "name"}));
    EXPECT_EQ(protocol_check::bridge_refusal(j.rt->sent[0]), "");
    EXPECT_EQ(j.rt->mp_status, "JOINING AB12...");
    // A submit that went through gives up the focus, unlike the refused one.
    EXPECT_FALSE(j.field->has_focus());
}

TEST(JoinCode, TheFieldHidesAndLetsGoOfTheFocusOffTheJoinScreen) {
    Joining j;
    j.rt->focus_multiplayer_join_input();
    j.rt->screen = "multiplayer_entry";
    // Changing the screen value alone does nothing to the field; the next frame hides it and takes
    // the focus away.
    j.h.step();
    EXPECT_FALSE(j.field->is_visible());
    EXPECT_FALSE(j.field->has_focus());
    // Typing after the focus is gone must not reach the code behind the hidden field.
    j.h.type_text("abcd");
    EXPECT_EQ(j.rt->mp_join_code, "");
}

TEST(JoinCode, MultiplayerWithoutALinkedAccountLandsOnTheAccountScreen) {
    Joining j;
    j.rt->screen = "player_mode_select";
    j.h.step();
    // The second rectangle is the multiplayer choice. The click goes to its centre, as a player's
    // would.
    j.h.click(j.rt->player_mode_rects()[1].as_rect2().get_center());
    j.h.step();
    EXPECT_EQ(j.rt->screen, "account");
    EXPECT_EQ(j.rt->mp_status, "LINK CORVANE ACCOUNT BEFORE MULTIPLAYER");
    // This flag makes leaving the account screen lead back to the mode choice instead of the menu.
    EXPECT_TRUE(j.rt->mp_account_link_return_pending);
    EXPECT_TRUE(j.rt->sent.empty());
}

}  // namespace

// On the program's own frame the field draws its placeholder, then the typed code, inside the
// code panel, at its full size.
TEST(JoinCode, TheFieldDrawsInsideTheCodePanelOnTheProgramsFrame) {
    Joining j;
    const plume::Rect2 panel = j.rt->multiplayer_join_controls().get("code").as_rect2();
    // Runs one frame and looks for a text call with exactly this string; null means the frame did
    // not draw it.
    auto drawn = [&](const std::string& text) -> const plume::CanvasCall* {
        j.h.step();
        for (const plume::CanvasCall* t : j.h.recording_canvas().find(plume::CanvasOp::TEXT))
            if (t->text == text) return t;
        return nullptr;
    };
    // The order matters: the placeholder needs an empty code, and the second pass leaves the field
    // filled. It types lower case and expects the upper-case form on the canvas.
    for (const std::string& text : {std::string("LOBBY CODE // TAP TO TYPE"), std::string("HX42QZ")}) {
        SCOPED_TRACE(text);
        if (text != "LOBBY CODE // TAP TO TYPE") {
            j.rt->focus_multiplayer_join_input();
            j.h.type_text("hx42qz");
        }
        // Asks for a redraw before the frame that drawn() steps, so the text calls are there to be
        // found.
        j.rt->queue_redraw();
        const plume::CanvasCall* t = drawn(text);
        ASSERT_NE(t, nullptr);
        const plume::Vector2 left = t->global_text_origin();
        EXPECT_TRUE(panel.has_point(left));
        // The right edge is the origin plus the measured width times the scale, and it has to stay
        // within the panel.
        EXPECT_LE(left.x + t->text_width * t->text_scale, panel.end().x);
        EXPECT_EQ(t->text_draw_size, 22);
        // A scale of 1 together with size 22 shows that the text fits without being shrunk.
        EXPECT_FLOAT_EQ(t->text_scale, 1.0f);
    }
}
