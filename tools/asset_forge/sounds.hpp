#pragma once
// The game's sound set, synthesised: short effects and one seamless ambient loop.
#include <string>
#include <vector>

namespace forge {

struct Sound {
    std::string name;            // file stem under audio/
    std::vector<float> samples;  // mono, -1 .. 1
};

constexpr int SAMPLE_RATE = 44100;

std::vector<Sound> synthesise_sounds();
bool write_wav(const std::string& path, const std::vector<float>& samples);

}  // namespace forge
