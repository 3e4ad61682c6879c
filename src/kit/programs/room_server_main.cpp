// The kit's room server as a program of its own:
//   corvane_room_server [--settings FILE] [--stats]
// FILE holds the project settings ("corvane/online/game_key", ...); everything else comes from the
// GAME_SERVER_* variables and the website environment (GAME_WEBSITE_ROOT, GAME_CA_FILE,
// GAME_CONNECT_TO). --stats prints the frames' work times every 10 s (for the load bench). It
// ends with the room server's exit code, or 0 on SIGTERM.
#include <signal.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "kit/room_server.hpp"
#include "plume/format.hpp"
#include "plume/log.hpp"
#include "plume/main_loop.hpp"
#include "plume/os.hpp"

namespace {

std::atomic<bool> stopping{false};

// Frame work times, printed and forgotten every 10 s.
class FrameStats {
public:
    void add(int64_t work_us, std::chrono::steady_clock::time_point now) {
        work_us_.push_back(work_us);
        if (now - since_ < std::chrono::seconds(10)) return;
        std::sort(work_us_.begin(), work_us_.end());
        const auto at = [&](double q) { return work_us_[static_cast<size_t>(q * double(work_us_.size() - 1))]; };
        plume::print(
            plume::fmt("CORVANE_ROOM_SERVER | stats | frames=%d | work_us_median=%d | work_us_p99=%d | "
                       "work_us_max=%d",
                       static_cast<int64_t>(work_us_.size()), at(0.5), at(0.99), work_us_.back()));
        work_us_.clear();
        since_ = now;
    }

private:
    std::vector<int64_t> work_us_;
    std::chrono::steady_clock::time_point since_ = std::chrono::steady_clock::now();
};

}  // namespace

int main(int argc, char** argv) {
    bool stats = false;
    for (int i = 1; i < argc; ++i) {
        const std::string flag = argv[i];
        if (flag == "--stats") {
            stats = true;
        } else if (flag == "--settings" && i + 1 < argc) {
            const std::string path = argv[++i];
            if (!plume::load_project_settings(path))
                plume::print_error("CORVANE_ROOM_SERVER | settings file could not be read: " +
                                   plume::log_safe_text(path));
        } else {
            plume::print_error("CORVANE_ROOM_SERVER | unknown argument: " + plume::log_safe_text(flag));
        }
    }
    ::signal(SIGTERM, [](int) { stopping = true; });
    std::setvbuf(stdout, nullptr, _IOLBF, 0);

    plume::SceneTree tree;
    auto server = std::make_shared<corvane::CorvaneRoomServer>();
    server->set_name("RoomServer");
    tree.root()->add_child(server);

    using clock = std::chrono::steady_clock;
    const auto frame = std::chrono::duration_cast<clock::duration>(
        std::chrono::duration<double>(1.0 / corvane::CorvaneRoomServer::FRAMES_PER_SECOND));
    auto last = clock::now();
    auto next = last;
    FrameStats frame_stats;
    while (!stopping && !tree.is_quitting()) {
        const auto now = clock::now();
        tree.step(std::chrono::duration<double>(now - last).count());
        last = now;
        if (stats) {
            const auto done = clock::now();
            frame_stats.add(std::chrono::duration_cast<std::chrono::microseconds>(done - now).count(), done);
        }
        // The frame cap: the next frame starts one frame after this one did, or at once when late.
        next = std::max(next + frame, clock::now());
        std::this_thread::sleep_until(next);
    }
    const int code = tree.is_quitting() ? tree.exit_code() : 0;
    tree.finish();
    return code;
}
