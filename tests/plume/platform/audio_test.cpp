/*
 * Tests the audio interface on two backends: a NullAudio that records the calls it gets, and a
 * SdlAudio opened on SDL's dummy driver, so no sound hardware is needed. Tests write their own
 * short WAV files into a temporary folder and play them by path. Both backends are held to the
 * same ambient rule: the natural end of a track is announced from poll(), while stopping or
 * looping gives no notice. The SDL tests share a fixture that opens the mixer before each test,
 * because a second open fails while one is alive.
 */
#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "plume/audio.hpp"
#include "plume/log.hpp"
#include "support/temp_dir.hpp"

namespace {

using marrowby::testing::TempDir;

// Writes the low `bytes` bytes of v, lowest first, whatever the host's byte order: 22050 (0x5622)
// as four bytes becomes 22 56 00 00. `bytes` must not exceed 4, since shifting a 32-bit value by
// 32 or more is undefined.
void put_le(std::ofstream& out, uint32_t v, int bytes) {
    for (int i = 0; i < bytes; ++i) out.put(static_cast<char>((v >> (8 * i)) & 0xff));
}

// A mono 16-bit PCM sine of the given length.
void write_wav(const std::string& path, double seconds, int rate = 22050) {
    // The cast drops a part sample: 0.01 s at 22050 gives 220, not 220.5.
    const uint32_t samples = static_cast<uint32_t>(seconds * rate);
    std::ofstream out(path, std::ios::binary);
    out.write("RIFF", 4);
    // The RIFF size leaves out its own first eight bytes: 36 bytes of header plus two per sample,
    // so 220 samples give 476.
    put_le(out, 36 + samples * 2, 4);
    out.write("WAVEfmt ", 8);
    put_le(out, 16, 4);
    put_le(out, 1, 2);  // PCM
    put_le(out, 1, 2);  // mono
    put_le(out, rate, 4);
    // Bytes per second: one channel of two bytes, 44100 at the default rate. The next two fields
    // are the frame size in bytes and the bits per sample.
    put_le(out, rate * 2, 4);
    put_le(out, 2, 2);
    put_le(out, 16, 2);
    out.write("data", 4);
    put_le(out, samples * 2, 4);
    for (uint32_t i = 0; i < samples; ++i) {
        // A peak of 8000 stays well inside int16_t, so the cast cannot overflow.
        const auto s = static_cast<int16_t>(8000 * std::sin(i * 2 * 3.14159265 * 440 / rate));
        put_le(out, static_cast<uint16_t>(s), 2);
    }
}

}  // namespace

TEST(DbToLinear, FullScaleAndHalves) {
    // Decibels of amplitude, 10^(dB/20): 0 gives 1, -6.0206 about a half and -60 a thousandth.
    EXPECT_DOUBLE_EQ(plume::db_to_linear(0.0), 1.0);
    EXPECT_NEAR(plume::db_to_linear(-6.0206), 0.5, 1e-4);
    EXPECT_NEAR(plume::db_to_linear(-60.0), 0.001, 1e-9);
}

TEST(NullAudio, RecordsOneShotsByNameAndVolumeAndRefusesMissingFiles) {
    TempDir dir{"plume-audio"};
    write_wav(dir.file("click.wav"), 0.01);
    plume::NullAudio audio;
    EXPECT_TRUE(audio.play(dir.file("click.wav"), -14.0));
    EXPECT_TRUE(audio.play(dir.file("click.wav"), -9.94));
    EXPECT_FALSE(audio.play(dir.file("melee.wav"), -8.0));
    EXPECT_FALSE(audio.load(dir.file("melee.wav")));

    const auto plays = audio.plays();
    // Two entries, so the refused play left no record. ASSERT ends the test here because the
    // indexing below would run past a shorter list.
    ASSERT_EQ(plays.size(), 2u);
    EXPECT_EQ(plays[0].name, "click");
    EXPECT_EQ(plays[0].path, dir.file("click.wav"));
    EXPECT_DOUBLE_EQ(plays[0].volume_db, -14.0);
    EXPECT_DOUBLE_EQ(plays[1].volume_db, -9.94);

    plume::NullAudio lenient(/*require_files=*/false);
    EXPECT_TRUE(lenient.play("audio/hit.wav", -8.0));
    EXPECT_EQ(lenient.plays().at(0).name, "hit");
}

