// The radio calls of a renovation-site shift: the four callers, how a shift's calls are drawn and
// timed, when one rings, clicking through it, the socks order, and the call's overlay.
#include <algorithm>
#include <cmath>

#include "runtime/accordium/runtime_accordium.hpp"
#include "plume/canvas.hpp"
#include "plume/format.hpp"
#include "runtime/render/render_palette.hpp"

namespace marrowby {

using plume::Array;
using plume::Color;
using plume::Dictionary;
using plume::Rect2;
using plume::TextAlign;
using plume::Variant;
using plume::Vector2;

namespace {

using render_palette::hex;

// A missing key reads as false, so a new shift's state need not list its flags up front.
bool flag(const Dictionary& s, const char* key) { return s.get(key, false).booleanize(); }

// Changes the ASCII letters a to z only. The bytes of a multi-byte UTF-8 letter fall outside that
// range and pass through unchanged, so an accented name stays valid text but keeps its accented
// letters in lower case.
std::string upper(std::string s) {
    for (char& c : s)
        if (c >= 'a' && c <= 'z') c = char(c - 'a' + 'A');
    return s;
}

// Fractions of the shift at which the first to fourth call are due, before jitter. They must
// ascend and lie more than 0.07 apart, twice the jitter, or a later entry could come due before an
// earlier one, and the update looks only at the entry under its cursor. There must also be at
// least as many slots as calls drawn.
const double SLOTS[] = {0.22, 0.45, 0.68, 0.84};

}  // namespace

// Builds a fresh record for one call id. The trigger of 0.0 is a placeholder that the seeding step
// overwrites, and an unknown id gives an empty dictionary. The speaker strings are also what the
// portrait compares against, so renaming one here without the other changes the face that is
// drawn.
Dictionary RuntimeAccordium::accordium_officer_call_definition(const std::string& call_id) {
    auto call = [&](const char* speaker, Array messages, const char* effect) {
        return Dictionary{
            {"id", call_id}, {"speaker", speaker}, {"messages", messages}, {"effect", effect}, {"trigger", 0.0}};
    };
    if (call_id == "tox_mud")
        return call("T.O.X",
                    Array{"Manager Q says you're supposed to stay out of the building tonight because somebody tracked "
                          "mud in last time. Honestly I don't care, just don't get a heat stroke out there."},
                    "");
    // The effect string is matched in two places: finishing the call sets the shift's socks flag
    // from it, and the overlay shows its uniform notice because of it.
    if (call_id == "tox_socks")
        return call("T.O.X",
                    Array{"Bad news, Q is furious about the mud. New rule for your shift: socks only inside the "
                          "building. Shoes stay at the door."},
                    "socks_only");
    if (call_id == "vosk_chili") {
        // The name is read when the shift's calls are seeded, so the greeting keeps that name even
        // if the skin changes later. An empty name becomes OFFICER.
        const std::string name = upper(get_skin().get("name", "").as_string());
        return call("VOSK",
                    Array{"Hey " + (name.empty() ? std::string("OFFICER") : name) +
                          ", I made my world-famous chili and I'm only fifteen minutes away. Say the word and a bowl "
                          "finds its way to your post. ;)"},
                    "");
    }
    if (call_id == "hollis")
        return call("DR HOLLIS",
                    Array{"Thanks for covering this shift on short notice. Keep it up and there's a promotion in it, "
                          "plus more hours.",
                          "One thing: nobody loses the key card again. The last guard got written up for it and I'm "
                          "not doing that paperwork twice.",
                          "[BACKGROUND] Put that down! No, I said DOWN, I am on the phone with work, so help me if "
                          "you two don't-"},
                    "");
    return {};
}

// Draws calls without repeats and gives them ascending trigger times. The count, each pick and
// each jitter come from the shared rng in turn, so adding or reordering a draw changes everything
// drawn after it.
Array RuntimeAccordium::accordium_seed_officer_calls() {
    Array pool{"tox_mud", "tox_socks", "vosk_chili", "hollis"};
    Array calls;
    const int64_t count = rng.randi_range(3, 4);
    for (int64_t i = 0; i < count && !pool.empty(); ++i) {
        const size_t pick = size_t(rng.randi_range(0, int64_t(pool.size()) - 1));
        Dictionary call = accordium_officer_call_definition(pool[pick].as_string());
        // Taking the id out of the pool is what keeps a call from being drawn twice in one shift.
        pool.remove_at(pick);
        // With the present slots only the upper bound can bite: 0.84 + 0.035 = 0.875 becomes 0.86,
        // while the earliest possible value is 0.22 - 0.035 = 0.185, well above 0.12.
        const double fraction = std::clamp(SLOTS[i] + rng.randf_range(-0.035, 0.035), 0.12, 0.86);
        // The fraction becomes a time on the same clock as elapsed, so shift_length must be set
        // before seeding. With a length of 600 and no jitter, the first call is due at 132.
        call["trigger"] = shift_length * fraction;
        calls.push_back(call);
    }
    return calls;
}

// Rings at most one call per run. Time is taken from elapsed rather than summed from delta, so a
// call that comes due while something blocks it is not lost: the cursor stays put and the call
// rings once the way is clear.
void RuntimeAccordium::accordium_update_officer_calls(double delta) {
    (void)delta;
    if (!is_accordium_run()) return;
    Dictionary& s = accordium_state;
    // Calls due during the drive or before the officer goes in wait for the first moment inside.
    // Once the shift is over, the remaining ones stay silent.
    if (!flag(s, "entered_building") || flag(s, "driving") || flag(s, "shift_over")) return;
    const Variant active = s.get("officer_call_active", Dictionary());
    // An empty dictionary stands for no call in progress. The finish step restores that value, and
    // without it no further call could ring.
    if (active.is_dictionary() && !active.as_dictionary().empty()) return;
    // A call must not replace another open overlay, such as the police stop, because both use the
    // same overlay name field.
    if (!accordium_overlay.empty()) return;
    const Variant list = s.get("officer_calls", Array());
    if (!list.is_array()) return;
    const int64_t cursor = s.get("officer_call_cursor", 0).as_int();
    // A cursor equal to the list size means that the whole list has been rung or passed over.
    if (cursor < 0 || cursor >= int64_t(list.as_array().size())) return;
    const Variant next = list.as_array().get(cursor);
    if (!next.is_dictionary()) {
        s["officer_call_cursor"] = cursor + 1;  // a broken entry is passed over, not rung
        return;
    }
    if (elapsed < next.as_dictionary().get("trigger", 0.0).as_float()) return;

    // The cursor moves on as the call rings, not when it ends, so the same entry cannot ring again
    // after the overlay closes.
    s["officer_call_cursor"] = cursor + 1;
    const Dictionary call = next.as_dictionary().duplicate(true);
    s["officer_call_active"] = call;
    s["officer_call_message_index"] = int64_t(0);
    accordium_overlay = "officer_call";
    std::string speaker = call.get("speaker", "").as_string();
    if (speaker.empty()) speaker = "OFFICER";
    add_floater("RADIO CALL // " + speaker, Vector2(640, 180), hex("#84c6d8"), 2.2, true);
    play_sfx("radio", -7.0);
}

// One press on the call's overlay: the next message, or the end of the call after the last. For a
// call with three messages the index goes 0, 1, 2 and the third press finishes it. A call with one
// message or none ends on the first press.
void RuntimeAccordium::accordium_handle_officer_call_primary() {
    const Variant active = accordium_state.get("officer_call_active", Dictionary());
    if (!active.is_dictionary() || active.as_dictionary().empty()) {
        // With no active call the overlay draws nothing, yet its name would still block later
        // calls, so it is closed here. An overlay of another name is left alone.
        if (accordium_overlay == "officer_call") accordium_overlay.clear();
        return;
    }
    const Variant messages = active.as_dictionary().get("messages", Array());
    const int64_t count = messages.is_array() ? int64_t(messages.as_array().size()) : 0;
    const int64_t index = accordium_state.get("officer_call_message_index", 0).as_int();
    if (index + 1 < count) {
        accordium_state["officer_call_message_index"] = index + 1;
        play_sfx("click", -13.0);
        return;
    }
    accordium_finish_officer_call();
}

// Ends the active call, and this is where its effect takes hold: the socks order applies once the
// officer has heard the call out, not when it rings. With no active call it counts and saves
// nothing.
void RuntimeAccordium::accordium_finish_officer_call() {
    Dictionary& s = accordium_state;
    const Variant active = s.get("officer_call_active", Dictionary());
    if (!active.is_dictionary() || active.as_dictionary().empty()) {
        if (accordium_overlay == "officer_call") accordium_overlay.clear();
        return;
    }
    // The flag check keeps the order's statistic and notice to one per shift state, even if a
    // second call carried the same effect.
    if (active.as_dictionary().get("effect", "").as_string() == "socks_only" && !flag(s, "socks_only")) {
        s["socks_only"] = true;
        accordium_raise_stat("accordium_socks_orders");
        add_floater("T.O.X POLICY // SOCKS ONLY INDOORS FOR THE REST OF THIS SHIFT", Vector2(640, 190), hex("#e6d2a6"),
                    3.0, true);
    }
    accordium_raise_stat("accordium_officer_calls");
    // The call is cleared before save_game, so the state at the time of saving no longer holds a
    // call that has already been counted.
    s["officer_call_active"] = Dictionary();
    s["officer_call_message_index"] = int64_t(0);
    if (accordium_overlay == "officer_call") accordium_overlay.clear();
    play_sfx("click", -12.0);
    save_game();
}

// Greedy wrap at spaces, with the limit counted in UTF-8 characters rather than bytes. With a
// limit of 10, "stay out of here" gives "stay out" and "of here", since "stay out of" is 11 long.
// An empty message gives no lines.
Array RuntimeAccordium::accordium_wrap_message(const std::string& message, int64_t max_chars) {
    Array lines;
    std::string line;
    size_t start = 0;
    // The last word ends at the message size and sets start one past it, which ends the loop.
    // Testing with <= also lets an empty message through once, harmlessly.
    while (start <= message.size()) {
        size_t end = message.find(' ', start);
        if (end == std::string::npos) end = message.size();
        const std::string word = message.substr(start, end - start);
        start = end + 1;
        const std::string candidate = line.empty() ? word : line + " " + word;
        // The check for an empty line stops a blank line being pushed ahead of a word longer than
        // the limit. Such a word is not split and gets a line of its own.
        if (int64_t(plume::utf8_length(candidate)) > max_chars && !line.empty()) {
            lines.push_back(line);
            line = word;
        } else {
            line = candidate;
        }
    }
    if (!line.empty()) lines.push_back(line);
    return lines;
}

// Draws one of three faces by exact speaker name. Any other speaker, an empty one included, gets
// the suited figure. The shapes are painted back to front, so their order matters as much as their
// coordinates.
void RuntimeAccordium::draw_accordium_officer_call_portrait(Vector2 center, const std::string& speaker) {
    if (!draw_canvas) return;
    plume::Canvas& c = *draw_canvas;
    // Drawn at 0.8 of its shapes' size about the centre, so it sits clear of the message below.
    const plume::CanvasTransform before = c.transform();
    const float k = 0.8f;
    // Shifting the origin by the remaining fifth of the centre keeps the centre in place. From a
    // scale of 1 without rotation, 385, 305 scales to 308, 244 and the shift of 77, 61 brings it
    // back. The shadow then ends near y 374; at full size it would reach 391, past the first
    // message line at 380.
    c.set_transform(before.origin + center * (1.0f - k), before.rotation, before.scale * k);
    const Color skin = hex("#d7a784");
    c.draw_circle(center + Vector2(0, 8), 78, Color(0, 0, 0, 0.28f));
    c.draw_circle(center, 70, hex("#24313a"));
    c.draw_arc(center, 70, 0.0f, float(2 * M_PI), 48, hex("#6b8a96"), 2.5f);
    // Shoulders first, the head over them.
    const bool tox = speaker == "T.O.X", vosk = speaker == "VOSK";
    const Color shirt = tox ? hex("#3f4e5c") : vosk ? hex("#66703f") : hex("#23262c");
    c.draw_colored_polygon({center + Vector2(-52, 66), center + Vector2(-44, 34), center + Vector2(-18, 24),
                            center + Vector2(18, 24), center + Vector2(44, 34), center + Vector2(52, 66)},
                           shirt);
    if (!tox && !vosk) {  // the boss: suit lapels and a tie
        c.draw_colored_polygon({center + Vector2(-16, 25), center + Vector2(0, 50), center + Vector2(16, 25)},
                               hex("#e7e4dc"));
        c.draw_colored_polygon(
            {center + Vector2(-3, 29), center + Vector2(3, 29), center + Vector2(4, 52), center + Vector2(-4, 52)},
            hex("#8a2e34"));
    }
    // The neck goes on before the head, whose circle covers its upper part.
    c.draw_rect(Rect2(center + Vector2(-9, 12), Vector2(18, 16)), skin.darkened(0.1f), true);
    c.draw_circle(center + Vector2(0, -8), 27, skin);
    if (tox) {
        c.draw_colored_polygon({center + Vector2(-26, -16), center + Vector2(-20, -36), center + Vector2(0, -40),
                                center + Vector2(20, -36), center + Vector2(26, -16), center + Vector2(0, -28)},
                               hex("#4a3424"));
        c.draw_rect(Rect2(center + Vector2(-27, -24), Vector2(54, 6)), hex("#8a5a32"), true);  // hair band
        c.draw_rect(Rect2(center + Vector2(-30, -20), Vector2(7, 40)), hex("#4a3424"), true);  // side lock
        // Painted after the head and neck, so that it hides the lower face and reaches a little
        // below the chin.
        c.draw_colored_polygon({center + Vector2(-22, 2), center + Vector2(22, 2), center + Vector2(18, 18),
                                center + Vector2(0, 26), center + Vector2(-18, 18)},
                               hex("#3e2b1d"));  // beard
        c.draw_rect(Rect2(center + Vector2(-21, -14), Vector2(18, 9)), hex("#111417"), true);
        c.draw_rect(Rect2(center + Vector2(3, -14), Vector2(18, 9)), hex("#111417"), true);
        c.draw_line(center + Vector2(-3, -11), center + Vector2(3, -11), hex("#111417"), 2.0f);
    } else if (vosk) {
        c.draw_colored_polygon({center + Vector2(-27, -12), center + Vector2(-22, -34), center + Vector2(0, -38),
                                center + Vector2(22, -34), center + Vector2(27, -12), center + Vector2(0, -26)},
                               hex("#9ea3a6"));
        c.draw_rect(Rect2(center + Vector2(-21, -15), Vector2(17, 12)), hex("#cfe6ef"), false, 2.0f);
        c.draw_rect(Rect2(center + Vector2(4, -15), Vector2(17, 12)), hex("#cfe6ef"), false, 2.0f);
        // The eyes follow the glasses, which are drawn as frames only, and sit at about the middle
        // of each lens.
        c.draw_circle(center + Vector2(-12, -9), 2.2f, hex("#1b1f22"));
        c.draw_circle(center + Vector2(12, -9), 2.2f, hex("#1b1f22"));
        c.draw_line(center + Vector2(-8, 8), center + Vector2(8, 8), hex("#8c5c4c"), 2.0f);
    } else {
        c.draw_colored_polygon({center + Vector2(-27, -10), center + Vector2(-24, -32), center + Vector2(0, -38),
                                center + Vector2(24, -32), center + Vector2(27, -10), center + Vector2(10, -26)},
                               hex("#15171a"));
        c.draw_circle(center + Vector2(-10, -9), 2.4f, hex("#1b1f22"));
        c.draw_circle(center + Vector2(10, -9), 2.4f, hex("#1b1f22"));
        c.draw_line(center + Vector2(-9, 8), center + Vector2(9, 8), hex("#8c5c4c"), 2.0f);
    }
    // Puts the caller's transform back. Otherwise the overlay's text and button, drawn next, would
    // be shrunk and shifted too.
    c.set_transform(before.origin, before.rotation, before.scale);
}

// Paints the active call and changes no state; presses are handled by the primary handler. The
// dimming layer goes first, then the panel, then its contents.
void RuntimeAccordium::draw_accordium_officer_call_overlay() {
    if (!draw_canvas) return;
    const Variant active = accordium_state.get("officer_call_active", Dictionary());
    if (!active.is_dictionary() || active.as_dictionary().empty()) return;
    plume::Canvas& c = *draw_canvas;
    const Dictionary call = active.as_dictionary();
    const Rect2 panel(255, 105, 770, 520);

    c.draw_rect(Rect2(0, 0, float(W), float(H)), Color(0, 0, 0, 0.67f), true);
    draw_panel(panel, Color(0.05f, 0.07f, 0.09f, 0.96f), hex("#5f8fa0"), 2.0);
    c.draw_string({panel.position.x, 148}, "OFFICER COMMUNICATION // ACCORDIUM SHIFT", 23, hex("#cfe7ef"),
                  TextAlign::CENTER, panel.size.x, panel.size.x - 30);
    c.draw_string({panel.position.x, 170}, "Radio traffic is not a substitute for competent management.", 12,
                  hex("#8fa7af"), TextAlign::CENTER, panel.size.x);

    const std::string speaker = call.get("speaker", "").as_string();
    draw_accordium_officer_call_portrait(Vector2(385, 305), speaker);
    c.draw_string({480, 280}, speaker.empty() ? "OFFICER" : speaker, 27, hex("#f0f2e6"), TextAlign::LEFT, -1, 520);
    c.draw_string({480, 304}, "VOICE CALL // ON-SHIFT CHECK-IN", 12, hex("#84c6d8"));

    const Variant messages = call.get("messages", Array());
    const int64_t count = messages.is_array() ? int64_t(messages.as_array().size()) : 0;
    // std::clamp needs its upper bound to be no less than its lower one, hence the max: with no
    // messages the range is 0 to 0 rather than 0 to -1.
    const int64_t index = std::clamp<int64_t>(accordium_state.get("officer_call_message_index", 0).as_int(), 0,
                                              std::max<int64_t>(0, count - 1));
    const std::string message = count > 0 ? messages.as_array().get(index).as_string() : "...";
    const Array lines = accordium_wrap_message(message, 61);
    // Five lines at 24 apart have baselines from 380 to 476, just above the notice at 488. Further
    // lines are not drawn, so a message should wrap to five lines of 61 characters or fewer.
    for (size_t i = 0; i < lines.size() && i < 5; ++i)
        c.draw_string({300, 380 + 24.0f * float(i)}, lines.get(i).as_string(), 15, hex("#dfe5df"), TextAlign::LEFT, -1,
                      680);
    // Shown while the call is still open, before the finish step has applied the order.
    if (call.get("effect", "").as_string() == "socks_only")
        c.draw_string({panel.position.x, 488}, "THIS CALL CAN CHANGE YOUR INDOOR UNIFORM FOR THE REST OF THE SHIFT", 10,
                      hex("#e6d2a6"), TextAlign::CENTER, panel.size.x);
    // Uses the same test as the press handler, so the label tells what the press will do.
    draw_button(accordium_overlay_primary_rect(), index + 1 < count ? "NEXT" : "END CALL", true, 16);
}

}  // namespace marrowby
