/*
 * Follows input from SDL to the program: window pixels are mapped into a 1280 by 720 canvas, SDL
 * events become optional InputEvent values, and an Input object keeps what is held down. The
 * SdlEventContext given to each conversion carries the window size and remembers which fingers are
 * down, so the touch test sends its events in order through one context. Events that are no input,
 * or that SDL made up from another device, come back empty. Input takes events through inject(),
 * updates its state and only then calls the listener.
 */
#include <gtest/gtest.h>

#include <vector>

#include "plume/input.hpp"

using plume::Key;
using plume::Vector2;

namespace {

// Builds a key event with all other fields zero. The pressed state is derived from the type, so
// the two cannot disagree.
SDL_Event key_event(Uint32 type, SDL_Keycode sym, bool repeat = false) {
    SDL_Event e{};
    e.type = type;
    e.key.keysym.sym = sym;
    e.key.repeat = repeat ? 1 : 0;
    e.key.state = type == SDL_KEYDOWN ? SDL_PRESSED : SDL_RELEASED;
    return e;
}

// Positions and movements are fractions of the window, as SDL reports fingers: 0.5 is the middle
// whatever the size. The default touch id only has to differ from SDL_MOUSE_TOUCHID, which the
// conversion drops.
SDL_Event finger_event(Uint32 type, SDL_FingerID id, float x, float y, float dx = 0, float dy = 0,
                       SDL_TouchID touch = 7) {
    SDL_Event e{};
    e.type = type;
    e.tfinger.touchId = touch;
    e.tfinger.fingerId = id;
    e.tfinger.x = x;
    e.tfinger.y = y;
    e.tfinger.dx = dx;
    e.tfinger.dy = dy;
    return e;
}

// Unwraps an event of kind T. An empty or different event fails the test, but the call still
// returns a default T, so std::get never throws and the checks that follow can run. T must
// therefore be default-constructible.
template <typename T>
T as(const std::optional<plume::InputEvent>& ev) {
    EXPECT_TRUE(ev.has_value());
    EXPECT_TRUE(ev && std::holds_alternative<T>(*ev));
    return ev && std::holds_alternative<T>(*ev) ? std::get<T>(*ev) : T{};
}

}  // namespace

TEST(Letterbox, MapsWindowPixelsIntoLogicalUnits) {
    struct Case {
        Vector2 window, point, expected;
    };
    // The scale is the smaller of width/1280 and height/720, the space left over is split into two
    // equal bars, and a point maps to (point - bar) / scale. For 640x480 the scale is 0.5, the
    // canvas covers 640x360 and the bars are 60, so y = 240 gives (240 - 60) / 0.5 = 360. Points
    // in a bar are not clamped, hence the negative results.
    const std::vector<Case> cases = {
        {{1280, 720}, {640, 360}, {640, 360}},      // exact fit
        {{2560, 1440}, {2560, 1440}, {1280, 720}},  // scaled by 2, corner to corner
        {{1920, 1080}, {960, 540}, {640, 360}},
        {{1280, 1024}, {0, 152}, {0, 0}},  // bars above and below (152 each)
        {{1280, 1024}, {1280, 872}, {1280, 720}},
        {{1280, 1024}, {640, 0}, {640, -152}},  // a point in the bar lies outside the canvas
        {{2000, 720}, {360, 0}, {0, 0}},        // bars left and right (360 each)
        {{2000, 720}, {1000, 360}, {640, 360}},
        {{2000, 720}, {0, 360}, {-360, 360}},
        {{640, 480}, {320, 240}, {640, 360}},  // smaller than the canvas: scale 0.5, bars 60
        {{640, 480}, {0, 60}, {0, 0}},
        {{0, 0}, {10, 10}, {0, 0}},  // a minimised window
    };
    // The last row has a window of no size, where the scale would be 0 and could not be divided
    // by; {0, 0} is the agreed answer.
    for (const Case& c : cases) {
        const Vector2 got = plume::map_window_to_logical(c.window, c.point);
        EXPECT_TRUE(got.is_equal_approx(c.expected, 1e-3f))
            << "window " << c.window.x << "x" << c.window.y << " point " << c.point.x << "," << c.point.y << " -> "
            << got.x << "," << got.y;
    }
    // Movements are only divided by the scale, 2 here; adding the bar offset would be wrong for a
    // distance.
    EXPECT_TRUE(plume::scale_window_to_logical({2560, 1440}, {10, -4}).is_equal_approx({5, -2}));
}

