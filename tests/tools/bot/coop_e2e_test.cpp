// Two bots play a co-op shift against the real service and server through tools/bot/coop_e2e.sh,
// and what each side kept afterwards: the results lines, the stored result, the saves on disk.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <map>
#include <sstream>
#include <string>
#include <vector>
#include <iostream>

#include "plume/files.hpp"
#include "plume/json.hpp"
#include "support/child_process.hpp"
#include "support/temp_dir.hpp"

namespace {

namespace fs = std::filesystem;
using marrowby::testing::ChildProcess;
using marrowby::testing::TempDir;

const std::string kBuild = MARROWBY_BUILD_DIR;
const std::string kScript = std::string(MARROWBY_SOURCE_DIR) + "/tools/bot/coop_e2e.sh";

// "MARROWBY_BOT | results | success=false | reason=... | duration=61.2 | ..." as key=value pairs.
std::map<std::string, std::string> milestone(const std::string& log, const std::string& name) {
    std::istringstream lines(log);
    std::string line;
    const std::string head = "MARROWBY_BOT | " + name + " |";
    std::map<std::string, std::string> fields;
    while (std::getline(lines, line)) {
        if (line.rfind(head, 0) != 0) continue;
        fields.clear();
        std::istringstream parts(line.substr(head.size()));
        std::string part;
        while (std::getline(parts, part, '|')) {
            const auto eq = part.find('=');
            if (eq == std::string::npos) continue;
            auto trim = [](std::string s) {
                s.erase(0, s.find_first_not_of(' '));
                s.erase(s.find_last_not_of(' ') + 1);
                return s;
            };
            fields[trim(part.substr(0, eq))] = trim(part.substr(eq + 1));
        }
    }
    return fields;
}

plume::Dictionary json_file(const std::string& path) {
    const plume::JsonParseResult parsed = plume::json_parse(plume::read_text_file(path).value_or(""));
    return parsed.ok && parsed.value.is_dictionary() ? parsed.value.as_dictionary() : plume::Dictionary();
}

// The save both bots start from.
plume::Dictionary fixture() {
    return json_file(std::string(MARROWBY_SOURCE_DIR) + "/tests/fixtures/saves/bot_armed.json");
}

class CoopEndToEnd : public ::testing::Test {
protected:
    // Runs the script to its end; its exit code (the logs are shown when a check fails).
    int run(const std::string& mode, const std::vector<std::string>& bot_options, int limit_s) {
        std::vector<std::string> args{kScript, out.path(), mode};
        args.insert(args.end(), bot_options.begin(), bot_options.end());
        ChildProcess script("/bin/bash", args, out.file("script.log"),
                            {"MARROWBY_BUILD_DIR=" + kBuild, std::string("MARROWBY_BOT=") + MARROWBY_BOT});
        const int code = script.wait_exit(limit_s * 1000);
        return code;
    }
    std::string log(const std::string& name) const { return plume::read_text_file(out.file(name)).value_or(""); }
    void TearDown() override {
        if (HasFailure())
            for (const char* name : {"script.log", "bot1.log", "bot2.log", "server/server.log"})
                std::cerr << "---- " << name << "\n" << log(name) << "\n";
    }

    // What the quick shift leaves: both results lines, one stored result naming both accounts, and
    // both saves written by the run's end.
    void expect_the_quick_shifts_results() {
        std::vector<std::string> accounts;
        for (const char* bot : {"bot1", "bot2"}) {
            SCOPED_TRACE(bot);
            const auto results = milestone(log(std::string(bot) + ".log"), "results");
            EXPECT_EQ(results.at("success"), "false");
            EXPECT_EQ(results.at("reason"), "ALL GUARDS ELIMINATED");
            EXPECT_LT(std::stod(results.at("duration")), 90.0);
            EXPECT_EQ(results.at("result_saved"), "true");
            EXPECT_GT(std::stoll(results.at("bytes_in")), 0);
            // "player=acct:<account id>" of its ready line.
            const std::string player = milestone(log(std::string(bot) + ".log"), "ready")["player"];
            ASSERT_EQ(player.rfind("acct:", 0), 0u) << player;
            accounts.push_back(player.substr(5));

            // Only a run's end writes the best time; every write raises the generation.
            const plume::Dictionary save = json_file(out.file(std::string(bot) + "/marrowby_save.json"));
            EXPECT_GT(save.get("stats", plume::Dictionary()).as_dictionary().get_float("best_time"), 0.0);
            EXPECT_GT(save.get_int("save_generation"), 1);
            // A lost shift pays less but never takes credits; the fixture's own must survive its load.
            EXPECT_GE(save.get_int("credits"), fixture().get_int("credits"));
            EXPECT_EQ(save.get("loadout", plume::Dictionary()).as_dictionary().get_string("left"),
                      fixture().get("loadout", plume::Dictionary()).as_dictionary().get_string("left"));
        }

        const plume::Array stored = json_file(out.file("results.json")).get("results", plume::Array()).as_array();
        ASSERT_EQ(stored.size(), 1u);
        const plume::Dictionary result = stored[0].as_dictionary().get("result", plume::Dictionary()).as_dictionary();
        EXPECT_FALSE(result.get_string("match_id").empty());
        const plume::Array players = result.get("players", plume::Array()).as_array();
        ASSERT_EQ(players.size(), 2u);
        for (const std::string& account : accounts) {
            bool found = false;
            for (const plume::Variant& p : players.items())
                found = found || std::to_string(p.as_dictionary().get_int("account_id")) == account;
            EXPECT_TRUE(found) << account;
        }
    }

