// Co-op when something fails, played by bots against the real service and server on loopback:
// the server dies in a shift or in a lobby, a second device takes the account's place, a host
// quits. Each case checks what the player is shown (the bots print their status lines) and that
// the bot's script ends; every wait is bounded by real time. The pictures of the screens the
// cases end on go to the build's test_frames folder.
#include <gtest/gtest.h>
#include <signal.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "plume/http.hpp"
#include "plume/json.hpp"
#include "tools/bot/bot_run.hpp"

namespace marrowby::testing {
namespace {

std::string stopped_line(const std::string& log) {
    const auto lines = of(milestones(log), "stopped");
    return lines.empty() ? std::string() : lines.back().size() > 3 ? lines.back()[3] : std::string();
}

// The server dies without a word in the middle of a shift: the bots notice, say they are
// reconnecting, try as long as the back-off allows, then end the shift with the reason.
// About two minutes: the back-off's own 60 s and the attempts at a server the service still lists.
TEST(CoopFailureEndToEnd, AServerThatDiesMidShiftEndsTheShiftWithItsReason) {
    BotRun run;
    ASSERT_TRUE(run.start());
    std::vector<std::string> stop = {"--stop-when", "CONNECTION TO THE SHIFT LOST"};
    std::vector<std::string> host_args = run.host_args(), guest_args = run.guest_args();
    host_args.insert(host_args.end(), stop.begin(), stop.end());
    host_args.insert(host_args.end(), {"--frame-png", "coop_failure_mid_shift_host"});
    guest_args.insert(guest_args.end(), stop.begin(), stop.end());
    ChildProcess& host = run.bot("bot1", host_args, 300);
    ChildProcess& guest = run.bot("bot2", guest_args, 300);
    ASSERT_TRUE(host.wait_for_output("MARROWBY_BOT | game_start |", 90000)) << host.log();
    ASSERT_TRUE(guest.wait_for_output("MARROWBY_BOT | game_start |", 90000)) << guest.log();
    run.kill_server();

    for (ChildProcess* bot : {&host, &guest}) {
        SCOPED_TRACE(bot == &host ? "host" : "guest");
        ASSERT_EQ(bot->wait_exit(240000), 0) << bot->log();
        const std::string log = bot->log();
        EXPECT_TRUE(showed(log, "MULTIPLAYER CONNECTION INTERRUPTED // RECONNECTING 1/8", "game")) << log;
        const auto seen = of(milestones(log), "stop_seen");
        ASSERT_EQ(seen.size(), 1u) << log;
        EXPECT_EQ(seen[0].at(2), "screen=summary");
        EXPECT_NE(seen[0].at(4).find("reason=CONNECTION TO THE SHIFT LOST // MARROWBY DEDICATED SERVER CONNECTION "
                                     "FAILED"),
                  std::string::npos)
            << seen[0].at(4);
    }
    EXPECT_FALSE(of(milestones(host.log()), "frame").at(0).at(2) == "path=") << host.log();
}

// The server is gone while the crew waits in the lobby and comes back: the bots say they are
// reconnecting and get their lobby back on the new server.
TEST(CoopFailureEndToEnd, AServerGoneFromTheLobbyIsFoundAgainWhenItReturns) {
    BotRun run;
    ASSERT_TRUE(run.start());
    std::vector<std::string> host_args = run.host_args(), guest_args = run.guest_args();
    for (auto* args : {&host_args, &guest_args}) args->insert(args->end(), {"--stop-when", "CONNECTION RESTORED"});
    // The crew waits in the lobby: no shift starts.
    host_args.insert(host_args.end(), {"--frame-png", "coop_failure_lobby_restored", "--no-start"});
    ChildProcess& host = run.bot("bot1", host_args, 150);
    ChildProcess& guest = run.bot("bot2", guest_args, 150);
    ASSERT_TRUE(host.wait_for_output("MARROWBY_BOT | ready |", 90000)) << host.log();
    ASSERT_TRUE(guest.wait_for_output("MARROWBY_BOT | ready |", 90000)) << guest.log();
    run.kill_server();
    ASSERT_TRUE(host.wait_for_output("CONNECTION INTERRUPTED // RECONNECTING", 40000)) << host.log();
    ASSERT_TRUE(run.start_server());

    // Whichever bot is back first hears from the new server, in the frame of its return, that the
    // other is still away, and later that it is back; any of these lines comes from the new server
    // (the old one was killed without a word).
    const auto back_on_the_new_server = [](const ChildProcess& bot) {
        const std::string log = bot.log();
        const size_t cut = log.rfind("CONNECTION INTERRUPTED // RECONNECTING");
        if (cut == std::string::npos) return false;
        const std::string after = log.substr(cut);
        for (const char* line : {"MULTIPLAYER CONNECTION RESTORED", "LOST CONNECTION", "IS BACK WITH THE CREW"})
            if (after.find(line) != std::string::npos) return true;
        return false;
    };
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(90);
    while (!(back_on_the_new_server(host) && back_on_the_new_server(guest)) &&
           std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    for (ChildProcess* bot : {&host, &guest}) {
        SCOPED_TRACE(bot == &host ? "host" : "guest");
        EXPECT_TRUE(showed(bot->log(), "MULTIPLAYER CONNECTION INTERRUPTED // RECONNECTING", "multiplayer_lobby"));
        EXPECT_TRUE(back_on_the_new_server(*bot)) << bot->log();
        bot->stop();
    }
}

// The same account admitted from a second device: the first is told why and stops, the second
// keeps the place; they do not take it from each other again and again.
TEST(CoopFailureEndToEnd, ASecondDeviceOfTheAccountStopsTheFirst) {
    BotRun run;
    ASSERT_TRUE(run.start());
    std::vector<std::string> first = run.host_args(), second = run.guest_args();
    for (auto* args : {&first, &second}) args->insert(args->end(), {"--username", "two_devices"});
    first.insert(first.end(),
                 {"--stop-when", "SESSION_REPLACED_BY_RECONNECT", "--frame-png", "coop_failure_replaced_device"});
    ChildProcess& one = run.bot("device1", first, 120);
    ASSERT_TRUE(one.wait_for_output("MARROWBY_BOT | lobby |", 90000)) << one.log();
    ChildProcess& two = run.bot("device2", second, 120);
    ASSERT_EQ(one.wait_exit(90000), 0) << one.log();
    EXPECT_EQ(stopped_line(one.log()),
              "status=MARROWBY SERVER DISCONNECTED THIS SESSION: SESSION_REPLACED_BY_RECONNECT");
    // Out of the lobby, on this device only.
    EXPECT_EQ(of(milestones(one.log()), "stopped").at(0).at(2), "screen=multiplayer_entry");
    // Give a take-back the time it took before (half a second and more): none comes.
    std::this_thread::sleep_for(std::chrono::seconds(5));
    two.stop();
    EXPECT_FALSE(showed(two.log(), "SESSION_REPLACED")) << two.log();
    EXPECT_FALSE(of(milestones(two.log()), "lobby").empty()) << two.log();
}

// The host quits: the crew is told who is gone and that only the host can start, and can leave.
TEST(CoopFailureEndToEnd, AHostWhoQuitsIsAnnouncedAndTheCrewCanLeave) {
    BotRun run;
    ASSERT_TRUE(run.start());
    std::vector<std::string> host_args = run.host_args();
    host_args.push_back("--no-start");
    std::vector<std::string> guest_args = run.guest_args();
    guest_args.insert(guest_args.end(), {"--stop-when", "(HOST) LOST CONNECTION", "--then-leave", "--frame-png",
                                         "coop_failure_host_quit"});
    ChildProcess& host = run.bot("bot1", host_args, 150);
    ChildProcess& guest = run.bot("bot2", guest_args, 150);
    ASSERT_TRUE(guest.wait_for_output("MARROWBY_BOT | ready |", 90000)) << guest.log();
    ::kill(host.pid(), SIGKILL);
    ASSERT_EQ(guest.wait_exit(90000), 0) << guest.log();
    EXPECT_TRUE(
        showed(guest.log(), "(HOST) LOST CONNECTION // WAIT FOR THE HOST OR LEAVE THE LOBBY", "multiplayer_lobby"))
        << guest.log();
    const auto stopped = of(milestones(guest.log()), "stopped");
    ASSERT_EQ(stopped.size(), 1u);
    EXPECT_NE(stopped[0].at(2), "screen=multiplayer_lobby");
}

}  // namespace
}  // namespace marrowby::testing
