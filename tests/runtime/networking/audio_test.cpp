/*
 * Runs the runtime's sound code against a NullAudio, which records requests instead of playing
 * them. Each test writes small WAV files into a resource directory of its own, calls setup_audio
 * to load them, then plays sounds or changes settings and reads the recorded calls. Which files
 * exist at set-up decides what the runtime can play later, so they must be written first. Volumes
 * come from the save data's settings, and the end of an ambient track reaches the runtime through
 * poll.
 */
#include "plume/audio.hpp"

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "runtime/runtime.hpp"
#include "plume/files.hpp"
#include "plume/log.hpp"
#include "plume/resources.hpp"
#include "game/ambient_player.hpp"

namespace fs = std::filesystem;
using marrowby::Runtime;
using plume::Dictionary;
using plume::NullAudio;

namespace {

// A valid 8 kHz mono 16-bit PCM file of a few silent samples.
std::vector<uint8_t> tiny_wav() {
    const uint32_t samples = 16, data_bytes = samples * 2;
    std::vector<uint8_t> out;
    // Copies exactly four bytes, which is why the tag "fmt " carries a trailing space.
    auto text = [&](const char* s) { out.insert(out.end(), s, s + 4); };
    // WAV numbers are little-endian, so the low byte goes first: 8000 is 0x1F40 and is written as
    // 40 1F 00 00.
    auto u32 = [&](uint32_t v) {
        for (int i = 0; i < 4; ++i) out.push_back(static_cast<uint8_t>(v >> (8 * i)));
    };
    auto u16 = [&](uint16_t v) {
        out.push_back(static_cast<uint8_t>(v));
        out.push_back(static_cast<uint8_t>(v >> 8));
    };
    text("RIFF");
    // The RIFF size leaves out its own tag and size field, 8 bytes. With 32 bytes of samples it is
    // 36 + 32 = 68, and the whole file is 76 bytes long.
    u32(36 + data_bytes);
    text("WAVE");
    text("fmt ");
    u32(16);
    u16(1);  // PCM
    u16(1);  // mono
    u32(8000);
    u32(8000 * 2);
    u16(2);
    u16(16);
    text("data");
    u32(data_bytes);
    out.resize(out.size() + data_bytes, 0);
    return out;
}

class RuntimeAudio : public ::testing::Test {
protected:
    void SetUp() override {
        // The test name and process id keep tests running at the same time out of each other's
        // files; leftovers under the same name are removed before use.
        res_ = fs::temp_directory_path() /
               ("marrowby_audio_" + std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()) + "_" +
                std::to_string(::getpid()));
        fs::remove_all(res_);
        fs::create_directories(res_ / "audio");
        plume::set_resources_dir(res_.string());
        // The runtime is only built here. setup_audio is left to each test, because the sound
        // files have to be in place before it runs.
        rt = std::make_shared<Runtime>();
        audio = std::make_shared<NullAudio>();
        rt->audio = audio;
    }
    void TearDown() override {
        rt.reset();
        plume::set_resources_dir("");
        fs::remove_all(res_);
    }

    void add_sounds(const std::vector<std::string>& names) const {
        const auto bytes = tiny_wav();
        for (const std::string& name : names)
            ASSERT_TRUE(plume::write_bytes_file((res_ / "audio" / (name + ".wav")).string(), bytes));
    }
    void add_all_sounds() const {
        add_sounds({"click", "hit", "pickup", "levelup", "radio", "victory", "defeat", "cart", "melee",
                    "story_intro_riff", "ambient"});
    }
    // Changes the save data only. An effect reads it when played, but the ambient player keeps its
    // old volume until apply_audio_settings runs.
    void set_setting(const char* key, plume::Variant value) const {
        rt->save_data["settings"].as_dictionary()[key] = std::move(value);
    }
    // Counts starts since the calls were last cleared, so a test that starts the track itself
    // compares the counts before and after.
    int ambient_starts() const {
        int n = 0;
        for (const auto& c : audio->calls())
            if (c.kind == NullAudio::CallKind::PlayAmbient) ++n;
        return n;
    }

