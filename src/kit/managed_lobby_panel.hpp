#pragma once
// The managed lobby session's small on-screen panel: a toggle at the top left ("Rooms", or "Room "
// and the code) and a card with the room line, create, join by code, the room list, the status line
// and the account and room buttons. It draws in its own layer over the game and keeps working while
// the game is paused; its buttons only call the session's operations.
//
// Signals:
//   closed()    the card was hidden
//   leaving()   the player chose "Leave room" (the session is cancelled right after)
#include <memory>
#include <string>
#include <vector>

#include "plume/line_edit.hpp"
#include "plume/math.hpp"
#include "plume/node.hpp"
#include "plume/variant.hpp"

namespace corvane {

class CorvaneManagedLobbySession;

namespace managed_lobby_panel_text {
inline constexpr const char* TITLE = "Play together";
inline constexpr const char* NO_ROOM = "Create a room or join your friends.";
inline constexpr const char* FIRST_STATUS = "Use your CORVANE account to play online.";
inline constexpr const char* NO_ROOMS = "No public rooms yet. Create the first one.";
}  // namespace managed_lobby_panel_text

class CorvaneManagedLobbyPanel : public plume::Node {
public:
    static constexpr int DRAW_LAYER = 90;
    static constexpr float CARD_WIDTH = 460.0f;
    static constexpr float MIN_CARD_WIDTH = 260.0f;
    static constexpr float BUTTON_HEIGHT = 40.0f;
    static constexpr int CODE_LENGTH = 16;
    static constexpr int VISIBLE_ROWS = 4;

    // A button (or the tick box, or the code field) where it is drawn.
    struct Control {
        std::string id;  // "toggle", "create", "invite_only", "refresh", "code", "join", "row",
                         // "link", "open_link", "copy_link", "copy_room", "leave", "close"
        std::string label;
        plume::Rect2 rect;
        std::string room_code;  // rows only
    };

    CorvaneManagedLobbyPanel();
    std::string class_name() const override { return "CorvaneManagedLobbyPanel"; }

    void configure(const std::shared_ptr<CorvaneManagedLobbySession>& session);
    // Shows the card; `list` also lists the rooms when the session is idle. A failure opens it
    // without listing, so the list's own status does not replace the failure's text.
    void show_panel(bool list = true);
    void hide_panel();

    bool card_visible() const { return card_visible_; }
    bool invite_only() const { return invite_only_; }
    const std::string& status_text() const { return status_; }
    const std::string& room_line() const { return room_line_; }
    std::string toggle_text() const;
    // The list's lines as drawn: the room rows' texts, or the empty-list line.
    std::vector<std::string> list_lines() const;
    // What is on screen now, in drawing order; the toggle first.
    std::vector<Control> controls() const;
    plume::Rect2 card_rect() const;
    plume::LineEdit& code_field() { return *code_; }
    // The card's width for a visible width: 460, but 24 short of the edge and never under 260.
    static float card_width(float visible_width);

protected:
    void enter_tree() override;
    void input(const plume::InputEvent& event) override;
    void draw(plume::Canvas& canvas) override;

private:
    struct Row {
        std::string text;
        std::string room_code;
    };
    void set_status(const std::string& text);
    void take_rooms(const plume::Variant& rows);
    void take_room(const plume::Dictionary& room);
    void activate(const Control& control);
    bool press(plume::Vector2 point);
    bool over_panel(plume::Vector2 point) const;
    std::vector<std::string> status_lines() const;
    void place_code_field();
    CorvaneManagedLobbySession* session() const { return session_.lock().get(); }

    std::weak_ptr<CorvaneManagedLobbySession> session_;
    std::shared_ptr<plume::LineEdit> code_;
    bool card_visible_ = false;
    bool invite_only_ = false;
    std::string status_;
    std::string room_code_;
    std::string room_line_;
    std::vector<Row> rows_;
    bool listed_ = false;
    int scroll_ = 0;
    float drag_ = 0.0f;
};

}  // namespace corvane
