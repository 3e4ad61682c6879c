// The forge's output: the sound set as the audio layer loads it, and the same input giving the
// same bytes.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "plume/format.hpp"

namespace {

namespace fs = std::filesystem;

fs::path res() { return fs::path(MARROWBY_BUILD_DIR) / "res"; }

// Reads raw bytes, white space included. A path that cannot be opened yields an empty vector and
// no error; read_wav rejects that by its size.
std::vector<uint8_t> bytes_of(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

struct Wav {
    bool ok = false;
    int rate = 0, channels = 0, bits = 0;
    std::vector<int16_t> samples;
};

// Each early return leaves ok false, so a caller must check ok before using the samples; rate,
// channels and bits may already be filled in by then.
Wav read_wav(const fs::path& p) {
    Wav w;
    std::vector<uint8_t> b = bytes_of(p);
    auto u32 = [&](size_t i) {
        return uint32_t(b[i]) | uint32_t(b[i + 1]) << 8 | uint32_t(b[i + 2]) << 16 | uint32_t(b[i + 3]) << 24;
    };
    auto u16 = [&](size_t i) { return uint16_t(b[i] | b[i + 1] << 8); };
    // The size test has to come first: u16 and u32 index without a bounds check, and the header
    // they read is 44 bytes long.
    if (b.size() < 44 || std::string(b.begin(), b.begin() + 4) != "RIFF" ||
        std::string(b.begin() + 8, b.begin() + 16) != "WAVEfmt ")
        return w;
    if (u16(20) != 1) return w;  // PCM
    w.channels = u16(22), w.rate = int(u32(24)), w.bits = u16(34);
    // "data" is accepted at byte 36 only, so a file with another chunk before it is refused. The
    // declared length must fit in the file, which keeps the loop below inside b.
    if (std::string(b.begin() + 36, b.begin() + 40) != "data" || 44 + size_t(u32(40)) > b.size()) return w;
    for (size_t i = 44; i + 1 < 44 + size_t(u32(40)); i += 2) w.samples.push_back(int16_t(u16(i)));
    w.ok = true;
    return w;
}

TEST(content_sounds, EveryEffectIsAShortCleanMonoClip) {
    const char* names[] = {"click",   "hit",    "pickup", "levelup",         "radio",
                           "victory", "defeat", "cart",   "story_intro_riff"};
    for (const char* n : names) {
        Wav w = read_wav(res() / "audio" / (std::string(n) + ".wav"));
        ASSERT_TRUE(w.ok) << n;
        EXPECT_EQ(w.rate, 44100) << n;
        EXPECT_EQ(w.channels, 1) << n;
        EXPECT_EQ(w.bits, 16) << n;
        double seconds = double(w.samples.size()) / w.rate;
        EXPECT_GT(seconds, 0.03) << n;
        EXPECT_LT(seconds, 3.5) << n;
        int peak = 0;
        // A sample of -32768 gives a peak of 32768 here, so it fails the clipping check just as
        // 32767 does.
        for (int16_t s : w.samples) peak = std::max(peak, std::abs(int(s)));
        EXPECT_GT(peak, 16000) << n << " is too quiet";
        EXPECT_LT(peak, 32767) << n << " clips";
        // Fades at both ends: no click when the clip starts or stops.
        EXPECT_LT(std::abs(int(w.samples.front())), 200) << n;
        EXPECT_LT(std::abs(int(w.samples.back())), 200) << n;
    }
}

TEST(content_sounds, AmbientLoopWrapsWithoutAJump) {
    Wav w = read_wav(res() / "audio" / "ambient.wav");
    ASSERT_TRUE(w.ok);
    ASSERT_GT(w.samples.size(), size_t(8 * 44100));
    int largest_step = 0;
    for (size_t i = 1; i < w.samples.size(); ++i)
        largest_step = std::max(largest_step, std::abs(w.samples[i] - w.samples[i - 1]));
    // The step heard when playback goes from the last sample back to the first, held to the
    // largest step inside the loop and to a fixed limit.
    int wrap = std::abs(w.samples.front() - w.samples.back());
    EXPECT_LE(wrap, largest_step);
    EXPECT_LT(wrap, 1500);
}

TEST(content_forge, SameInputGivesTheSameBytes) {
    const fs::path forge = fs::path(MARROWBY_BUILD_DIR) / "asset_forge";
    ASSERT_TRUE(fs::exists(forge));
    // The process id keeps test runs that overlap out of each other's folder.
    const fs::path tmp = fs::temp_directory_path() / ("marrowby_forge_" + std::to_string(::getpid()));
    fs::remove_all(tmp);
    const fs::path src = fs::path(MARROWBY_SOURCE_DIR) / "assets/maps/corvane_plaza";
    const auto quoted = [](const fs::path& p) { return plume::fmt("'%s'", p.string()); };
    std::string cmd = quoted(forge);
    cmd += " map " + quoted(src) + " " + quoted(tmp / "corvane_plaza");
    // With && the sounds are forged only after the map succeeded, so one zero status covers both
    // commands.
    cmd += " && " + quoted(forge) + " audio " + quoted(tmp / "audio");
    ASSERT_EQ(std::system(cmd.c_str()), 0);
    size_t compared = 0;
    for (const auto& e : fs::recursive_directory_iterator(tmp / "corvane_plaza")) {
        if (!e.is_regular_file()) continue;
        fs::path rel = fs::relative(e.path(), tmp / "corvane_plaza");
        // A file forged now but absent from the build's resources is compared with empty bytes,
        // and so fails unless it is empty too.
        EXPECT_TRUE(bytes_of(e.path()) == bytes_of(res() / "assets/maps/corvane_plaza" / rel)) << rel;
        ++compared;
    }
    for (const auto& e : fs::directory_iterator(tmp / "audio")) {
        EXPECT_TRUE(bytes_of(e.path()) == bytes_of(res() / "audio" / e.path().filename())) << e.path().filename();
        ++compared;
    }
    // Without this floor, a forge that wrote next to nothing would pass, as the loops would have
    // little to compare.
    EXPECT_GT(compared, 20u);
    fs::remove_all(tmp);
}

}  // namespace
