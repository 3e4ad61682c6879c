// The lobby panel over a managed session at the real local service, pressed where it draws its
// controls: listing through the account link, the room rows, an invite-only room, copying codes,
// joining by row and by the code field, leaving; and the card's opening rules.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

#include "kit/kit_fixture.hpp"
#include "kit/managed_lobby_panel.hpp"
#include "kit/managed_lobby_session.hpp"
#include "plume/canvas_recording.hpp"
#include "plume/canvas_software.hpp"
#include "plume/json.hpp"
#include "plume/os.hpp"
#include "plume/text_layout.hpp"
#include "support/temp_dir.hpp"

using namespace marrowby::testing;
using corvane::CorvaneManagedLobbyPanel;
using plume::Dictionary;
namespace msg = corvane::managed_lobby_message;
namespace text = corvane::managed_lobby_panel_text;

namespace {

class KitManagedLobbyPanel : public RealtimeSuite {
protected:
    void SetUp() override {
        RealtimeSuite::SetUp();
        previous_user_dir_ = plume::user_data_dir();
        plume::set_user_data_dir(device_.path());
    }
    void TearDown() override {
        tree_.finish();
        plume::set_user_data_dir(previous_user_dir_);
    }

    void build() {
        session_ = std::make_shared<corvane::CorvaneManagedLobbySession>();
        corvane::WebsiteSettings website;
        website.website_root = "https://marrowby.test";
        website.api_base_url = "https://marrowby.test/api";
        website.http = service_->client_settings();
        session_->account().set_website(website);
        session_->account().set_clock(clock_);
        session_->account().credential_settings.folder = device_.file("credentials");
        session_->account().credential_settings.file_only = true;
        tree_.root()->add_child(session_);
        session_->configure("marrowby", "marrowby-v1", 4);
        panel_ = std::make_shared<CorvaneManagedLobbyPanel>();
        tree_.root()->add_child(panel_);
        panel_->configure(session_);
        panel_->connect("leaving", [this](const plume::Array&) { ++leaving_; });
        panel_->connect("closed", [this](const plume::Array&) { ++closed_; });
    }
    bool run_until(const std::function<bool()>& done) {
        return frames_until(
            [&] {
                clock_->advance_ms(100);
                tree_.step(0.0);
            },
            done, 20000);
    }
    void click(plume::Vector2 at) {
        tree_.push_input(plume::MouseButtonEvent{at, plume::MOUSE_BUTTON_LEFT, true});
        tree_.push_input(plume::MouseButtonEvent{at, plume::MOUSE_BUTTON_LEFT, false});
        tree_.step(0.0);
    }
    // Presses the control drawn with this id (and, for rows, this room code).
    void press(const std::string& id, const std::string& room_code = "") {
        for (const auto& c : panel_->controls())
            if (c.id == id && (room_code.empty() || c.room_code == room_code))
                return click(c.rect.position + c.rect.size * 0.5f);
        ADD_FAILURE() << "no control " << id << " " << room_code;
    }
    std::vector<std::string> drawn_texts() {
        plume::RecordingCanvas canvas;
        tree_.draw(canvas);
        return canvas.texts();
    }
    bool idle() { return !session_->active() && session_->operation().empty(); }
    size_t public_rooms(const std::string& token) {
        const auto reply = calls_->get("/api/games/rooms/list?game_key=marrowby&protocol_version=marrowby-v1",
                                       {{"Authorization", "Bearer " + token}});
        return ServiceCalls::record(reply).get("lobbies", plume::Array()).as_array().size();
    }
    void render(const std::string& name) {
        plume::RecordingCanvas recording;
        tree_.draw(recording);
        EXPECT_EQ(plume::describe_text_layout(plume::check_text_layout(recording)), std::vector<std::string>{});
        plume::SoftwareCanvas picture;
        picture.begin_frame();
        picture.clear(plume::Color{0.3f, 0.35f, 0.3f, 1.0f});
        tree_.draw(picture);
        picture.end_frame();
        const std::filesystem::path frames = std::filesystem::path(MARROWBY_BUILD_DIR) / "test_frames";
        std::filesystem::create_directories(frames);
        picture.save_png((frames / (name + ".png")).string());
    }

