#pragma once
#include <cstdint>
#include <unordered_map>
#include <vector>

#include "runtime/gameplay/runtime_gameplay.hpp"

namespace marrowby {

class RuntimeEnemies : public RuntimeGameplay {
    // Every operation of the layer with its signature and what it does, generated from the
    // operation list (runtime/contract/runtime_contract.ops) into the build folder.
#include "runtime/enemies/runtime_enemies_ops.hpp"

public:
    // The bucket cell (floor(x / 104), floor(y / 104)) of a position.
    plume::Array enemy_separation_cell(plume::Vector2 pos);
    // "cx:cy" -> indices into `enemies` of the living enemies of the room; valid for one frame.
    plume::Dictionary build_enemy_separation_buckets(const std::string& room_id);

protected:
    // The enemy pass keeps a typed copy of what the separation force reads of every neighbour
    // ("pos", "radius", "hp"), so the force does not search each neighbour's record. The records
    // stay the truth: a slot whose record is not the one copied is read from the record, a stored
    // step refreshes its slot, and anything that may touch other records drops the copy.
    void begin_separation_pass(const plume::Dictionary& buckets);
    void end_separation_pass();
    void separation_record_stored(int64_t index);
    void separation_records_changed() { separation_.bodies_valid = false; }

private:
    struct SeparationBody {
        plume::Dictionary record;  // the record this copy was read from
        plume::Vector2 pos;
        double radius = 18.0;
        double hp = 0.0;
        bool no_pos = false;  // never pushes: the record has no "pos"
        bool live = false;    // a "pos" that is not a point: read the record itself
        void read(const plume::Dictionary& d);
    };
    struct SeparationCell {
        int64_t x, y;
        bool operator==(const SeparationCell&) const = default;
    };
    struct SeparationCellHash {
        size_t operator()(const SeparationCell& c) const {
            return static_cast<size_t>(c.x) * 0x9E3779B97F4A7C15ULL ^ static_cast<size_t>(c.y);
        }
    };
    struct SeparationPass {
        bool active = false;
        plume::Dictionary buckets;  // the pass's own buckets; any other record takes the plain path
        std::unordered_map<SeparationCell, std::vector<int64_t>, SeparationCellHash> cells;
        bool bodies_valid = false;
        plume::Array list;  // the `enemies` list the bodies were read from
        std::vector<SeparationBody> bodies;
    };
    SeparationPass separation_;
    void read_separation_bodies();
};

}  // namespace marrowby