    fs::path res_;
    std::shared_ptr<Runtime> rt;
    std::shared_ptr<NullAudio> audio;
};

TEST_F(RuntimeAudio, EffectVolumeAddsTheSettingInDecibels) {
    add_all_sounds();
    rt->setup_audio();
    // Eleven files are written but ten become effects; the ambient track has its own player.
    EXPECT_EQ(rt->sfx.size(), 10u);

    struct Row {
        plume::Variant setting;  // null: the key is missing
        double volume_db;
        double want_db;
    };
    const std::vector<Row> rows = {
        {0.8, -8.0, -9.938}, {1.0, -8.0, -8.0},    {0.0, -8.0, -68.0},  {nullptr, -8.0, -9.938},
        {1.0, -14.0, -14.0}, {0.5, -8.0, -14.021}, {-1.0, -8.0, -68.0}, {"0.8", -8.0, -9.938},
    };
    // The setting adds 20 * log10(value): 0.8 gives -1.938 and turns -8 into -9.938, 0.5 gives
    // -6.021. Zero has no logarithm, so the loss stops at 60 dB and -8 becomes -68; a negative
    // setting ends at the same floor. A missing key sounds like 0.8.
    for (const Row& row : rows) {
        SCOPED_TRACE(row.setting.to_string());
        audio->clear_calls();
        // A null setting stands for an absent key, so the key is erased and no null is stored.
        if (row.setting.is_null()) {
            rt->save_data["settings"].as_dictionary().erase("sfx_volume");
        } else {
            set_setting("sfx_volume", row.setting);
        }
        rt->play_sfx("hit", row.volume_db);
        const auto plays = audio->plays();
        ASSERT_EQ(plays.size(), 1u);
        EXPECT_EQ(plays[0].name, "hit");
        EXPECT_NEAR(plays[0].volume_db, row.want_db, 0.001);
    }

    // The default argument is -8 dB; effects overlap without limit.
    audio->clear_calls();
    set_setting("sfx_volume", 1.0);
    rt->play_sfx("click");
    rt->play_sfx("click");
    ASSERT_EQ(audio->plays().size(), 2u);
    EXPECT_DOUBLE_EQ(audio->plays()[0].volume_db, -8.0);
}

TEST_F(RuntimeAudio, AmbientVolumeFollowsTheMusicSetting) {
    add_all_sounds();
    rt->setup_audio();
    ASSERT_NE(rt->ambient_player, nullptr);
    EXPECT_EQ(rt->ambient_player->get_parent(), rt.get());
    EXPECT_NEAR(rt->ambient_player->volume_db(), -15.193, 0.001);  // default 0.55

    // The track's base is -10 dB with the same curve: 0.55 gives -5.193 and so -15.193, and zero
    // stops at -70.
    const std::vector<std::pair<double, double>> rows = {{1.0, -10.0}, {0.0, -70.0}, {0.55, -15.193}};
    for (const auto& [setting, want] : rows) {
        set_setting("music_volume", setting);
        rt->apply_audio_settings();
        EXPECT_NEAR(rt->ambient_player->volume_db(), want, 0.001);
    }
    // The set-up does not start the track; the shift start does, at the player's volume.
    EXPECT_EQ(ambient_starts(), 0);
    set_setting("music_volume", 0.55);
    rt->apply_audio_settings();
    ASSERT_TRUE(rt->ambient_player->play());
    EXPECT_NEAR(audio->ambient_volume_db(), -15.193, 0.001);
    set_setting("music_volume", 1.0);
    // The track is already playing here, so this checks that the new volume reaches it without
    // another start.
    rt->apply_audio_settings();
    EXPECT_NEAR(audio->ambient_volume_db(), -10.0, 0.001);
}

