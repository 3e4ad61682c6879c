/*
 * Turns SDL events into the engine's own input events and keeps track of what is held down.
 * from_sdl_event translates one event, using the context for the window size and for the finger
 * numbers it hands out, so the same context has to be passed for a finger's press, drags and
 * release. Input::inject takes such events, updates the held keys, buttons, touches and mouse
 * position, then passes the event to the listener. Positions are mapped from the window to a
 * centred logical area with one scale for both axes.
 */
#include "plume/input.hpp"

#include <SDL_keyboard.h>
#include <SDL_mouse.h>
#include <SDL_touch.h>

#include <algorithm>
#include <iterator>

namespace plume {

namespace {

// Indexed by the numeric value of Key, so the order must match the enum. The assert below catches
// a wrong count but not two swapped names.
constexpr std::string_view KEY_NAMES[] = {
    "Unknown",
    "A",
    "B",
    "C",
    "D",
    "E",
    "F",
    "G",
    "H",
    "I",
    "J",
    "K",
    "L",
    "M",
    "N",
    "O",
    "P",
    "Q",
    "R",
    "S",
    "T",
    "U",
    "V",
    "W",
    "X",
    "Y",
    "Z",
    "0",
    "1",
    "2",
    "3",
    "4",
    "5",
    "6",
    "7",
    "8",
    "9",
    "Kp0",
    "Kp1",
    "Kp2",
    "Kp3",
    "Kp4",
    "Kp5",
    "Kp6",
    "Kp7",
    "Kp8",
    "Kp9",
    "Up",
    "Down",
    "Left",
    "Right",
    "Escape",
    "Enter",
    "KpEnter",
    "Space",
    "Tab",
    "Backspace",
    "Delete",
    "Insert",
    "Home",
    "End",
    "PageUp",
    "PageDown",
    "F1",
    "F2",
    "F3",
    "F4",
    "F5",
    "F6",
    "F7",
    "F8",
    "F9",
    "F10",
    "F11",
    "F12",
    "Shift",
    "Ctrl",
    "Alt",
    "Meta",
    "Minus",
    "Equals",
    "LeftBracket",
    "RightBracket",
    "Backslash",
    "Semicolon",
    "Apostrophe",
    "Grave",
    "Comma",
    "Period",
    "Slash",
};
static_assert(std::size(KEY_NAMES) == static_cast<size_t>(Key::Slash) + 1, "one name per key");

// Works only within a run of consecutive enumerators: offset(Key::F1, 4) is F5.
Key offset(Key first, int n) { return static_cast<Key>(static_cast<int>(first) + n); }

// The character on the key without modifiers: Key::C gives 'a' + 2 = 'c' even while Shift is held.
// Keys without a character, such as Enter and Tab, give 0. Typed text with modifiers applied comes
// separately, as TextInputEvent.
char32_t key_unicode(Key key) {
    const int k = static_cast<int>(key);
    if (key >= Key::A && key <= Key::Z) return U'a' + (k - static_cast<int>(Key::A));
    if (key >= Key::Num0 && key <= Key::Num9) return U'0' + (k - static_cast<int>(Key::Num0));
    if (key >= Key::Kp0 && key <= Key::Kp9) return U'0' + (k - static_cast<int>(Key::Kp0));
    switch (key) {
        case Key::Space: return U' ';
        case Key::Minus: return U'-';
        case Key::Equals: return U'=';
        case Key::LeftBracket: return U'[';
        case Key::RightBracket: return U']';
        case Key::Backslash: return U'\\';
        case Key::Semicolon: return U';';
        case Key::Apostrophe: return U'\'';
        case Key::Grave: return U'`';
        case Key::Comma: return U',';
        case Key::Period: return U'.';
        case Key::Slash: return U'/';
        default: return 0;
    }
}

int mouse_button_from_sdl(uint8_t b) {
    switch (b) {
        case SDL_BUTTON_LEFT: return MOUSE_BUTTON_LEFT;
        case SDL_BUTTON_RIGHT: return MOUSE_BUTTON_RIGHT;
        case SDL_BUTTON_MIDDLE: return MOUSE_BUTTON_MIDDLE;
        default: return b;  // side buttons keep SDL's numbers (4, 5)
    }
}

// With fingers 0 and 1 down, lifting the first frees 0 for the next press while the other keeps 1.
// An id already in the map keeps its number; an unknown one gives -1 unless `allocate` is set.
int finger_index(SdlEventContext& ctx, SDL_FingerID id, bool allocate) {
    if (auto it = ctx.fingers.find(id); it != ctx.fingers.end()) return it->second;
    if (!allocate) return -1;
    // The lowest number not in use, so a lone finger is always 0.
    int n = 0;
    while (std::any_of(ctx.fingers.begin(), ctx.fingers.end(), [n](const auto& f) { return f.second == n; })) ++n;
    ctx.fingers[id] = n;
    return n;
}

}  // namespace

// A negative value becomes huge as size_t, so the one bound check covers both ends.
std::string_view key_name(Key key) {
    const auto i = static_cast<size_t>(key);
    return i < std::size(KEY_NAMES) ? KEY_NAMES[i] : "Unknown";
}

// Each range test relies on SDL's codes and the Key values both running consecutively. Keypad 0 is
// handled apart because SDL places it after keypad 9, while Key has it before Kp1. Left and right
// modifiers give the same Key, so later code cannot tell them apart.
Key key_from_sdl(SDL_Keycode sym) {
    if (sym >= SDLK_a && sym <= SDLK_z) return offset(Key::A, sym - SDLK_a);
    if (sym >= SDLK_0 && sym <= SDLK_9) return offset(Key::Num0, sym - SDLK_0);
    if (sym >= SDLK_F1 && sym <= SDLK_F12) return offset(Key::F1, sym - SDLK_F1);
    if (sym >= SDLK_KP_1 && sym <= SDLK_KP_9) return offset(Key::Kp1, sym - SDLK_KP_1);
    switch (sym) {
        case SDLK_KP_0: return Key::Kp0;
        case SDLK_UP: return Key::Up;
        case SDLK_DOWN: return Key::Down;
        case SDLK_LEFT: return Key::Left;
        case SDLK_RIGHT: return Key::Right;
        case SDLK_ESCAPE: return Key::Escape;
        case SDLK_RETURN: return Key::Enter;
        case SDLK_RETURN2: return Key::Enter;
        case SDLK_KP_ENTER: return Key::KpEnter;
        case SDLK_SPACE: return Key::Space;
        case SDLK_TAB: return Key::Tab;
        case SDLK_BACKSPACE: return Key::Backspace;
        case SDLK_DELETE: return Key::Delete;
        case SDLK_INSERT: return Key::Insert;
        case SDLK_HOME: return Key::Home;
        case SDLK_END: return Key::End;
        case SDLK_PAGEUP: return Key::PageUp;
        case SDLK_PAGEDOWN: return Key::PageDown;
        case SDLK_LSHIFT:
        case SDLK_RSHIFT: return Key::Shift;
        case SDLK_LCTRL:
        case SDLK_RCTRL: return Key::Ctrl;
        case SDLK_LALT:
        case SDLK_RALT: return Key::Alt;
        case SDLK_LGUI:
        case SDLK_RGUI: return Key::Meta;
        case SDLK_MINUS: return Key::Minus;
        case SDLK_EQUALS: return Key::Equals;
        case SDLK_LEFTBRACKET: return Key::LeftBracket;
        case SDLK_RIGHTBRACKET: return Key::RightBracket;
        case SDLK_BACKSLASH: return Key::Backslash;
        case SDLK_SEMICOLON: return Key::Semicolon;
        case SDLK_QUOTE: return Key::Apostrophe;
        case SDLK_BACKQUOTE: return Key::Grave;
        case SDLK_COMMA: return Key::Comma;
        case SDLK_PERIOD: return Key::Period;
        case SDLK_SLASH: return Key::Slash;
        default: return Key::Unknown;
    }
}

// Undoes a centred fit with bars. For a 1600 x 900 window and an 800 x 600 logical area, scale is
// min(2, 1.5) = 1.5 and the bars are (200, 0), so window point (800, 450) becomes (400, 300).
// Points over the bars are not clamped: x = 50 gives -100. The size test keeps a zero-sized window
// from causing a division by zero.
Vector2 map_window_to_logical(Vector2 window_size, Vector2 point, Vector2 logical_size) {
    if (window_size.x <= 0 || window_size.y <= 0 || logical_size.x <= 0 || logical_size.y <= 0) return {};
    const float scale = std::min(window_size.x / logical_size.x, window_size.y / logical_size.y);
    const Vector2 bars = (window_size - logical_size * scale) / 2.0f;
    return (point - bars) / scale;
}

// A movement has no origin, so only the scale applies: at scale 1.5 a delta of (30, 0) becomes
// (20, 0). Subtracting the bars as well would add a false jump.
Vector2 scale_window_to_logical(Vector2 window_size, Vector2 delta, Vector2 logical_size) {
    if (window_size.x <= 0 || window_size.y <= 0 || logical_size.x <= 0 || logical_size.y <= 0) return {};
    const float scale = std::min(window_size.x / logical_size.x, window_size.y / logical_size.y);
    return delta / scale;
}

namespace {
// When the flag is clear the coordinates pass through as they came, without a second mapping.
Vector2 mouse_point(const SdlEventContext& ctx, Vector2 point) {
    return ctx.mouse_in_window_pixels ? map_window_to_logical(ctx.window_size, point) : point;
}
}  // namespace

// Gives nothing for events that have no counterpart here or are dropped on purpose. Finger presses
// and releases also change ctx.fingers, so an event should be translated once and in the order it
// arrived.
std::optional<InputEvent> from_sdl_event(const SDL_Event& e, SdlEventContext& ctx) {
    switch (e.type) {
        case SDL_KEYDOWN:
        case SDL_KEYUP: {
            KeyEvent k;
            k.key = key_from_sdl(e.key.keysym.sym);
            k.pressed = e.type == SDL_KEYDOWN;
            k.repeat = e.key.repeat != 0;
            k.unicode = key_unicode(k.key);
            return k;
        }
        case SDL_TEXTINPUT: return TextInputEvent{std::string(e.text.text)};
        case SDL_MOUSEBUTTONDOWN:
        case SDL_MOUSEBUTTONUP:
            // SDL can synthesize mouse events from touches; letting them through would report one
            // tap as both a click and a touch.
            if (e.button.which == SDL_TOUCH_MOUSEID) return std::nullopt;
            return MouseButtonEvent{mouse_point(ctx, Vector2(e.button.x, e.button.y)),
                                    mouse_button_from_sdl(e.button.button), e.type == SDL_MOUSEBUTTONDOWN};
        case SDL_MOUSEMOTION:
            if (e.motion.which == SDL_TOUCH_MOUSEID) return std::nullopt;
            if (!ctx.mouse_in_window_pixels)
                return MouseMotionEvent{Vector2(e.motion.x, e.motion.y), Vector2(e.motion.xrel, e.motion.yrel)};
            return MouseMotionEvent{mouse_point(ctx, Vector2(e.motion.x, e.motion.y)),
                                    scale_window_to_logical(ctx.window_size, Vector2(e.motion.xrel, e.motion.yrel))};
        case SDL_FINGERDOWN:
        case SDL_FINGERUP:
        case SDL_FINGERMOTION: {
            // The reverse case: a touch SDL made from the mouse, already covered by the mouse
            // events.
            if (e.tfinger.touchId == SDL_MOUSE_TOUCHID) return std::nullopt;
            // SDL gives finger positions as fractions of the window, so 0.5 in a 1600 wide window
            // is 800. They are scaled up to window pixels before mapping, whatever the mouse flag
            // says.
            const Vector2 window_point(e.tfinger.x * ctx.window_size.x, e.tfinger.y * ctx.window_size.y);
            const Vector2 pos = map_window_to_logical(ctx.window_size, window_point);
            if (e.type == SDL_FINGERMOTION) {
                const int index = finger_index(ctx, e.tfinger.fingerId, false);
                if (index < 0) return std::nullopt;  // a drag whose press we never saw
                const Vector2 rel = scale_window_to_logical(
                    ctx.window_size, Vector2(e.tfinger.dx * ctx.window_size.x, e.tfinger.dy * ctx.window_size.y));
                return TouchDragEvent{index, pos, rel};
            }
            const bool down = e.type == SDL_FINGERDOWN;
            // Only a press may take a new number; a release of an unknown finger gets -1 and is
            // dropped below.
            const int index = finger_index(ctx, e.tfinger.fingerId, down);
            if (!down) {
                if (index < 0) return std::nullopt;
                // The number was read above, so the release event still carries it while the entry
                // is freed for a later press.
                ctx.fingers.erase(e.tfinger.fingerId);
            }
            return TouchEvent{index, pos, down};
        }
        default: return std::nullopt;
    }
}

std::optional<Vector2> Input::touch_position(int index) const {
    const auto it = touches_.find(index);
    if (it == touches_.end()) return std::nullopt;
    return it->second;
}

// Updates the held state first and calls the listener last, so a listener that queries this object
// sees the event already applied. Text input matches no branch and changes no state; it only
// reaches the listener.
void Input::inject(const InputEvent& event) {
    std::visit(
        [this](const auto& ev) {
            using T = std::decay_t<decltype(ev)>;
            if constexpr (std::is_same_v<T, KeyEvent>) {
                // Leaves the lambda, not inject(), so the listener still hears of an unknown key.
                // Storing it would make unrelated unmapped keys share one held state.
                if (ev.key == Key::Unknown) return;
                if (ev.pressed) keys_.insert(ev.key);
                else keys_.erase(ev.key);
            } else if constexpr (std::is_same_v<T, MouseButtonEvent>) {
                // A click carries its own position, so the pointer is right even if no motion
                // event came before it.
                mouse_position_ = ev.position;
                if (ev.pressed) buttons_.insert(ev.button);
                else buttons_.erase(ev.button);
            } else if constexpr (std::is_same_v<T, MouseMotionEvent>) {
                mouse_position_ = ev.position;
            } else if constexpr (std::is_same_v<T, TouchEvent>) {
                if (ev.pressed) touches_[ev.index] = ev.position;
                else touches_.erase(ev.index);
            } else if constexpr (std::is_same_v<T, TouchDragEvent>) {
                // Also creates the entry if it is absent, so a drag injected without a press
                // counts as a touch.
                touches_[ev.index] = ev.position;
            }
        },
        event);
    if (listener_) listener_(event);
}

// Clears the state silently: the listener gets no release events, and the mouse position stays.
// Finger numbers live in SdlEventContext and are not reset here.
void Input::release_all() {
    keys_.clear();
    buttons_.clear();
    touches_.clear();
}

}  // namespace plume
