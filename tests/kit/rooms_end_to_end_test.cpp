// The kit's rooms over real processes: the local service, the room server registered by its
// heartbeat and two headless games on the room session, linked through the operator's approval.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <optional>
#include <thread>

#include "kit/room_fixture.hpp"
#include "kit/room_server.hpp"

using namespace marrowby::testing;

namespace {

// One player's game: the demo program, fed through its commands file.
struct Demo {
    Demo(TempDir& dir, const std::string& name, const std::string& settings, int service_port)
        : commands(dir.file(name + ".commands")) {
        std::ofstream(commands).flush();
        const std::string user_dir = dir.file(name + "-user");
        std::filesystem::create_directories(user_dir);
        process = std::make_unique<ChildProcess>(
            MARROWBY_KIT_ROOMS_DEMO,
            std::vector<std::string>{"--settings", settings, "--user-data-dir", user_dir, "--commands", commands},
            dir.file(name + ".log"),
            std::vector<std::string>{"GAME_WEBSITE_ROOT=https://marrowby.test",
                                     "GAME_CA_FILE=" + test_ca_dir() + "/ca.pem",
                                     "GAME_CONNECT_TO=marrowby.test:443:127.0.0.1:" + std::to_string(service_port)});
    }
    void tell(const std::string& command) const { std::ofstream(commands, std::ios::app) << command << "\n"; }
    size_t mark() const { return process->log().size(); }
    // The rest of the line after the first `prefix` at or after `from`; waits at most `timeout_ms`.
    std::optional<std::string> line_after(const std::string& prefix, size_t from = 0, int timeout_ms = 20000) const {
        const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
        while (std::chrono::steady_clock::now() < until) {
            const std::string log = process->log();
            const size_t at = from < log.size() ? log.find(prefix, from) : std::string::npos;
            if (at != std::string::npos) {
                const size_t end = log.find('\n', at);
                if (end != std::string::npos) return log.substr(at + prefix.size(), end - at - prefix.size());
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        return std::nullopt;
    }
    std::string commands;
    std::unique_ptr<ChildProcess> process;
};

class KitRoomsEndToEnd : public RoomServerSuite {
protected:
    // Approves the link code the demo shows (after `from` in its log) for `username`.
    void approve(const Demo& demo, const std::string& username, size_t from) {
        const auto shown = demo.line_after("status | Link code: ", from);
        ASSERT_TRUE(shown) << demo.process->log();
        const std::string code = shown->substr(0, shown->find(". Choose"));
        ASSERT_EQ(admin("/_local/pair/approve", rec({{"pair_code", code}, {"username", username}})).status, 200);
    }
    std::string logs(const Demo& a, const Demo& b, const Server& s) const {
        return "\n--- A\n" + a.process->log() + "\n--- B\n" + b.process->log() + "\n--- server\n" + s.process->log();
    }
};

TEST_F(KitRoomsEndToEnd, TwoPlayersShareACodeRoomUntilTheHostLeavesThenAFailedHeartbeatGivesTheRoomUp) {
    Server server = running_server("e2e");
    const std::string settings = settings_file();
    Demo a(*dir_, "a", settings, service_->port()), b(*dir_, "b", settings, service_->port());
    ASSERT_TRUE(a.process->wait_for_output("KIT_ROOMS_DEMO | ready")) << a.process->log();
    ASSERT_TRUE(b.process->wait_for_output("KIT_ROOMS_DEMO | ready")) << b.process->log();

    // A creates an invite-only room once its account is linked.
    a.tell("create code");
    approve(a, "e2e_host", 0);
    const auto code = a.line_after("room | ");
    ASSERT_TRUE(code && !code->empty()) << logs(a, b, server);
    ASSERT_TRUE(a.line_after("started | host=1")) << logs(a, b, server);

    // B joins by the code, lower case as typed.
    std::string typed = *code;
    for (char& c : typed) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    b.tell("join " + typed);
    approve(b, "e2e_guest", 0);
    const auto b_started = b.line_after("started | host=0 id=");
    ASSERT_TRUE(b_started) << logs(a, b, server);
    EXPECT_EQ(*b.line_after("room | "), *code);

    // The host's counter reaches B, and B's action reaches the host's hook with B's id.
    ASSERT_TRUE(b.line_after("state | counter=")) << logs(a, b, server);
    b.tell("action 7");
    const auto action = a.line_after("action | from=");
    ASSERT_TRUE(action) << logs(a, b, server);
    EXPECT_EQ(*action, *b_started + " n=7");

    // The host leaving ends B's session with the room server's text; B releases and leaves too.
    const size_t b_mark = b.mark();
    a.tell("leave");
    ASSERT_TRUE(b.line_after("status | " + std::string(corvane::room_message::HOST_LEFT), b_mark))
        << logs(a, b, server);
    EXPECT_TRUE(b.line_after("ended", b_mark));
    ASSERT_TRUE(b.line_after("request | leave", b_mark)) << logs(a, b, server);
    EXPECT_TRUE(b.process->log().find("request | release", b_mark) != std::string::npos) << logs(a, b, server);
    ASSERT_TRUE(a.line_after("request | leave")) << logs(a, b, server);

    // A hosts again; the member timeout then passes on the service, and the next heartbeat (at most
    // 30 s away) fails: the allocation is released and the room left.
    const size_t a_mark = a.mark();
    a.tell("create code");
    ASSERT_TRUE(a.line_after("started | host=1", a_mark)) << logs(a, b, server);
    const size_t shifted = a.mark();
    shift_clock(91);
    ASSERT_TRUE(a.line_after("request | release", shifted, 70000)) << logs(a, b, server);
    ASSERT_TRUE(a.line_after("request | leave", shifted, 10000)) << logs(a, b, server);
    const std::string log = a.process->log();
    const size_t release = log.find("request | release", shifted);
    EXPECT_EQ(log.rfind("request | ", release - 1), log.rfind("request | heartbeat", release - 1))
        << "the release follows a heartbeat" << logs(a, b, server);
    // Both were said before the release went out.
    EXPECT_NE(log.find("| room | \n", shifted), std::string::npos) << "the room is given up" << logs(a, b, server);
    EXPECT_NE(log.find("| ended", shifted), std::string::npos) << logs(a, b, server);
}

}  // namespace