TEST(SdlEvents, KeysCarryKeyRepeatAndCharacter) {
    plume::SdlEventContext ctx;
    auto enter = as<plume::KeyEvent>(plume::from_sdl_event(key_event(SDL_KEYDOWN, SDLK_RETURN), ctx));
    EXPECT_EQ(enter.key, Key::Enter);
    EXPECT_TRUE(enter.pressed);
    EXPECT_FALSE(enter.repeat);
    // Keypad Enter stays apart from the main Enter key, so code that wants either must test for
    // both.
    EXPECT_EQ(as<plume::KeyEvent>(plume::from_sdl_event(key_event(SDL_KEYDOWN, SDLK_KP_ENTER), ctx)).key, Key::KpEnter);

    auto e = as<plume::KeyEvent>(plume::from_sdl_event(key_event(SDL_KEYDOWN, SDLK_e, true), ctx));
    EXPECT_EQ(e.key, Key::E);
    EXPECT_TRUE(e.repeat);
    EXPECT_EQ(e.unicode, U'e');

    auto up = as<plume::KeyEvent>(plume::from_sdl_event(key_event(SDL_KEYUP, SDLK_7), ctx));
    EXPECT_EQ(up.key, Key::Num7);
    EXPECT_FALSE(up.pressed);
    // A release carries the character too, not just a press.
    EXPECT_EQ(up.unicode, U'7');

    struct Pair {
        SDL_Keycode sym;
        Key key;
    };
    // Both Shift keys give the same Key, so left and right cannot be told apart afterwards. Caps
    // Lock has no Key of its own and becomes Unknown. Naming Pair in the first entry is enough to
    // fix the type of the whole list.
    for (const Pair& p : {Pair{SDLK_ESCAPE, Key::Escape},
                          {SDLK_SPACE, Key::Space},
                          {SDLK_F3, Key::F3},
                          {SDLK_F12, Key::F12},
                          {SDLK_RSHIFT, Key::Shift},
                          {SDLK_LSHIFT, Key::Shift},
                          {SDLK_BACKSPACE, Key::Backspace},
                          {SDLK_LEFT, Key::Left},
                          {SDLK_z, Key::Z},
                          {SDLK_KP_0, Key::Kp0},
                          {SDLK_KP_9, Key::Kp9},
                          {SDLK_CAPSLOCK, Key::Unknown}}) {
        EXPECT_EQ(plume::key_from_sdl(p.sym), p.key) << plume::key_name(p.key);
    }
    EXPECT_EQ(plume::key_name(Key::KpEnter), "KpEnter");
    // Digit keys are named by the digit alone, while punctuation such as Slash is spelled out.
    EXPECT_EQ(plume::key_name(Key::Num0), "0");
    EXPECT_EQ(plume::key_name(Key::Slash), "Slash");
}

TEST(SdlEvents, MouseEventsPassThroughAndTouchSynthesisedOnesAreDropped) {
    // With the context left at its defaults, mouse positions come out as they went in; the next
    // test turns the mapping on.
    plume::SdlEventContext ctx;
    SDL_Event e{};
    e.type = SDL_MOUSEBUTTONDOWN;
    e.button.which = 0;
    e.button.button = SDL_BUTTON_RIGHT;
    e.button.x = 100;
    e.button.y = 600;
    auto b = as<plume::MouseButtonEvent>(plume::from_sdl_event(e, ctx));
    EXPECT_EQ(b.button, plume::MOUSE_BUTTON_RIGHT);
    EXPECT_TRUE(b.pressed);
    EXPECT_EQ(b.position, Vector2(100, 600));

    e.type = SDL_MOUSEBUTTONUP;
    e.button.button = SDL_BUTTON_LEFT;
    b = as<plume::MouseButtonEvent>(plume::from_sdl_event(e, ctx));
    EXPECT_EQ(b.button, plume::MOUSE_BUTTON_LEFT);
    EXPECT_FALSE(b.pressed);

    // SDL also makes mouse events out of touches and marks them with this id. Passing them on
    // beside the finger events would report one tap twice.
    e.button.which = SDL_TOUCH_MOUSEID;
    EXPECT_FALSE(plume::from_sdl_event(e, ctx).has_value());

    SDL_Event m{};
    m.type = SDL_MOUSEMOTION;
    m.motion.x = 50;
    m.motion.y = 60;
    m.motion.xrel = -3;
    m.motion.yrel = 4;
    auto mm = as<plume::MouseMotionEvent>(plume::from_sdl_event(m, ctx));
    EXPECT_EQ(mm.position, Vector2(50, 60));
    EXPECT_EQ(mm.relative, Vector2(-3, 4));
    m.motion.which = SDL_TOUCH_MOUSEID;
    EXPECT_FALSE(plume::from_sdl_event(m, ctx).has_value());

    SDL_Event quit{};
    quit.type = SDL_QUIT;
    // Quitting is not input, so the caller has to look at the SDL event itself for it.
    EXPECT_FALSE(plume::from_sdl_event(quit, ctx).has_value());

    SDL_Event text{};
    text.type = SDL_TEXTINPUT;
    // The text field is a fixed array inside the event; the copy is bounded by its size and ends
    // with a zero byte.
    SDL_strlcpy(text.text.text, "k7", sizeof text.text.text);
    EXPECT_EQ(as<plume::TextInputEvent>(plume::from_sdl_event(text, ctx)).text, "k7");
}

