#pragma once
// The real service and the kit's room server program, one per test in a region of its own (so the
// service sends the test's players to it), with lobbies and allocations from the service's real
// chain.
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "game/build_environment.hpp"
#include "kit/kit_fixture.hpp"
#include "plume/json.hpp"
#include "support/child_process.hpp"

namespace marrowby::testing {

inline constexpr const char* ROOM_GAME = "roomdemo";
inline constexpr const char* ROOM_PROTOCOL = "roomdemo-rooms-v1";

class RoomServerSuite : public RealtimeSuite {
protected:
    struct Server {
        std::unique_ptr<ChildProcess> process;
        int port = 0;
        int web_port = 0;
        std::string region;
        std::string drain_file;
    };
    struct Lobby {
        std::string lobby_id;
        std::vector<std::string> tokens;  // the host's first
    };

    std::string settings_file() const {
        const std::string path = dir_->file("room-settings.json");
        std::ofstream(path) << plume::json_write(
            rec({{"corvane/online/game_key", ROOM_GAME}, {"corvane/online/server_capacity", 8}}));
        return path;
    }

    std::vector<std::string> server_env(const std::string& name, int port, int web_port) const {
        return kit_server_environment("rooms-" + name, "region-" + name, service_->port(), port, web_port,
                                      dir_->file("realtime.secret"), dir_->file("drain-" + name));
    }

    // Later entries of `overrides` replace the variable of the same name.
    Server start_server(const std::string& name, const std::vector<std::string>& overrides = {},
                        std::vector<std::string> args = {}) {
        Server s;
        s.port = free_udp_port();
        s.web_port = closed_loopback_port();
        s.region = "region-" + name;
        s.drain_file = dir_->file("drain-" + name);
        std::vector<std::string> env = server_env(name, s.port, s.web_port);
        for (const std::string& o : overrides) {
            const std::string key = o.substr(0, o.find('=') + 1);
            for (std::string& e : env)
                if (e.rfind(key, 0) == 0) e = o;
        }
        if (args.empty()) args = {"--settings", settings_file()};
        s.process = std::make_unique<ChildProcess>(CORVANE_ROOM_SERVER, args, dir_->file(name + ".log"), env);
        return s;
    }
    Server running_server(const std::string& name) {
        Server s = start_server(name);
        EXPECT_TRUE(s.process->wait_for_output("heartbeat_ok")) << s.process->log();
        return s;
    }

    // A code lobby of `name`_host with `members` more accounts joined by its code.
    Lobby lobby_of(const std::string& name, int members) {
        Lobby lobby;
        lobby.tokens.push_back(link_account(name + "_host"));
        const auto made =
            ServiceCalls::record(calls_->post("/api/games/marrowby-native/lobbies/create",
                                              rec({{"visibility", "code"}, {"max_players", 4}}), lobby.tokens[0]))
                .get("lobby", plume::Dictionary())
                .as_dictionary();
        lobby.lobby_id = made.get_string("lobby_id");
        for (int i = 1; i <= members; ++i) {
            lobby.tokens.push_back(link_account(name + "_p" + std::to_string(i)));
            const auto joined = calls_->post("/api/games/marrowby-native/lobbies/join",
                                             rec({{"room_code", made.get_string("code")}}), lobby.tokens.back());
            EXPECT_EQ(joined.status, 200) << joined.body;
        }
        return lobby;
    }

    // A kit room of `name`_host with `members` more accounts joined by its code.
    Lobby kit_room_of(const std::string& name, int members) {
        Lobby room;
        room.tokens.push_back(link_account(name + "_host"));
        const auto made = ServiceCalls::record(calls_->post("/api/games/rooms/create",
                                                            rec({{"game_key", ROOM_GAME},
                                                                 {"protocol_version", ROOM_PROTOCOL},
                                                                 {"visibility", "code"},
                                                                 {"max_players", 4}}),
                                                            room.tokens[0]))
                              .get("lobby", plume::Dictionary())
                              .as_dictionary();
        room.lobby_id = made.get_string("lobby_id");
        for (int i = 1; i <= members; ++i) {
            room.tokens.push_back(link_account(name + "_p" + std::to_string(i)));
            const auto joined = calls_->post(
                "/api/games/rooms/join", rec({{"game_key", ROOM_GAME}, {"room_code", made.get_string("room_code")}}),
                room.tokens.back());
            EXPECT_EQ(joined.status, 200) << joined.body;
        }
        return room;
    }

    plume::Dictionary allocation(const std::string& token, const Lobby& lobby, const std::string& region,
                                 const std::string& log = "") {
        const auto reply = calls_->post("/api/games/realtime/allocate",
                                        rec({{"game_key", ROOM_GAME},
                                             {"protocol_version", ROOM_PROTOCOL},
                                             {"preferred_region", region},
                                             {"lobby_id", lobby.lobby_id},
                                             {"client_transport", "enet"}}),
                                        token);
        EXPECT_EQ(reply.status, 200) << reply.body << log;
        return ServiceCalls::record(reply);
    }
    static plume::Dictionary hello_of(const plume::Dictionary& a) {
        return rec({{"type", "hello"},
                    {"protocol_version", ROOM_PROTOCOL},
                    {"ticket", a.get("ticket", plume::Dictionary()).as_dictionary().get_string("ticket")},
                    {"allocation_id", a.get_string("allocation_id")},
                    {"allocation_token", a.get_string("allocation_token")}});
    }
};

}  // namespace marrowby::testing
