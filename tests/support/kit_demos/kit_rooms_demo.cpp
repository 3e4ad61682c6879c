// A headless game on the kit's room session, for online tests: its scene's state is a counter the
// host bumps on every capture, and it logs what the session and its hooks see. It reaches the
// rooms service through the website environment (GAME_WEBSITE_ROOT, GAME_CA_FILE,
// GAME_CONNECT_TO) and the room server at the address of its allocation.
//   kit_rooms_demo --settings FILE --user-data-dir DIR --commands FILE
// The settings file holds the kit's "corvane/online/..." settings. The commands file is read as it
// grows, one command a line: "create code", "create public", "join CODE", "action N", "leave",
// "quit". Runs until "quit" or SIGTERM.
#include <signal.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <thread>

#include "kit/managed_lobby_session.hpp"
#include "kit/room_session.hpp"
#include "plume/format.hpp"
#include "plume/log.hpp"
#include "plume/main_loop.hpp"
#include "plume/os.hpp"

namespace {

std::atomic<bool> stopping{false};

void say(const std::string& line) {
    plume::print("KIT_ROOMS_DEMO | " + line);
    std::fflush(stdout);
}

class CounterScene : public plume::Node, public corvane::CorvaneOnlineScene {
public:
    CounterScene() : Node("CounterScene") {}
    plume::Variant corvane_online_capture() override {
        plume::Dictionary state;
        state.set("counter", ++counter_);
        return state;
    }
    void corvane_online_apply(const plume::Dictionary& state) override {
        say("state | counter=" + std::to_string(state.get_int("counter", -1)));
    }
    void corvane_online_action(const plume::Dictionary& action, const std::string& player_id) override {
        say("action | from=" + player_id + " n=" + std::to_string(action.get_int("n", -1)));
    }

private:
    int64_t counter_ = 0;
};

// The lines added to a file since the last call; a line still being written waits.
class CommandFile {
public:
    explicit CommandFile(std::string path) : path_(std::move(path)) {}
    std::vector<std::string> new_lines() {
        std::vector<std::string> out;
        std::ifstream in(path_, std::ios::binary);
        if (!in) return out;
        in.seekg(static_cast<std::streamoff>(offset_));
        std::string rest((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        size_t start = 0;
        for (size_t end = rest.find('\n'); end != std::string::npos; end = rest.find('\n', start)) {
            out.push_back(rest.substr(start, end - start));
            start = end + 1;
        }
        offset_ += start;
        return out;
    }

private:
    std::string path_;
    size_t offset_ = 0;
};

}  // namespace

int main(int argc, char** argv) {
    std::string settings, user_dir, commands;
    for (int i = 1; i + 1 < argc; i += 2) {
        const std::string flag = argv[i];
        if (flag == "--settings") settings = argv[i + 1];
        else if (flag == "--user-data-dir") user_dir = argv[i + 1];
        else if (flag == "--commands") commands = argv[i + 1];
    }
    if (settings.empty() || user_dir.empty() || commands.empty()) {
        plume::print_error("usage: kit_rooms_demo --settings FILE --user-data-dir DIR --commands FILE");
        return 2;
    }
    if (!plume::load_project_settings(settings)) {
        plume::print_error("kit_rooms_demo: the settings file could not be read: " + settings);
        return 2;
    }
    plume::set_user_data_dir(user_dir);

    plume::SceneTree tree;
    auto scene = std::make_shared<CounterScene>();
    tree.root()->add_child(scene);
    tree.set_current_scene(scene);
    auto room = std::make_shared<corvane::CorvaneRoomSession>();
    tree.root()->add_child(room);
    corvane::CorvaneManagedLobbySession* managed = room->managed_session();
    if (!managed) {
        plume::print_error("kit_rooms_demo: no room session (is corvane/online/game_key set?)");
        return 2;
    }
    // The test machine has no keyring: the link's credentials stay in the user folder.
    managed->account().credential_settings.file_only = true;

    managed->connect("status_changed", [](const plume::Array& a) { say("status | " + a.get(0, "").as_text()); });
    managed->connect("lobby_changed", [](const plume::Array& a) {
        say("room | " + a.get(0, plume::Dictionary()).as_dictionary().get_string("room_code"));
    });
    room->connect("session_started", [&](const plume::Array& a) {
        say(std::string("started | host=") + (a.get(0, false).as_bool() ? "1" : "0") +
            " id=" + room->local_player_id());
    });
    room->connect("session_ended", [](const plume::Array&) { say("ended"); });

    ::signal(SIGTERM, [](int) { stopping = true; });
    CommandFile input(commands);
    size_t requests_said = 0;
    using clock = std::chrono::steady_clock;
    auto last = clock::now();
    say("ready");
    while (!stopping && !tree.is_quitting()) {
        for (const std::string& line : input.new_lines()) {
            std::istringstream words(line);
            std::string command, argument;
            words >> command >> argument;
            if (command == "create") managed->create_lobby(argument);
            else if (command == "join") managed->join_lobby(argument);
            else if (command == "action") {
                plume::Dictionary action;
                action.set("n", static_cast<int64_t>(std::atoll(argument.c_str())));
                room->send_action(action);
            } else if (command == "leave") room->leave_room();
            else if (command == "quit") stopping = true;
        }
        const auto now = clock::now();
        tree.step(std::chrono::duration<double>(now - last).count());
        last = now;
        const auto& made = managed->requests_made();
        for (; requests_said < made.size(); ++requests_said) say("request | " + made[requests_said]);
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    tree.finish();
    return 0;
}
