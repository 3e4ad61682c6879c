#include <algorithm>
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <memory>
#include <random>
#include <utility>

#include "plume/main_loop.hpp"
#include "runtime/session/save_folder.hpp"
#include "runtime/session/session_probe.hpp"
#include "runtime/state/stand_ins.hpp"

using plume::Dictionary;
using session_test::SaveFolder;
using session_test::SessionProbe;

namespace {

// Sent once the child has loaded, so the kill lands among the saves, not in the start-up.
constexpr int64_t READY = -1;

// Tells the parent each generation the writer reported written: the cloud hand-off comes only
// after the writer's success, so it is the report.
class ReportingBridge : public marrowby::GameAccountBridge {
public:
    explicit ReportingBridge(int fd) : fd_(fd) {}
    Dictionary queue_cloud_save(Dictionary&& save) override {
        const int64_t generation = save.get("save_generation").as_int();
        if (::write(fd_, &generation, sizeof generation) != sizeof generation) ::_exit(3);
        return std::move(save);
    }

private:
    int fd_;
};

// The child: starts like the game (load), then saves as fast as play could, until it is killed.
[[noreturn]] void save_until_killed(int fd) {
    SessionProbe rt;
    rt.load_save();
    plume::SceneTree tree;
    auto bridge = std::make_shared<ReportingBridge>(fd);
    tree.root()->add_child(bridge);
    rt.account_bridge = bridge;
    const int64_t started = READY;
    if (::write(fd, &started, sizeof started) != sizeof started) ::_exit(3);
    for (;;) {
        // Credits equal to the generation this save gets: a loaded record must hold both from one copy.
        rt.save_data["credits"] = rt.number("save_generation") + 1;
        rt.save_game();
        rt.collect_save_outcomes();
        ::usleep(100);
    }
}

int64_t last_reported(int fd) {
    int64_t last = 0, generation = 0;
    while (::read(fd, &generation, sizeof generation) == sizeof generation) last = generation;
    return last;
}

TEST(SaveKill, EveryRestartLoadsACompleteSaveAtLeastAsNewAsTheLastReported) {
    SaveFolder folder;
    std::mt19937 random(29);
    int64_t reported = 0;
    int rounds_with_saves = 0;
    for (int round = 0; round < 100; ++round) {
        int fds[2];
        ASSERT_EQ(::pipe(fds), 0);
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            ::close(fds[0]);
            save_until_killed(fds[1]);
        }
        ::close(fds[1]);
        int64_t first = 0;
        ASSERT_EQ(::read(fds[0], &first, sizeof first), ssize_t(sizeof first));
        ASSERT_EQ(first, READY);
        // The kill lands while saves are being written: wait for the first reported save, so a slow
        // start (a loaded machine) cannot leave a round with nothing to check.
        int64_t first_saved = 0;
        ASSERT_EQ(::read(fds[0], &first_saved, sizeof first_saved), ssize_t(sizeof first_saved));
        ::usleep(5000 + random() % 75000);
        ::kill(child, SIGKILL);
        int status = 0;
        ::waitpid(child, &status, 0);
        ASSERT_TRUE(WIFSIGNALED(status)) << "the child ended by itself, status " << status;
        const int64_t last = std::max(first_saved, last_reported(fds[0]));
        ::close(fds[0]);
        if (last > 0) {
            ++rounds_with_saves;
            reported = std::max(reported, last);
        }

        SessionProbe restart;
        restart.load_save();
        const int64_t generation = restart.number("save_generation");
        ASSERT_GE(generation, reported) << "round " << round;
        ASSERT_EQ(restart.number("credits"), generation) << "round " << round;
        if (generation > 0) {
            ASSERT_TRUE(restart._save_snapshot_is_complete(folder.read("marrowby_save.json"))) << "round " << round;
        }
    }
    // The kills must have landed while saves were being written, not only during start-up.
    EXPECT_GT(rounds_with_saves, 50);
}

}  // namespace