TEST_F(RuntimeAudio, MissingFilesAreSkippedQuietly) {
    add_sounds({"click", "pickup"});
    // The capture starts before the set-up, so a complaint about a missing file at load time would
    // be caught as well as one at play time.
    plume::LogCapture log;
    rt->setup_audio();
    EXPECT_EQ(rt->sfx.keys(), plume::Array({"click", "pickup"}));
    EXPECT_EQ(rt->ambient_player, nullptr);

    for (int i = 0; i < 50; ++i) {
        rt->play_sfx("hit");
        rt->play_sfx("melee");  // never loaded by any build
    }
    rt->play_sfx("click");
    rt->apply_audio_settings();
    rt->screen = "game";
    // The shift is running, so the only thing that holds the track back is that no ambient player
    // was made.
    rt->_restart_ambient();

    ASSERT_EQ(audio->plays().size(), 1u);
    EXPECT_EQ(audio->plays()[0].name, "click");
    EXPECT_EQ(ambient_starts(), 0);
    EXPECT_TRUE(log.err().empty());
    EXPECT_TRUE(log.out().empty());
}

TEST_F(RuntimeAudio, TheAmbientTrackComesBackOnlyInARunningShift) {
    add_all_sounds();
    rt->setup_audio();
    ASSERT_NE(rt->ambient_player, nullptr);

    struct Row {
        const char* screen;
        bool paused;
        bool want_restart;
    };
    const std::vector<Row> rows = {
        {"game", false, true}, {"game", true, false}, {"menu", false, false}, {"summary", false, false}};
    for (const Row& row : rows) {
        SCOPED_TRACE(std::string(row.screen) + (row.paused ? " paused" : ""));
        // Each row first starts the track in a running shift and counts from there; only then does
        // it move to the screen and pause state under test. The difference at the end is therefore
        // the restart alone.
        rt->screen = "game";
        rt->game_paused = false;
        ASSERT_TRUE(rt->ambient_player->play());
        const int before = ambient_starts();
        rt->screen = row.screen;
        rt->game_paused = row.paused;
        audio->finish_ambient();
        // The restart is expected only after this poll, which follows the end of the track.
        audio->poll();
        EXPECT_EQ(ambient_starts() - before, row.want_restart ? 1 : 0);
        EXPECT_EQ(audio->ambient_playing(), row.want_restart);
    }

    // A track that ended silent stays silent when the pause lifts; only a new start brings it back.
    rt->screen = "game";
    rt->game_paused = false;
    const int before = ambient_starts();
    audio->poll();
    EXPECT_EQ(ambient_starts(), before);
    EXPECT_FALSE(rt->ambient_player->is_playing());

    // Stopping (end of a run) is not an end of the track: no restart follows.
    ASSERT_TRUE(rt->ambient_player->play());
    rt->ambient_player->stop();
    audio->poll();
    EXPECT_FALSE(audio->ambient_playing());
}

TEST_F(RuntimeAudio, ReportsInConsecutiveFramesGiveOnePickupSound) {
    add_all_sounds();
    rt->setup_audio();
    const double frame = 1.0 / 60.0;
    int sounds = 0;
    // Reports collected in three consecutive frames of a running shift; the frame step and the game
    // update each lower the cool-down once a frame, so 0.075 s lasts just under three frames.
    for (int f = 0; f < 3; ++f) {
        if (rt->play_pickup_sfx(-18.0, 0.075)) ++sounds;
        // Two frames' worth comes off per pass: 0.075 drops to about 0.042, then 0.008, then is
        // held at 0. The third request still finds 0.008 left and is refused, so one sound is
        // heard.
        rt->pickup_sound_cd = std::max(0.0, rt->pickup_sound_cd - 2 * frame);
    }
    EXPECT_EQ(sounds, 1);
    const auto plays = audio->plays();
    ASSERT_EQ(plays.size(), 1u);
    // No setting was stored, so the default effect volume of 0.8 applies and the sound plays at
    // about -19.94 dB.
    EXPECT_NEAR(plays[0].volume_db, -18.0 + 20.0 * std::log10(0.8), 1e-9);
    // Run out: the next collection sounds and holds its own cool-down.
    EXPECT_DOUBLE_EQ(rt->pickup_sound_cd, 0.0);
    EXPECT_TRUE(rt->play_pickup_sfx(-10.0, 0.055));
    EXPECT_DOUBLE_EQ(rt->pickup_sound_cd, 0.055);
    EXPECT_FALSE(rt->play_pickup_sfx(-10.0, 0.055));
}

}  // namespace