    std::shared_ptr<plume::TestClock> clock_ = std::make_shared<plume::TestClock>(plume::system_clock()->unix_time());
    TempDir device_{"kit-lobby-panel"};
    std::string previous_user_dir_;
    plume::SceneTree tree_;
    std::shared_ptr<corvane::CorvaneManagedLobbySession> session_;
    std::shared_ptr<CorvaneManagedLobbyPanel> panel_;
    int leaving_ = 0, closed_ = 0;
};

TEST_F(KitManagedLobbyPanel, ButtonsDriveTheSessionWhereTheyAreDrawn) {
    ASSERT_EQ(heartbeat(heartbeat_body("panel-server")).status, 200);
    const std::string other = link_account("panelhost");
    const auto made = ServiceCalls::record(calls_->post("/api/games/rooms/create",
                                                        rec({{"game_key", "marrowby"},
                                                             {"protocol_version", "marrowby-v1"},
                                                             {"visibility", "public"},
                                                             {"max_players", 4}}),
                                                        other));
    const std::string public_code = made.get("lobby", Dictionary()).as_dictionary().get_string("room_code");
    ASSERT_FALSE(public_code.empty()) << plume::json_write(made);
    build();

    EXPECT_EQ(drawn_texts(), std::vector<std::string>{"Rooms"}) << "the card is hidden at first";
    // Opening the card lists the rooms; unlinked, that waits for the link and shows its code.
    press("toggle");
    ASSERT_TRUE(panel_->card_visible());
    ASSERT_TRUE(run_until([&] { return panel_->status_text().starts_with("Link code: "); }));
    const std::string pair_code = session_->account().pair_code;
    press("copy_link");
    EXPECT_EQ(plume::clipboard(), pair_code);
    EXPECT_EQ(panel_->status_text(), msg::CODE_COPIED);
    ASSERT_EQ(admin("/_local/pair/approve", rec({{"pair_code", pair_code}, {"username", "panelguest"}})).status, 200);
    ASSERT_TRUE(run_until([&] { return !panel_->list_lines().empty(); }));
    ASSERT_EQ(panel_->list_lines().size(), 1u);
    EXPECT_TRUE(panel_->list_lines()[0].ends_with(" · " + public_code + " · 1/4 · Join")) << panel_->list_lines()[0];
    EXPECT_EQ(panel_->status_text(), msg::LISTED);
    for (const auto& c : panel_->controls()) {
        EXPECT_GE(c.rect.size.y, CorvaneManagedLobbyPanel::BUTTON_HEIGHT) << c.id;
    }
    render("kit_lobby_panel_list");

    // An invite-only room stays off the public list; its code is on the toggle and copied.
    press("invite_only");
    EXPECT_TRUE(panel_->invite_only());
    press("create");
    ASSERT_TRUE(run_until([&] { return !session_->current_lobby().empty() && session_->operation().empty(); }));
    const std::string own_code = session_->current_lobby().get_string("room_code");
    EXPECT_EQ(panel_->toggle_text(), "Room " + own_code);
    EXPECT_EQ(panel_->room_line(), "Room code: " + own_code);
    EXPECT_EQ(public_rooms(other), 1u);
    press("copy_room");
    EXPECT_EQ(plume::clipboard(), own_code);
    render("kit_lobby_panel_room");
    press("leave");
    EXPECT_EQ(leaving_, 1);
    ASSERT_TRUE(run_until([&] { return idle(); }));
    EXPECT_EQ(panel_->room_line(), text::NO_ROOM);
    EXPECT_EQ(panel_->toggle_text(), "Rooms");

    // A row joins its room.
    press("refresh");
    ASSERT_TRUE(run_until([&] { return session_->operation().empty(); }));
    press("row", public_code);
    ASSERT_TRUE(run_until([&] { return !session_->current_lobby().empty() && session_->operation().empty(); }));
    EXPECT_EQ(session_->current_lobby().get_string("room_code"), public_code);
    press("leave");
    ASSERT_TRUE(run_until([&] { return idle(); }));

    // Typed into the field, lower case, Enter joins: the session upper-cases the code.
    press("code");
    EXPECT_TRUE(panel_->code_field().has_focus());
    std::string lower = public_code;
    for (char& ch : lower) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
    tree_.push_input(plume::TextInputEvent{lower + "XXXXXXXXXXXXXXXX"});
    EXPECT_EQ(panel_->code_field().get_text().size(), 16u) << "the field holds at most 16 characters";
    panel_->code_field().set_text(lower);
    tree_.push_input(plume::KeyEvent{plume::Key::Enter, true});
    ASSERT_TRUE(run_until([&] { return !session_->current_lobby().empty() && session_->operation().empty(); }));
    EXPECT_EQ(session_->current_lobby().get_string("room_code"), public_code);

    press("close");
    EXPECT_FALSE(panel_->card_visible());
    EXPECT_EQ(closed_, 1);
    session_->cancel();
    ASSERT_TRUE(run_until([&] { return idle() && session_->cleanup_queue_size() == 0; }));
}

TEST_F(KitManagedLobbyPanel, StatusTextsOpenTheCardAndNothingActsWithoutASession) {
    {
        auto bare = std::make_shared<CorvaneManagedLobbyPanel>();
        tree_.root()->add_child(bare);
        const auto toggle = bare->controls().front().rect;
        click(toggle.position + toggle.size * 0.5f);
        EXPECT_FALSE(bare->card_visible()) << "no session, no card";
        bare->queue_free();
        tree_.step(0.0);
    }
    build();
    struct Case {
        const char* status;
        bool opens;
    } cases[] = {
        {"The room could not be reached. Please try again.", true},
        {"Your website session is unavailable. Sign in and reload the game.", true},
        {"The room ENDED. Open Rooms to play again.", true},
        {"Connecting to your room…", false},
    };
    for (const Case& c : cases) {
        panel_->hide_panel();
        session_->emit_signal("status_changed", std::string(c.status));
        EXPECT_EQ(panel_->card_visible(), c.opens) << c.status;
        EXPECT_EQ(panel_->status_text(), c.status);
        EXPECT_TRUE(session_->operation().empty()) << "opening for a status does not list";
    }
    // A long status wraps inside the card.
    session_->emit_signal("status_changed", std::string(300, 'w') + " could not " + std::string(40, 'x'));
    render("kit_lobby_panel_status");

    for (const auto& [visible, width] : std::vector<std::pair<float, float>>{{1280, 460}, {400, 376}, {200, 260}})
        EXPECT_EQ(CorvaneManagedLobbyPanel::card_width(visible), width) << visible;
}

}  // namespace