// A window without a renderer gives the mouse in window pixels: mapped through the letterbox here.
TEST(SdlEvents, MouseInWindowPixelsMapsThroughTheLetterbox) {
    struct Case {
        Vector2 window;
        int x, y, xrel, yrel;
        Vector2 position, relative;
    } cases[] = {
        {{1280, 720}, 100, 600, -3, 4, {100, 600}, {-3, 4}},
        {{2560, 1440}, 1280, 720, 10, -6, {640, 360}, {5, -3}},
        {{1600, 720}, 160, 0, 2, 2, {0, 0}, {2, 2}},     // bars of 160 left and right
        {{1280, 900}, 640, 90, 0, 0, {640, 0}, {0, 0}},  // bars of 90 above and below
    };
    // In the 1600x720 row the scale is 1 and the left bar 160 wide, so x = 160 maps to 0 while the
    // movement of 2 stays 2.
    for (const Case& c : cases) {
        plume::SdlEventContext ctx;
        ctx.window_size = c.window;
        ctx.mouse_in_window_pixels = true;
        SDL_Event m{};
        m.type = SDL_MOUSEMOTION;
        m.motion.x = c.x;
        m.motion.y = c.y;
        m.motion.xrel = c.xrel;
        m.motion.yrel = c.yrel;
        const auto mm = as<plume::MouseMotionEvent>(plume::from_sdl_event(m, ctx));
        // Exact comparison works because the scales in the table are 1 or 2, which divide these
        // whole numbers without rounding.
        EXPECT_EQ(mm.position, c.position) << c.window.x << "x" << c.window.y;
        EXPECT_EQ(mm.relative, c.relative) << c.window.x << "x" << c.window.y;
        SDL_Event b{};
        b.type = SDL_MOUSEBUTTONDOWN;
        b.button.button = SDL_BUTTON_LEFT;
        b.button.x = c.x;
        b.button.y = c.y;
        // Buttons go through the same mapping as motion, so a click lands where the pointer was
        // last reported.
        EXPECT_EQ(as<plume::MouseButtonEvent>(plume::from_sdl_event(b, ctx)).position, c.position);
    }
}

