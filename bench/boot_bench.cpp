// Start-up time: from process start (and from main) to the boot log's "FIRST GAME FRAME COMPLETED",
// with the runtime drawn on the software canvas; then the same boot repeated in one process.
//
// The save subsystem is not in every build yet, so the runtime here answers the save check itself
// (complete once the defaults are in place); everything else is the real runtime and boot loader.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <sstream>
#include <string>

#include "boot/boot_loader.hpp"
#include "runtime/runtime.hpp"
#include "plume/canvas_software.hpp"
#include "plume/log.hpp"
#include "plume/main_loop.hpp"
#include "plume/os.hpp"

namespace {

using Clock = std::chrono::steady_clock;

class BenchRuntime final : public marrowby::RuntimeChaos {
public:
    bool save_data_schema_is_complete() override {
        for (const char* key : {"loadout", "settings", "stats", "meta", "owned_items", "owned_skins",
                                "officer_loadouts", "officer_training", "officer_classes"})
            if (!save_data.has(key)) return false;
        return true;
    }
};

// One boot as the program does it: tree, boot loader, frames of 1/60 s, a draw whenever asked.
// Gives the frames it took.
int boot_once(plume::SoftwareCanvas& canvas) {
    plume::SceneTree tree;
    auto source = std::make_unique<marrowby::FactoryRuntimeSource>(
        "bench", [] { return std::static_pointer_cast<plume::Node>(std::make_shared<BenchRuntime>()); });
    auto boot = std::make_shared<marrowby::BootLoader>(std::move(source));
    tree.root()->add_child(boot);
    int frames = 0;
    while (!boot->runtime_ready() && frames < 120) {
        tree.step(1.0 / 60.0);
        ++frames;
        if (tree.needs_redraw()) {
            canvas.begin_frame();
            canvas.clear(plume::Color(0, 0, 0));
            tree.draw(canvas);
            canvas.end_frame();
        }
    }
    tree.finish();
    return frames;
}

// Seconds since the process started, from the kernel's start time (10 ms ticks).
double seconds_since_process_start() {
    std::ifstream stat("/proc/self/stat");
    std::string all((std::istreambuf_iterator<char>(stat)), {});
    const size_t close = all.rfind(')');
    if (close == std::string::npos) return -1;
    std::istringstream rest(all.substr(close + 2));
    std::string field;
    for (int i = 3; i <= 22 && rest >> field; ++i) {
        if (i == 22) {
            std::ifstream up("/proc/uptime");
            double uptime = 0;
            up >> uptime;
            return uptime - std::stod(field) / double(sysconf(_SC_CLK_TCK));
        }
    }
    return -1;
}

void setup_folders() {
    static const std::string dir = [] {
        std::string pattern = (std::filesystem::temp_directory_path() / "marrowby-bench-XXXXXX").string();
        return std::string(mkdtemp(pattern.data()) ? pattern : "/tmp");
    }();
    plume::set_user_data_dir(dir);
    plume::set_headless(false);
    plume::set_display_driver_name("bench");
    plume::set_log_sink([](plume::LogStream, std::string_view) {});  // the lines cost no terminal time
}

void BM_BootToFirstFrame(benchmark::State& state) {
    setup_folders();
    plume::SoftwareCanvas canvas;
    int frames = 0;
    for (auto _ : state) frames = boot_once(canvas);
    state.counters["frames"] = frames;
    plume::set_log_sink({});
}
BENCHMARK(BM_BootToFirstFrame)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    const Clock::time_point main_entry = Clock::now();
    setup_folders();
    plume::SoftwareCanvas canvas;
    const int frames = boot_once(canvas);
    const double from_main = std::chrono::duration<double>(Clock::now() - main_entry).count();
    const double from_start = seconds_since_process_start();
    plume::set_log_sink({});
    std::printf(
        "first boot: FIRST GAME FRAME COMPLETED after %d frames, %.1f ms after main(), ~%.0f ms after "
        "process start (10 ms ticks)\n",
        frames, from_main * 1e3, from_start * 1e3);

    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
