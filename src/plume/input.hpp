#pragma once
// Input events in logical canvas units (1280x720), their conversion from SDL, and the held-key /
// pointer state the game polls.
#include <SDL_events.h>

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <variant>

#include "plume/math.hpp"

namespace plume {

inline constexpr Vector2 LOGICAL_SIZE{1280.0f, 720.0f};

enum class Key : int {
    Unknown = 0,
    A,
    B,
    C,
    D,
    E,
    F,
    G,
    H,
    I,
    J,
    K,
    L,
    M,
    N,
    O,
    P,
    Q,
    R,
    S,
    T,
    U,
    V,
    W,
    X,
    Y,
    Z,
    Num0,
    Num1,
    Num2,
    Num3,
    Num4,
    Num5,
    Num6,
    Num7,
    Num8,
    Num9,
    Kp0,
    Kp1,
    Kp2,
    Kp3,
    Kp4,
    Kp5,
    Kp6,
    Kp7,
    Kp8,
    Kp9,
    Up,
    Down,
    Left,
    Right,
    Escape,
    Enter,
    KpEnter,
    Space,
    Tab,
    Backspace,
    Delete,
    Insert,
    Home,
    End,
    PageUp,
    PageDown,
    F1,
    F2,
    F3,
    F4,
    F5,
    F6,
    F7,
    F8,
    F9,
    F10,
    F11,
    F12,
    Shift,
    Ctrl,
    Alt,
    Meta,  // left and right alike
    Minus,
    Equals,
    LeftBracket,
    RightBracket,
    Backslash,
    Semicolon,
    Apostrophe,
    Grave,
    Comma,
    Period,
    Slash,
};

// "A", "7", "Kp7", "Escape", "F3", ...; "Unknown" for Key::Unknown.
std::string_view key_name(Key key);
Key key_from_sdl(SDL_Keycode sym);

enum MouseButton : int { MOUSE_BUTTON_LEFT = 1, MOUSE_BUTTON_RIGHT = 2, MOUSE_BUTTON_MIDDLE = 3 };

struct MouseButtonEvent {
    Vector2 position;
    int button = MOUSE_BUTTON_LEFT;
    bool pressed = true;
};
struct MouseMotionEvent {
    Vector2 position;
    Vector2 relative;
};
// A finger going down or up.
struct TouchEvent {
    int index = 0;
    Vector2 position;
    bool pressed = true;
};
struct TouchDragEvent {
    int index = 0;
    Vector2 position;
    Vector2 relative;
};
struct KeyEvent {
    Key key = Key::Unknown;
    bool pressed = true;
    bool repeat = false;
    // The character the key stands for on an unshifted layout ('e' for E, '7' for Num7 and Kp7),
    // 0 when none. Typed text with shift and layouts applied comes as TextInputEvent.
    char32_t unicode = 0;
};
struct TextInputEvent {
    std::string text;  // UTF-8
};

using InputEvent =
    std::variant<MouseButtonEvent, MouseMotionEvent, TouchEvent, TouchDragEvent, KeyEvent, TextInputEvent>;

// Window pixels to logical units through the letterbox (uniform scale, centred bars). Points in the
// bars map outside 0..1280 / 0..720. A window of zero size maps everything to (0, 0).
Vector2 map_window_to_logical(Vector2 window_size, Vector2 point, Vector2 logical_size = LOGICAL_SIZE);
// A window-pixel distance (a drag's relative motion) to logical units; no offset applies.
Vector2 scale_window_to_logical(Vector2 window_size, Vector2 delta, Vector2 logical_size = LOGICAL_SIZE);

// What conversion needs beyond the event itself: the window's size in pixels for touch mapping,
// and the small finger numbers handed out while fingers are down.
struct SdlEventContext {
    Vector2 window_size{1280.0f, 720.0f};
    std::map<SDL_FingerID, int> fingers;
    // A window without a renderer (SdlSurfaceWindow) gives mouse events in window pixels.
    bool mouse_in_window_pixels = false;
};

// Mouse events arrive already in logical units (the renderer's logical size scales them), or in
// window pixels mapped here when the context says so; touch events arrive normalised to the window
// and are mapped here. The mouse events SDL synthesises
// from touches, and the touches it synthesises from the mouse, are dropped so one press never
// counts twice. Events that are not input give nullopt.
std::optional<InputEvent> from_sdl_event(const SDL_Event& event, SdlEventContext& context);

// Held state, fed with every event (from SDL or injected by tests).
class Input {
public:
    using Listener = std::function<void(const InputEvent&)>;

    // Updates the state, then hands the event to the listener (the main loop's dispatch).
    void inject(const InputEvent& event);
    void set_listener(Listener listener) { listener_ = std::move(listener); }

    bool is_key_pressed(Key key) const { return keys_.contains(key); }
    bool is_mouse_button_pressed(int button) const { return buttons_.contains(button); }
    Vector2 mouse_position() const { return mouse_position_; }
    bool is_touch_down(int index) const { return touches_.contains(index); }
    std::optional<Vector2> touch_position(int index) const;

    // Forgets everything held (the window lost focus, so releases may never come).
    void release_all();

private:
    std::set<Key> keys_;
    std::set<int> buttons_;
    std::map<int, Vector2> touches_;
    Vector2 mouse_position_;
    Listener listener_;
};

}  // namespace plume
