#pragma once
// A runtime that records the floaters and sounds it is asked for instead of drawing or playing
// them, and the calls a probe notes: the base of probes that fake the neighbours of the operations
// under test.
#include <string>
#include <vector>

#include "runtime/runtime.hpp"
#include "plume/format.hpp"

namespace marrowby::probe {

struct FloaterCall {
    std::string text;
    plume::Vector2 pos;
    plume::Color color;
    double life = 0.0;
    bool center = false;
};

class RecordingRuntime : public RuntimeChaos {
public:
    std::vector<std::string> calls;
    std::vector<FloaterCall> floaters;
    std::vector<std::string> sounds;  // "name@db"

    void note(const std::string& call) { calls.push_back(call); }
    int count(const std::string& call) const { return count_in(calls, call); }
    bool called(const std::string& call) const { return count(call) > 0; }
    int sound_count(const std::string& sound) const { return count_in(sounds, sound); }
    const FloaterCall* floater(const std::string& text) const {
        for (const auto& f : floaters)
            if (f.text == text) return &f;
        return nullptr;
    }
    std::vector<std::string> floater_texts() const {
        std::vector<std::string> out;
        for (const auto& f : floaters) out.push_back(f.text);
        return out;
    }

    MARROWBY_OP_add_floater { floaters.push_back({text, pos, color, life, center}); }
    MARROWBY_OP_play_sfx { sounds.push_back(plume::format("%s@%d", {name, volume_db})); }

private:
    static int count_in(const std::vector<std::string>& list, const std::string& item) {
        int n = 0;
        for (const auto& x : list) n += x == item ? 1 : 0;
        return n;
    }
};

}  // namespace marrowby::probe