TEST(NullAudio, AmbientEndIsAnnouncedOnPollButStopIsNot) {
    TempDir dir{"plume-audio"};
    write_wav(dir.file("ambient.wav"), 0.01);
    plume::NullAudio audio;
    int ended = 0;
    audio.set_ambient_finished_callback([&] { ++ended; });

    ASSERT_TRUE(audio.play_ambient(dir.file("ambient.wav"), -15.19, /*loop=*/false));
    EXPECT_TRUE(audio.ambient_playing());
    audio.set_ambient_volume_db(-10.0);
    EXPECT_DOUBLE_EQ(audio.ambient_volume_db(), -10.0);

    // Lets the test end the track at will instead of waiting for real playback.
    audio.finish_ambient();
    EXPECT_EQ(ended, 0) << "the notice waits for poll()";
    EXPECT_FALSE(audio.ambient_playing());
    audio.poll();
    audio.poll();
    EXPECT_EQ(ended, 1);

    ASSERT_TRUE(audio.play_ambient(dir.file("ambient.wav"), -15.0, false));
    audio.stop_ambient();
    audio.finish_ambient();
    audio.poll();
    EXPECT_EQ(ended, 1);
    EXPECT_FALSE(audio.ambient_playing());

    // A looping track never ends by itself.
    ASSERT_TRUE(audio.play_ambient(dir.file("ambient.wav"), -15.0, true));
    audio.finish_ambient();
    audio.poll();
    EXPECT_EQ(ended, 1);
    EXPECT_TRUE(audio.ambient_playing());

    using K = plume::NullAudio::CallKind;
    std::vector<K> kinds;
    for (const auto& c : audio.calls()) kinds.push_back(c.kind);
    // finish_ambient() and poll() are not in the log, so entries 0 and 4 are the first and last
    // play_ambient() calls.
    EXPECT_EQ(kinds,
              (std::vector<K>{K::PlayAmbient, K::AmbientVolume, K::PlayAmbient, K::StopAmbient, K::PlayAmbient}));
    EXPECT_FALSE(audio.calls()[0].loop);
    EXPECT_TRUE(audio.calls()[4].loop);
}

TEST(MakeAudio, NoDeviceFallsBackSilentlyWithOneLine) {
    setenv("SDL_AUDIODRIVER", "no_such_driver", 1);
    plume::LogCapture log;
    auto audio = plume::make_audio();
    // Put back before the first ASSERT, which could return early and leave the unknown driver name
    // to later tests in this process.
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    ASSERT_NE(audio, nullptr);
    EXPECT_EQ(audio->backend_name(), "null");
    ASSERT_EQ(log.err().size(), 1u);
    // rfind with position 0 can match only at the start, so 0 means the line begins with "Plume".
    EXPECT_EQ(log.err()[0].rfind("Plume", 0), 0u) << log.err()[0];
    EXPECT_TRUE(log.out().empty());
    EXPECT_FALSE(audio->play("/nonexistent/click.wav", -8.0));
}