TEST(SdlEvents, TouchesMapThroughTheLetterboxWithSmallFingerIndexes) {
    plume::SdlEventContext ctx;
    ctx.window_size = {2000, 720};  // bars of 360 left and right

    // The fraction is first turned into window pixels and then mapped: 0.5 * 2000 = 1000, less the
    // bar of 360, gives 640.
    auto a = as<plume::TouchEvent>(plume::from_sdl_event(finger_event(SDL_FINGERDOWN, 9001, 0.5f, 0.5f), ctx));
    EXPECT_EQ(a.index, 0);
    EXPECT_TRUE(a.pressed);
    EXPECT_TRUE(a.position.is_equal_approx({640, 360}, 1e-2f));

    auto b = as<plume::TouchEvent>(plume::from_sdl_event(finger_event(SDL_FINGERDOWN, 42, 0.18f, 1.0f), ctx));
    // Fingers get the lowest free number in the order they go down, whatever their SDL ids are; 42
    // comes second and gets 1.
    EXPECT_EQ(b.index, 1);
    // 0.18 * 2000 = 360 is just the right edge of the left bar, so x is 0. The tolerance absorbs
    // the rounding of 0.18f.
    EXPECT_TRUE(b.position.is_equal_approx({0, 720}, 1e-2f));

    auto drag = as<plume::TouchDragEvent>(
        plume::from_sdl_event(finger_event(SDL_FINGERMOTION, 42, 0.2f, 0.5f, 0.01f, -0.1f), ctx));
    EXPECT_EQ(drag.index, 1);
    EXPECT_TRUE(drag.position.is_equal_approx({40, 360}, 1e-2f));
    // The movement is scaled by the window size with no bar taken off: 0.01 * 2000 = 20 and -0.1 *
    // 720 = -72.
    EXPECT_TRUE(drag.relative.is_equal_approx({20, -72}, 1e-2f));

    auto lift = as<plume::TouchEvent>(plume::from_sdl_event(finger_event(SDL_FINGERUP, 9001, 0.5f, 0.5f), ctx));
    // The lift still reports the number the finger had; it becomes free only after that.
    EXPECT_EQ(lift.index, 0);
    EXPECT_FALSE(lift.pressed);
    // The freed number goes to the next finger; the held one keeps its own.
    EXPECT_EQ(as<plume::TouchEvent>(plume::from_sdl_event(finger_event(SDL_FINGERDOWN, 5, 0.5f, 0.5f), ctx)).index, 0);
    EXPECT_EQ(
        as<plume::TouchDragEvent>(plume::from_sdl_event(finger_event(SDL_FINGERMOTION, 42, 0.3f, 0.5f), ctx)).index, 1);

    // Drags and lifts of fingers never seen going down, and touches SDL makes up from the mouse.
    EXPECT_FALSE(plume::from_sdl_event(finger_event(SDL_FINGERMOTION, 77, 0.3f, 0.5f), ctx).has_value());
    EXPECT_FALSE(plume::from_sdl_event(finger_event(SDL_FINGERUP, 77, 0.3f, 0.5f), ctx).has_value());
    EXPECT_FALSE(
        plume::from_sdl_event(finger_event(SDL_FINGERDOWN, 1, 0.3f, 0.5f, 0, 0, SDL_MOUSE_TOUCHID), ctx).has_value());
}

TEST(InputState, TracksHeldKeysPointerAndTouchesThenTellsTheListener) {
    plume::Input input;
    std::vector<bool> held_when_told;
    // Notes whether W counts as held at the moment of each call, which shows if the state was
    // updated before the listener ran.
    input.set_listener([&](const plume::InputEvent&) { held_when_told.push_back(input.is_key_pressed(Key::W)); });

    input.inject(plume::KeyEvent{Key::W, true, false});
    input.inject(plume::KeyEvent{Key::Left, true, false});
    input.inject(plume::KeyEvent{Key::W, true, true});  // a repeat changes nothing
    EXPECT_TRUE(input.is_key_pressed(Key::W));
    EXPECT_TRUE(input.is_key_pressed(Key::Left));
    EXPECT_FALSE(input.is_key_pressed(Key::D));
    input.inject(plume::KeyEvent{Key::W, false, false});
    EXPECT_FALSE(input.is_key_pressed(Key::W));
    // Four entries, so the repeat reaches the listener although it changes no state. The final
    // false shows that W was already released when the listener heard of it.
    EXPECT_EQ(held_when_told, (std::vector<bool>{true, true, true, false}));

    input.inject(plume::MouseMotionEvent{{10, 20}, {1, 1}});
    EXPECT_EQ(input.mouse_position(), Vector2(10, 20));
    input.inject(plume::MouseButtonEvent{{30, 40}, plume::MOUSE_BUTTON_LEFT, true});
    EXPECT_TRUE(input.is_mouse_button_pressed(plume::MOUSE_BUTTON_LEFT));
    // A button event moves the stored pointer as well, even with no motion event before it.
    EXPECT_EQ(input.mouse_position(), Vector2(30, 40));

    input.inject(plume::TouchEvent{2, {100, 600}, true});
    input.inject(plume::TouchDragEvent{2, {120, 610}, {20, 10}});
    // ASSERT, because the next line dereferences the optional.
    ASSERT_TRUE(input.touch_position(2).has_value());
    EXPECT_EQ(*input.touch_position(2), Vector2(120, 610));

    input.release_all();
    EXPECT_FALSE(input.is_key_pressed(Key::Left));
    EXPECT_FALSE(input.is_mouse_button_pressed(plume::MOUSE_BUTTON_LEFT));
    EXPECT_FALSE(input.is_touch_down(2));
    // Releasing everything clears keys, buttons and touches but leaves the pointer where it was.
    EXPECT_EQ(input.mouse_position(), Vector2(30, 40));
}