    TempDir out{"marrowby-coop-e2e"};
};

TEST_F(CoopEndToEnd, TwoBotsPlayAShiftToTheResults) {
    ASSERT_EQ(run("quick", {}, 240), 0);
    expect_the_quick_shifts_results();
}

// The same shift with bot 2 as a browser player over the server's WebSocket listener.
TEST_F(CoopEndToEnd, NativeAndBrowserBotsShareAShift) {
    ASSERT_EQ(run("quick", {"--web-bot2"}, 240), 0);
    expect_the_quick_shifts_results();
    for (const char* bot : {"bot1.log", "bot2.log"}) {
        SCOPED_TRACE(bot);
        bool mixed = false;
        std::istringstream lines(log(bot));
        for (std::string line; std::getline(lines, line);)
            mixed = mixed || (line.rfind("MARROWBY_BOT | lobby |", 0) == 0 &&
                              line.find("| transports=enet,websocket") != std::string::npos);
        EXPECT_TRUE(mixed);
    }
}

// The script against a release build: its programs start fast enough that the service is up by
// the script's second look at its log, and its success says so in one line.
TEST_F(CoopEndToEnd, TheQuickShiftRunsAgainstAReleaseBuild) {
    const char* named = std::getenv("MARROWBY_RELEASE_BUILD_DIR");
    const std::string release =
        named && *named ? std::string(named) : std::string(MARROWBY_SOURCE_DIR) + "/build/release";
    for (const char* program : {"marrowby", "marrowby_service", "make_test_ca", "marrowby_bot"})
        if (!fs::exists(release + "/" + program))
            GTEST_SKIP() << "no release build at " << release << " (" << program
                         << " missing; cmake -S . -B build/release -DCMAKE_BUILD_TYPE=Release && cmake --build "
                            "build/release, or MARROWBY_RELEASE_BUILD_DIR)";
    ChildProcess script("/bin/bash", {kScript, out.path(), "quick"}, out.file("script.log"),
                        {"MARROWBY_BUILD_DIR=" + release});
    ASSERT_EQ(script.wait_exit(240 * 1000), 0);
    EXPECT_NE(log("script.log").find("coop_e2e: quick shift passed"), std::string::npos);
    EXPECT_NE(log("script.log").find("coop_e2e: bot 2: MARROWBY_BOT | results |"), std::string::npos);
    for (const char* bot : {"bot1.log", "bot2.log"})
        EXPECT_EQ(milestone(log(bot), "results").at("result_saved"), "true");
    EXPECT_EQ(json_file(out.file("results.json")).get("results", plume::Array()).as_array().size(), 1u);
}

TEST_F(CoopEndToEnd, StandardShiftSucceeds) {
    // About four minutes of play, armed as a player who reached this shift would be.
    const plume::Dictionary before = fixture();
    ASSERT_EQ(run("standard", {}, 700), 0);
    for (const char* bot : {"bot1", "bot2"}) {
        SCOPED_TRACE(bot);
        const auto results = milestone(log(std::string(bot) + ".log"), "results");
        EXPECT_EQ(results.at("success"), "true");
        EXPECT_EQ(results.at("reason"), "SHIFT COMPLETE // FINAL BOSS CLEARED");
        const plume::Dictionary save = json_file(out.file(std::string(bot) + "/marrowby_save.json"));
        EXPECT_GT(save.get_int("credits"), before.get_int("credits"));
        EXPECT_GT(save.get("stats", plume::Dictionary()).as_dictionary().get_int("wins"),
                  before.get("stats", plume::Dictionary()).as_dictionary().get_int("wins"));
    }
}

}  // namespace
