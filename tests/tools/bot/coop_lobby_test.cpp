// Two bot clients, a server process and the local service, all real programs on loopback: the host
// creates a code lobby, the second bot joins by its code, both ready, the host starts, and both
// reach the shared shift. The server names its endpoint by host name, as a deployment may.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tools/bot/bot_run.hpp"

namespace marrowby::testing {
namespace {

// Each row must end with exit code 2 and the usage text. No BotRun is started here, so the bot has
// to refuse the arguments with nothing to connect to.
TEST(CoopLobbyEndToEnd, ABadOptionGivesTheUsage) {
    // The fifth row ends in --timeout with no value after it, and the last one asks for
    // --then-leave without a --stop-when.
    const std::vector<std::vector<std::string>> rows = {
        {"--frobnicate", "1"},
        {"--create", "secret", "--players", "2", "--code-file", "c", "--admin-token", "t"},
        {"--create", "code", "--players", "5", "--code-file", "c", "--admin-token", "t"},
        {"--join-file", "c"},
        {"--join-file", "c", "--admin-token", "t", "--timeout"},
        {"--join-file", "c", "--admin-token", "t", "--then-leave"},
    };
    for (const auto& args : rows) {
        const auto [code, out] = run_to_end(MARROWBY_BOT, args);
        // The message reads args[0] and args[1] unchecked, so a new row needs at least two
        // entries.
        EXPECT_EQ(code, 2) << args[0] << " " << args[1];
        EXPECT_NE(out.find("usage: marrowby_bot"), std::string::npos) << out;
    }
}

TEST(CoopLobbyEndToEnd, AFileTheBotCannotReadEndsItAtOnce) {
    TempDir dir("marrowby-bot-files");
    std::ofstream(dir.file("admin.token")) << "token\n";
    // The first row names a token file that exists, so the CA file is the one unreadable input;
    // the second row names no CA file at all.
    const std::vector<std::pair<std::vector<std::string>, std::string>> rows = {
        {{"--ca-file", dir.file("absent.pem"), "--admin-token", dir.file("admin.token")},
         "marrowby_bot: --ca-file " + dir.file("absent.pem") + ": No such file or directory"},
        {{"--admin-token", dir.file("absent.token")},
         "marrowby_bot: --admin-token " + dir.file("absent.token") + ": No such file or directory"},
    };
    for (const auto& [files, line] : rows) {
        // Nothing creates the code file either, yet the expected line names the other file: the
        // bot has to report the unreadable option file and not the missing code.
        std::vector<std::string> args = {"--join-file", dir.file("code"), "--timeout", "60"};
        args.insert(args.end(), files.begin(), files.end());
        const auto [code, out] = run_to_end(MARROWBY_BOT, args);
        EXPECT_EQ(code, 2) << out;
        EXPECT_NE(out.find(line), std::string::npos) << out;
    }
}

TEST(CoopLobbyEndToEnd, AHostWhoseSaveHasTheDifficultyLockedStopsSayingSo) {
    BotRun run;
    ASSERT_TRUE(run.start());
    std::vector<std::string> host_args = run.host_args();
    host_args.insert(host_args.end(), {"--difficulty", "nightmare_raid"});
    ChildProcess& host = run.bot("bot1", host_args, 60);
    ChildProcess& guest = run.bot("bot2", run.guest_args(), 60);
    // EXPECT and not ASSERT, so that the guest is still stopped and the host's log still examined
    // when the exit code is wrong.
    EXPECT_EQ(host.wait_exit(90000), 1) << host.log();
    guest.stop();
    // The searched text ends at the open bracket, which leaves the detail printed inside the
    // brackets free to change.
    EXPECT_NE(host.log().find("marrowby_bot: difficulty nightmare_raid is locked in this save ("), std::string::npos)
        << host.log();
    const auto stopped = of(milestones(host.log()), "stopped");
    ASSERT_EQ(stopped.size(), 1u) << host.log();
    // The reason is read with back(), so it has to stay the last field of the stopped line.
    EXPECT_EQ(stopped[0].back(), "reason=locked_difficulty");
    // The search is case-sensitive: the refusal itself says "difficulty" in small letters and does
    // not match.
    EXPECT_EQ(host.log().find("DIFFICULTY nightmare_raid"), std::string::npos) << "the locked card is never tapped";
}

TEST(CoopLobbyEndToEnd, TwoBotsReachTheSharedShift) {
    BotRun run;
    // A name, resolved by the clients off their frames.
    run.set_server_env("GAME_SERVER_PUBLIC_ENDPOINT", "enet://localhost:" + run.udp_port());
    // The endpoint has to be set before start() launches the server, since a process receives its
    // environment at launch.
    ASSERT_TRUE(run.start());
    ChildProcess& host = run.bot("bot1", run.host_args(), 60);
    ChildProcess& guest = run.bot("bot2", run.guest_args(), 60);

    // The shift's start is this test's end: the bots play on to the results.
    const bool host_started = host.wait_for_output("MARROWBY_BOT | game_start |", 90000);
    // Both waits finish and both bots are stopped before anything is checked, so a failure on one
    // side still leaves two complete logs to print.
    const bool guest_started = guest.wait_for_output("MARROWBY_BOT | game_start |", 90000);
    host.stop();
    guest.stop();
    const auto host_lines = milestones(host.log());
    const auto guest_lines = milestones(guest.log());
    EXPECT_TRUE(host_started) << host.log();
    EXPECT_TRUE(guest_started) << guest.log();
    if (!host_started || !guest_started) return;

    ASSERT_EQ(of(host_lines, "game_start").size(), 1u);
    ASSERT_EQ(of(guest_lines, "game_start").size(), 1u);
    // Field 2 holds the role. at() throws on a shorter line, which fails the test instead of
    // reading past the end.
    EXPECT_EQ(of(host_lines, "game_start")[0].at(2), "role=host");
    EXPECT_EQ(of(guest_lines, "game_start")[0].at(2), "role=client");
    for (const auto* lines : {&host_lines, &guest_lines}) {
        EXPECT_EQ(of(*lines, "linked").size(), 1u);
        EXPECT_FALSE(of(*lines, "ready").empty());
        // One lobby line with both members on enet is enough, so lines printed while the host was
        // still alone do no harm. The size check guards l[3] and l[4].
        bool two_enet = false;
        for (const auto& l : of(*lines, "lobby"))
            two_enet = two_enet || (l.size() >= 5 && l[3] == "members=2" && l[4] == "transports=enet,enet");
        EXPECT_TRUE(two_enet) << (lines == &host_lines ? host.log() : guest.log());
    }
}

}  // namespace
}  // namespace marrowby::testing
