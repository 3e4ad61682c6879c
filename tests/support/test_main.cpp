#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "plume/log.hpp"

namespace {

// Every line a test logs, harness-booted or not (a capture inside the test passes its lines on
// here), kept quiet while the test passes and printed under its failure.
class LogOnFailure : public ::testing::EmptyTestEventListener {
public:
    void OnTestStart(const ::testing::TestInfo&) override {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            lines_.clear();
        }
        previous_ = plume::set_log_sink([this](plume::LogStream stream, std::string_view line) {
            std::lock_guard<std::mutex> lock(mutex_);
            lines_.emplace_back(stream, std::string(line));
        });
    }

    void OnTestEnd(const ::testing::TestInfo& info) override {
        plume::set_log_sink(std::move(previous_));
        std::vector<std::pair<plume::LogStream, std::string>> lines;
        {
            std::lock_guard<std::mutex> lock(mutex_);
            lines.swap(lines_);
        }
        if (info.result() && info.result()->Failed()) print(info, lines);
    }

private:
    // A long run (a few lines every frame) keeps its start and its end.
    static constexpr size_t HEAD = 100, TAIL = 300;

    static void print(const ::testing::TestInfo& info,
                      const std::vector<std::pair<plume::LogStream, std::string>>& lines) {
        std::printf("---- log of %s.%s (%zu lines) ----\n", info.test_suite_name(), info.name(), lines.size());
        for (size_t i = 0; i < lines.size(); ++i) {
            if (lines.size() > HEAD + TAIL && i == HEAD) {
                std::printf("[...] %zu lines left out\n", lines.size() - HEAD - TAIL);
                i = lines.size() - TAIL;
            }
            std::printf("[%s] %s\n", lines[i].first == plume::LogStream::Out ? "out" : "err", lines[i].second.c_str());
        }
        std::printf("---- end of log ----\n");
        std::fflush(stdout);
    }

    std::mutex mutex_;
    std::vector<std::pair<plume::LogStream, std::string>> lines_;
    plume::LogSink previous_;
};

}  // namespace

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
#ifdef MARROWBY_WEBSITE_HOST
    // Runtimes a test boots reach for the build's own website; its name goes to a closed loopback
    // port, so no test leaves the machine, not even for a name lookup. Tests that need the local
    // service set their own mapping.
    ::setenv("GAME_CONNECT_TO", MARROWBY_WEBSITE_HOST ":443:127.0.0.1:9", 0);
#endif
    // Appended after the default printer, so the log comes before the "[  FAILED  ]" line.
    ::testing::UnitTest::GetInstance()->listeners().Append(new LogOnFailure);
    return RUN_ALL_TESTS();
}