class SdlAudioTest : public ::testing::Test {
protected:
    void SetUp() override {
        setenv("SDL_AUDIODRIVER", "dummy", 1);
        std::string error;
        audio = plume::SdlAudio::open(&error);
        // A fatal failure in SetUp makes gtest skip the test body, so tests may use `audio`
        // without a null check.
        ASSERT_NE(audio, nullptr) << error;
    }
    // Polls until `done` or a few seconds pass; never hangs.
    template <typename F>
    bool wait_for(F done) {
        // The steady clock is not moved by changes to the system time. Polling comes before the
        // check because end-of-track notices arrive only through poll().
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        while (std::chrono::steady_clock::now() < until) {
            audio->poll();
            if (done()) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        return false;
    }
    TempDir dir{"plume-audio"};
    // Declared after `dir`, so it is destroyed first and the mixer closes before the temporary
    // folder goes out of scope.
    std::unique_ptr<plume::SdlAudio> audio;
};

TEST_F(SdlAudioTest, OneShotsOverlapBeyondTheInitialChannels) {
    // Long enough that the first sound is still playing when the last one starts.
    write_wav(dir.file("long.wav"), 3.0);
    const int initial = audio->channel_count();
    const int count = initial * 2 + 3;
    for (int i = 0; i < count; ++i) ASSERT_TRUE(audio->play(dir.file("long.wav"), -8.0)) << i;
    EXPECT_EQ(audio->active_one_shots(), count);
    // Strictly more than the sounds playing, as the ambient track keeps a channel for itself.
    EXPECT_GT(audio->channel_count(), count);
    EXPECT_FALSE(audio->ambient_playing()) << "one-shots never take the ambient channel";
}

TEST_F(SdlAudioTest, SoundsAreDecodedOncePerPathAndMissingOnesAreFalse) {
    write_wav(dir.file("click.wav"), 0.05);
    ASSERT_TRUE(audio->load(dir.file("click.wav")));
    std::filesystem::remove(dir.file("click.wav"));
    EXPECT_TRUE(audio->play(dir.file("click.wav"), 0.0)) << "served from the cache";
    EXPECT_FALSE(audio->play(dir.file("missing.wav"), 0.0));
    EXPECT_FALSE(audio->play_ambient(dir.file("missing.wav"), 0.0));

    // The temporary stream is destroyed at the end of the statement, so the text is flushed and
    // closed before load() reads it.
    std::ofstream(dir.file("junk.wav")) << "not a wave file";
    EXPECT_FALSE(audio->load(dir.file("junk.wav")));
}

TEST_F(SdlAudioTest, LoopingAmbientStartsAndStopsWithoutNotice) {
    write_wav(dir.file("ambient.wav"), 0.05);
    int ended = 0;
    audio->set_ambient_finished_callback([&] { ++ended; });
    ASSERT_TRUE(audio->play_ambient(dir.file("ambient.wav"), -15.19, /*loop=*/true));
    EXPECT_TRUE(audio->ambient_playing());
    audio->set_ambient_volume_db(-30.0);
    // Well past several lengths of the track: a loop keeps going.
    std::this_thread::sleep_for(std::chrono::milliseconds(250));
    audio->poll();
    EXPECT_TRUE(audio->ambient_playing());
    audio->stop_ambient();
    EXPECT_FALSE(audio->ambient_playing());
    // Gives a wrongly queued notice its chance to arrive before the count is checked.
    audio->poll();
    EXPECT_EQ(ended, 0);
}

TEST_F(SdlAudioTest, EndOfTrackArrivesThroughPollOnTheMainThread) {
    write_wav(dir.file("short.wav"), 0.03);
    int ended = 0;
    std::thread::id where;
    // Keeps the calling thread's id, so a call straight from another thread would show up in the
    // comparison below.
    audio->set_ambient_finished_callback([&] {
        ++ended;
        where = std::this_thread::get_id();
    });
    ASSERT_TRUE(audio->play_ambient(dir.file("short.wav"), 0.0, /*loop=*/false));
    ASSERT_TRUE(wait_for([&] { return ended > 0; })) << "no end-of-track notice";
    EXPECT_EQ(where, std::this_thread::get_id());
    EXPECT_FALSE(audio->ambient_playing());
    audio->poll();
    EXPECT_EQ(ended, 1);

    // Restarting from the notice (the game's own loop) works and ends again.
    ASSERT_TRUE(audio->play_ambient(dir.file("short.wav"), 0.0, false));
    ASSERT_TRUE(wait_for([&] { return ended > 1; }));
    EXPECT_EQ(ended, 2);
}

TEST_F(SdlAudioTest, ReplacingTheAmbientTrackIsNotAnEnd) {
    write_wav(dir.file("a.wav"), 2.0);
    int ended = 0;
    audio->set_ambient_finished_callback([&] { ++ended; });
    ASSERT_TRUE(audio->play_ambient(dir.file("a.wav"), 0.0, false));
    // The first run has about two seconds left here, so it is cut off rather than finished.
    ASSERT_TRUE(audio->play_ambient(dir.file("a.wav"), 0.0, false));
    audio->poll();
    EXPECT_EQ(ended, 0);
    EXPECT_TRUE(audio->ambient_playing());
}

TEST_F(SdlAudioTest, OnlyOneMixerAtATime) {
    std::string error;
    EXPECT_EQ(plume::SdlAudio::open(&error), nullptr);
    EXPECT_FALSE(error.empty());
    audio.reset();
    // The returned mixer is a temporary and closes again at the end of the statement.
    EXPECT_NE(plume::SdlAudio::open(&error), nullptr) << error;
}
