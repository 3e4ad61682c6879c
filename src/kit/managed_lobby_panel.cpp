/*
 * Draws and operates the room card over the game: a toggle button that stays on screen and, when
 * open, a card with room actions, a code field, a scrolling list and status text. Session signals
 * arrive through set_status, take_rooms and take_room, which store text and ask for a redraw;
 * input goes the other way, from input through press to activate, which calls the session.
 * controls computes the layout afresh on each call, and drawing, hit testing and the code field
 * all use it, so they agree on where things are. card_rect repeats the same sums for the card's
 * height and has to change along with it.
 */
#include "kit/managed_lobby_panel.hpp"

#include <algorithm>

#include "kit/managed_lobby_session.hpp"
#include "plume/canvas.hpp"
#include "plume/format.hpp"
#include "plume/input.hpp"
#include "plume/main_loop.hpp"
#include "plume/os.hpp"
#include "plume/text.hpp"

namespace corvane {

namespace text = managed_lobby_panel_text;

namespace {

constexpr float MARGIN = 12.0f, PAD = 14.0f, GAP = 8.0f, ROW_GAP = 4.0f, STATUS_LINE = 20.0f;
constexpr float TOGGLE_W = 200.0f, JOIN_W = 96.0f;
constexpr int TITLE_SIZE = 22, TEXT_SIZE = 16, BUTTON_SIZE = 14, STATUS_SIZE = 15;
// From the card's top to its first row of buttons: the title and the room line.
constexpr float HEADER = PAD + 70.0f;
constexpr size_t STATUS_MAX_LINES = 6;

const plume::Color CARD{0.08f, 0.10f, 0.14f, 0.95f};
const plume::Color EDGE{0.45f, 0.62f, 0.85f, 1.0f};
const plume::Color BUTTON{0.18f, 0.26f, 0.38f, 1.0f};
const plume::Color FIELD{0.04f, 0.05f, 0.08f, 1.0f};
const plume::Color LIST{0.05f, 0.07f, 0.10f, 1.0f};
const plume::Color TEXT{0.94f, 0.95f, 0.97f, 1.0f};
const plume::Color MUTED{0.70f, 0.74f, 0.80f, 1.0f};

// Changes ASCII letters alone; the bytes of other UTF-8 characters pass through untouched.
std::string lower_ascii(std::string s) {
    for (char& c : s)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return s;
}

// The text cut at a code point and ended with "…" so that it fits `width`.
std::string ellipsize(const std::string& s, int size, float width) {
    if (plume::string_size(s, size).x <= width) return s;
    std::u32string points = plume::utf8_decode(s);
    // Drops one code point at a time and measures again with the ellipsis added: "Lobby", "Lobb…",
    // "Lob…". If no cut fits, the bare ellipsis is returned even when it is wider than `width`.
    while (!points.empty()) {
        points.pop_back();
        const std::string cut = plume::utf8_encode(points) + "…";
        if (plume::string_size(cut, size).x <= width) return cut;
    }
    return "…";
}

// Greedy word wrap by measured width; a word wider than the line is cut with an ellipsis.
std::vector<std::string> wrap(const std::string& s, int size, float width) {
    std::vector<std::string> lines;
    std::string line;
    size_t at = 0;
    while (at < s.size()) {
        size_t space = s.find(' ', at);
        if (space == std::string::npos) space = s.size();
        const std::string word = s.substr(at, space - at);
        const std::string candidate = line.empty() ? word : line + " " + word;
        // At 10 units a character and a width of 90, "Room code copied" gives "Room code", which
        // is exactly 90 and stays, then "copied". At a width of 80 each word gets its own line.
        if (!line.empty() && plume::string_size(candidate, size).x > width) {
            lines.push_back(line);
            line = ellipsize(word, size, width);
        } else {
            // The first word of the text has no line to break from, so it is cut here if it is too
            // wide.
            line = line.empty() ? ellipsize(candidate, size, width) : candidate;
        }
        at = space + 1;
    }
    if (!line.empty()) lines.push_back(line);
    return lines;
}

// Three equal buttons across a row.
std::vector<plume::Rect2> thirds(float x, float y, float width) {
    // Two gaps separate three buttons: a width of 316 gives (316 - 16) / 3 = 100 each, at x, x +
    // 108 and x + 216.
    const float w = (width - 2 * GAP) / 3.0f;
    return {{x, y, w, CorvaneManagedLobbyPanel::BUTTON_HEIGHT},
            {x + w + GAP, y, w, CorvaneManagedLobbyPanel::BUTTON_HEIGHT},
            {x + 2 * (w + GAP), y, w, CorvaneManagedLobbyPanel::BUTTON_HEIGHT}};
}

}  // namespace

CorvaneManagedLobbyPanel::CorvaneManagedLobbyPanel() : Node("CorvaneManagedLobbyPanel") {
    add_user_signal("closed");
    add_user_signal("leaving");
    set_draw_layer(DRAW_LAYER);
    status_ = text::FIRST_STATUS;
    room_line_ = text::NO_ROOM;
    code_ = std::make_shared<plume::LineEdit>();
    code_->set_name("RoomCode");
    code_->set_max_length(CODE_LENGTH);
    plume::LineEdit::Style style;
    style.placeholder = "Room code";
    style.font_size = TEXT_SIZE;
    style.text_color = TEXT;
    style.placeholder_color = MUTED;
    style.caret_color = TEXT;
    code_->set_style(style);
    code_->set_visible(false);
    add_child(code_);
    // Submitting the field takes the same path as the Join button. That action reads the text from
    // code_, so the control needs no rectangle or room code.
    code_->connect("text_submitted", plume::Callable(this, "join_code", [this](const plume::Array&) {
                       activate({"join", "Join", {}, {}});
                   }));
}

float CorvaneManagedLobbyPanel::card_width(float visible_width) {
    // 24 is twice MARGIN, so the card leaves the same gap on both sides: a view 400 wide offers
    // 376 before the two limits apply. The minimum wins over the view, so on a very narrow one the
    // card may reach past the edge.
    return std::max(MIN_CARD_WIDTH, std::min(CARD_WIDTH, visible_width - 24.0f));
}

void CorvaneManagedLobbyPanel::enter_tree() { set_runs_while_paused(true); }

// The session is used through its signals and the session() accessor. A null session connects
// nothing, and activate then ignores the controls.
void CorvaneManagedLobbyPanel::configure(const std::shared_ptr<CorvaneManagedLobbySession>& session) {
    session_ = session;
    if (!session) return;
    session->connect("status_changed", plume::Callable(this, "status", [this](const plume::Array& args) {
                         set_status(args.get(0, "").as_text());
                     }));
    session->connect("lobbies_received", plume::Callable(this, "rooms", [this](const plume::Array& args) {
                         take_rooms(args.get(0, plume::Array()));
                     }));
    session->connect("lobby_changed", plume::Callable(this, "room", [this](const plume::Array& args) {
                         take_room(args.get(0, plume::Dictionary()).as_dictionary());
                     }));
    // A room joined before this call sends no signal now, so the current one is fetched once.
    take_room(session->current_lobby());
}

// card_visible_ has to be set before place_code_field, because controls returns just the toggle
// for a closed card and the field would not be placed.
void CorvaneManagedLobbyPanel::show_panel(bool list) {
    card_visible_ = true;
    code_->set_visible(true);
    place_code_field();
    queue_redraw();
    // A listing is requested when the caller wants one and the session is not active.
    if (CorvaneManagedLobbySession* s = session(); list && s && !s->active()) s->list_lobbies();
}

void CorvaneManagedLobbyPanel::hide_panel() {
    card_visible_ = false;
    code_->set_visible(false);
    // Without this the hidden field could keep the keyboard focus.
    code_->release_focus();
    queue_redraw();
    emit_signal("closed");
}

std::string CorvaneManagedLobbyPanel::toggle_text() const {
    return room_code_.empty() ? std::string("Rooms") : "Room " + room_code_;
}

void CorvaneManagedLobbyPanel::set_status(const std::string& status) {
    status_ = status;
    queue_redraw();
    // Bad news opens a closed card so that the player sees it: "Rooms UNAVAILABLE" is lowered and
    // matches "unavailable". An open card already shows the text.
    if (card_visible_) return;
    const std::string lower = lower_ascii(status);
    for (const char* word : {"could not", "unavailable", "ended"}) {
        if (lower.find(word) != std::string::npos) {
            // Opened without a listing, so a failure does not itself set off another request.
            show_panel(false);
            return;
        }
    }
}

void CorvaneManagedLobbyPanel::take_rooms(const plume::Variant& rows) {
    rows_.clear();
    // Set even when the payload is not an array; the card then shows the message for no rooms.
    listed_ = true;
    // The new list may be shorter than the old one, and a kept offset could start past its end.
    scroll_ = 0;
    if (rows.is_array())
        for (const plume::Variant& row : rows.as_array())
            if (row.is_dictionary())
                rows_.push_back(
                    {managed_lobby_row_text(row.as_dictionary()), row.as_dictionary().get_string("room_code")});
    queue_redraw();
}

void CorvaneManagedLobbyPanel::take_room(const plume::Dictionary& room) {
    // The toggle's label is built from this code too, so it changes with the redraw; an empty code
    // means no room.
    room_code_ = room.get_string("room_code");
    room_line_ = room_code_.empty() ? std::string(text::NO_ROOM) : "Room code: " + room_code_;
    queue_redraw();
}

// Tells "no answer yet", which is no lines, from "answered with no rooms", which is one line with
// the message.
std::vector<std::string> CorvaneManagedLobbyPanel::list_lines() const {
    if (!listed_) return {};
    if (rows_.empty()) return {text::NO_ROOMS};
    std::vector<std::string> out;
    for (const Row& r : rows_) out.push_back(r.text);
    return out;
}

plume::Rect2 CorvaneManagedLobbyPanel::card_rect() const {
    const float width = card_width(plume::LOGICAL_SIZE.x);
    const float list_h = VISIBLE_ROWS * (BUTTON_HEIGHT + ROW_GAP) - ROW_GAP;
    // An empty status still takes one line of 20, and three lines take 60, so the card grows
    // downwards with the text.
    const float status_h = std::max<size_t>(1, status_lines().size()) * STATUS_LINE;
    // From the top: header, two button rows, the list, the status, two more button rows, padding.
    // The subtracted GAP is the one after the last row, which PAD replaces.
    const float h =
        HEADER + 2 * (BUTTON_HEIGHT + GAP) + list_h + GAP + status_h + GAP + 2 * (BUTTON_HEIGHT + GAP) - GAP + PAD;
    return {MARGIN, MARGIN + BUTTON_HEIGHT + GAP, width, h};
}

// Shared by the card's height, the lower buttons and the drawing, so the number of lines is the
// same in all three.
std::vector<std::string> CorvaneManagedLobbyPanel::status_lines() const {
    std::vector<std::string> lines = wrap(status_, STATUS_SIZE, card_width(plume::LOGICAL_SIZE.x) - 2 * PAD);
    if (lines.size() > STATUS_MAX_LINES) {
        lines.resize(STATUS_MAX_LINES);
        // Marks that text was left out: of eight wrapped lines six stay, and the sixth is
        // shortened until the ellipsis fits as well.
        lines.back() = ellipsize(lines.back() + " …", STATUS_SIZE, card_width(plume::LOGICAL_SIZE.x) - 2 * PAD);
    }
    return lines;
}

// Returns the controls usable right now. The toggle has to stay first, since over_panel and draw
// take it from the front, and it is the one control of a closed card.
std::vector<CorvaneManagedLobbyPanel::Control> CorvaneManagedLobbyPanel::controls() const {
    std::vector<Control> out;
    out.push_back({"toggle", toggle_text(), {MARGIN, MARGIN, TOGGLE_W, BUTTON_HEIGHT}, {}});
    if (!card_visible_) return out;
    const plume::Rect2 card = card_rect();
    const float x = card.position.x + PAD, inner = card.size.x - 2 * PAD;
    float y = card.position.y + HEADER;
    std::vector<plume::Rect2> row = thirds(x, y, inner);
    out.push_back({"create", "Create room", row[0], {}});
    out.push_back({"invite_only", "Invite only", row[1], {}});
    out.push_back({"refresh", "Refresh", row[2], {}});
    y += BUTTON_HEIGHT + GAP;
    out.push_back({"code", "", {x, y, inner - JOIN_W - GAP, BUTTON_HEIGHT}, {}});
    out.push_back({"join", "Join", {x + inner - JOIN_W, y, JOIN_W, BUTTON_HEIGHT}, {}});
    y += BUTTON_HEIGHT + GAP;
    // scroll_ is the index of the first shown row; rows outside the window get no control, so they
    // are neither drawn nor clickable.
    const int last = std::min<int>(static_cast<int>(rows_.size()), scroll_ + VISIBLE_ROWS);
    float row_y = y;
    for (int i = scroll_; i < last; ++i) {
        out.push_back({"row", rows_[i].text, {x, row_y, inner, BUTTON_HEIGHT}, rows_[i].room_code});
        row_y += BUTTON_HEIGHT + ROW_GAP;
    }
    // Moves past the full list area however many rows were added, so the buttons below do not
    // shift with the number of rooms.
    y += VISIBLE_ROWS * (BUTTON_HEIGHT + ROW_GAP) - ROW_GAP + GAP;
    y += std::max<size_t>(1, status_lines().size()) * STATUS_LINE + GAP;
    row = thirds(x, y, inner);
    out.push_back({"link", "Link account", row[0], {}});
    out.push_back({"open_link", "Open account link", row[1], {}});
    out.push_back({"copy_link", "Copy link code", row[2], {}});
    y += BUTTON_HEIGHT + GAP;
    row = thirds(x, y, inner);
    out.push_back({"copy_room", "Copy room code", row[0], {}});
    out.push_back({"leave", "Leave room", row[1], {}});
    out.push_back({"close", "Close", row[2], {}});
    return out;
}

// Takes its own data from the control, such as a row's room code, and not from rows_, so a new
// list arriving during the call cannot change which room is joined.
void CorvaneManagedLobbyPanel::activate(const Control& control) {
    CorvaneManagedLobbySession* s = session();
    if (!s) return;
    const std::string& id = control.id;
    if (id == "toggle") {
        if (card_visible_) hide_panel();
        else show_panel();
    } else if (id == "create") {
        // The switch is read at this moment; flipping it later does not affect a room already
        // requested.
        s->create_lobby(invite_only_ ? "code" : "public");
    } else if (id == "invite_only") {
        invite_only_ = !invite_only_;
        queue_redraw();
    } else if (id == "refresh") {
        s->list_lobbies();
    } else if (id == "join") {
        s->join_lobby(code_->get_text());
    } else if (id == "row") {
        s->join_lobby(control.room_code);
    } else if (id == "link") {
        s->link_account();
    } else if (id == "open_link") {
        s->open_approval();
    } else if (id == "copy_link") {
        s->copy_pair_code();
    } else if (id == "copy_room") {
        const std::string code = s->current_lobby().get_string("room_code");
        // Without a room the clipboard keeps what it had.
        if (!code.empty()) plume::set_clipboard(code);
    } else if (id == "leave") {
        // Sent ahead of cancel, so listeners hear of the departure before the session is told to
        // stop.
        emit_signal("leaving");
        s->cancel();
    } else if (id == "close") {
        hide_panel();
    }
}

// The card's blank areas count as panel, so clicks there do not reach the game. The toggle is
// tested separately because it lies above the card.
bool CorvaneManagedLobbyPanel::over_panel(plume::Vector2 point) const {
    if (card_visible_ && card_rect().has_point(point)) return true;
    return controls().front().rect.has_point(point);
}

// Returns whether the panel claims the point. A point outside takes the focus from the code field
// and leaves the event to others.
bool CorvaneManagedLobbyPanel::press(plume::Vector2 point) {
    if (!over_panel(point)) {
        code_->release_focus();
        return false;
    }
    // The list is a snapshot that lives for the whole loop, so `c` stays valid even if activate
    // closes the card or changes the rows.
    for (const Control& c : controls()) {
        if (!c.rect.has_point(point)) continue;
        if (c.id == "code") {
            code_->grab_focus();
        } else {
            code_->release_focus();
            activate(c);
        }
        return true;
    }
    // On the card but not on a control: the click is claimed, and its one effect is to end typing.
    code_->release_focus();
    return true;
}

// Buttons act on release. The press itself is claimed when it lands on the panel, so that the game
// does not react to it.
void CorvaneManagedLobbyPanel::input(const plume::InputEvent& event) {
    bool handled = false;
    if (const auto* mouse = std::get_if<plume::MouseButtonEvent>(&event)) {
        if (mouse->button == plume::MOUSE_BUTTON_LEFT)
            handled = mouse->pressed ? over_panel(mouse->position) : press(mouse->position);
    } else if (const auto* touch = std::get_if<plume::TouchEvent>(&event)) {
        handled = touch->pressed ? over_panel(touch->position) : press(touch->position);
    } else if (const auto* drag = std::get_if<plume::TouchDragEvent>(&event)) {
        // Dragging over the card scrolls the room list a row at a time.
        if (card_visible_ && card_rect().has_point(drag->position)) {
            // Movement adds up until it is worth a row, and the remainder carries over to the next
            // event. Dragging upwards gives negative values and moves on to later rows.
            drag_ += drag->relative.y;
            // The offset at which the last room sits in the last visible place; 0 when all rooms
            // fit, which stops scrolling.
            const int max_scroll = std::max(0, static_cast<int>(rows_.size()) - VISIBLE_ROWS);
            while (drag_ <= -BUTTON_HEIGHT && scroll_ < max_scroll) drag_ += BUTTON_HEIGHT, ++scroll_;
            while (drag_ >= BUTTON_HEIGHT && scroll_ > 0) drag_ -= BUTTON_HEIGHT, --scroll_;
            handled = true;
        }
    } else if (std::holds_alternative<plume::KeyEvent>(event) || std::holds_alternative<plume::TextInputEvent>(event)) {
        // Typing into the code field stays out of the game.
        handled = card_visible_ && code_->has_focus();
    }
    if (handled && get_tree()) get_tree()->set_input_as_handled();
}

void CorvaneManagedLobbyPanel::place_code_field() {
    // Inset by 10 on each side, so the text keeps clear of the frame that draw paints at the full
    // rectangle. With the card closed there is no "code" control and the field stays put.
    for (const Control& c : controls())
        if (c.id == "code")
            code_->set_rect({c.rect.position.x + 10.0f, c.rect.position.y, c.rect.size.x - 20.0f, c.rect.size.y});
}

// Paints back to front: the card and the list background first, then the controls and texts that
// lie on them.
void CorvaneManagedLobbyPanel::draw(plume::Canvas& canvas) {
    canvas.begin_cover();
    const std::vector<Control> shown = controls();
    auto button = [&](const Control& c) {
        canvas.begin_group();
        canvas.draw_rect(c.rect, BUTTON);
        canvas.draw_rect(c.rect, EDGE, false, 1.0f);
        // The baseline that centres the text by its ascent, raised by 2: a 40 high button with an
        // ascent of 14 puts it 27 - 2 = 25 below the top.
        const float baseline = c.rect.position.y + (c.rect.size.y + canvas.font_ascent(BUTTON_SIZE)) * 0.5f - 2.0f;
        canvas.draw_string({c.rect.position.x, baseline}, ellipsize(c.label, BUTTON_SIZE, c.rect.size.x - 6.0f),
                           BUTTON_SIZE, TEXT, plume::TextAlign::CENTER, c.rect.size.x);
        canvas.end_group();
    };
    // Drawn before the early return, because it is there with the card closed as well; the loop
    // below skips it.
    button(shown.front());
    if (!card_visible_) return;

    const plume::Rect2 card = card_rect();
    const float x = card.position.x + PAD, inner = card.size.x - 2 * PAD;
    canvas.begin_group();
    canvas.draw_rect(card, CARD);
    canvas.draw_rect(card, EDGE, false, 2.0f);
    float y = card.position.y + PAD + 22.0f;
    canvas.draw_string({x, y}, text::TITLE, TITLE_SIZE, TEXT);
    y += 30.0f;
    canvas.draw_string({x, y}, ellipsize(room_line_, TEXT_SIZE, inner), TEXT_SIZE, MUTED);
    const float list_y = card.position.y + HEADER + 2 * (BUTTON_HEIGHT + GAP);
    const float list_h = VISIBLE_ROWS * (BUTTON_HEIGHT + ROW_GAP) - ROW_GAP;
    canvas.draw_rect({x, list_y, inner, list_h}, LIST);
    for (const Control& c : shown) {
        if (c.id == "toggle") continue;
        if (c.id == "invite_only") {
            canvas.begin_group();
            // An 18 wide box 6 from the left edge. Its label starts 32 in and may take the width
            // less 38, which leaves 6 free on the right.
            const plume::Rect2 box{c.rect.position.x + 6.0f, c.rect.position.y + 11.0f, 18.0f, 18.0f};
            canvas.draw_rect(box, FIELD);
            canvas.draw_rect(box, EDGE, false, 1.0f);
            // A 10 wide square with a margin of 4 on each side marks the switch as on.
            if (invite_only_) canvas.draw_rect({box.position.x + 4.0f, box.position.y + 4.0f, 10.0f, 10.0f}, TEXT);
            const float baseline = c.rect.position.y + (c.rect.size.y + canvas.font_ascent(BUTTON_SIZE)) * 0.5f - 2.0f;
            canvas.draw_string({box.position.x + 26.0f, baseline},
                               ellipsize(c.label, BUTTON_SIZE, c.rect.size.x - 38.0f), BUTTON_SIZE, TEXT);
            canvas.end_group();
        } else if (c.id == "code") {
            canvas.draw_rect(c.rect, FIELD);
            // The brighter frame shows that keys go to the field; the text itself belongs to the
            // LineEdit child.
            canvas.draw_rect(c.rect, code_->has_focus() ? TEXT : EDGE, false, 1.0f);
        } else {
            button(c);
        }
    }
    if (rows_.empty()) {
        // Before the first answer the list area stays blank, so a player is not told that there
        // are no rooms too early.
        if (listed_)
            canvas.draw_string({x + 10.0f, list_y + 26.0f}, ellipsize(text::NO_ROOMS, TEXT_SIZE, inner - 20.0f),
                               TEXT_SIZE, MUTED);
    }
    // y is a text baseline here, 15 below the top of the status area that controls leaves between
    // the list and the lower buttons.
    y = list_y + list_h + GAP + 15.0f;
    for (const std::string& line : status_lines()) {
        canvas.draw_string({x, y}, line, STATUS_SIZE, TEXT);
        y += STATUS_LINE;
    }
    canvas.end_group();
    // Keeps the child field on the rectangle of the layout just drawn.
    place_code_field();
}

}  // namespace corvane
