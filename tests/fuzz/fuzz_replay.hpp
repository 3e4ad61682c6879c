#pragma once
// Built with -DMARROWBY_FUZZ_REPLAY (any compiler, no libFuzzer), a fuzz target replays the files
// named on its command line, and every file inside a folder named there, instead of fuzzing.
// Nothing to replay, or a file that cannot be read, is a failure: an empty corpus must not pass.
#ifdef MARROWBY_FUZZ_REPLAY
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <system_error>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);

int main(int argc, char** argv) {
    namespace fs = std::filesystem;
    std::vector<fs::path> inputs;
    for (int i = 1; i < argc; ++i) {
        std::error_code ec;
        if (fs::is_directory(argv[i], ec)) {
            for (const auto& entry : fs::recursive_directory_iterator(argv[i], ec))
                if (entry.is_regular_file()) inputs.push_back(entry.path());
        } else {
            inputs.emplace_back(argv[i]);
        }
        if (ec) {
            std::fprintf(stderr, "fuzz replay: cannot list %s: %s\n", argv[i], ec.message().c_str());
            return 1;
        }
    }
    // A fixed order, so a failing input is the same one on every run.
    std::sort(inputs.begin(), inputs.end());
    for (const fs::path& path : inputs) {
        std::ifstream in(path, std::ios::binary);
        if (!in) {
            std::fprintf(stderr, "fuzz replay: cannot read %s\n", path.c_str());
            return 1;
        }
        const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        std::printf("fuzz replay: %s (%zu bytes)\n", path.c_str(), bytes.size());
        std::fflush(stdout);
        LLVMFuzzerTestOneInput(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
    }
    if (inputs.empty()) {
        std::fprintf(stderr, "fuzz replay: no inputs to replay\n");
        return 1;
    }
    std::printf("fuzz replay: %zu inputs replayed\n", inputs.size());
    return 0;
}
#endif
