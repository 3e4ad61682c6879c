#pragma once
#include <cstdint>
#include <deque>
#include <unordered_map>
#include <vector>

#include "runtime/state/enemy_keys.hpp"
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
        void read(const plume::Dictionary& d, enemy_keys::FieldSlots& slots);
        bool fits_grid() const;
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
    // Where a bucketed index sits in the fine grid: found through its grid cell, looked at by every
    // force (it moved too far, grew, or is read from its record), or in no bucket at all.
    enum class GridPlace : uint8_t { None, Cell, Loose };
    // How far a grid body may step from where it was filed, and how large it may be, before
    // every force looks at it; the grid's cell, small beside a force's reach so a scan reads
    // little past it; and the most cells the grid may span.
    static constexpr double GRID_SLACK = 12.0;
    static constexpr double GRID_MAX_RADIUS = 48.0;
    static constexpr double GRID_CELL = 24.0;
    static constexpr int64_t GRID_MAX_CELLS = 1 << 16;
    // The bucketed bodies again, by the cell of a finer grid around where each stood when the grid
    // was made, so a force looks only at the bodies within its reach. A body that moves more than
    // the grid's slack, or grows past its largest radius, is looked at by every force instead.
    struct SeparationGrid {
        bool valid = false;
        double origin_x = 0.0, origin_y = 0.0, cell = 0.0, max_radius = 0.0;
        int64_t columns = 0, rows = 0;
        struct Member {
            int64_t index;
            plume::Vector2 pos;  // the body's place and size now, kept with each stored step
            double radius;
        };
        std::vector<uint32_t> starts;  // per cell, into `members`; one past the last cell too
        std::vector<Member> members;
        std::vector<int64_t> loose;
        std::vector<GridPlace> place;        // per index of `enemies`
        std::vector<plume::Vector2> placed;  // where a grid body stood when it was filed
        std::vector<uint32_t> slot;          // per index of `enemies`: its place in `members`
    };
    struct SeparationPass {
        bool active = false;
        plume::Dictionary buckets;  // the pass's own buckets; any other record takes the plain path
        // The bucket cells' members, filled only when a force takes the bucket path.
        std::unordered_map<SeparationCell, std::vector<int64_t>, SeparationCellHash> cells;
        bool cells_filled = false;
        // The bucket build's own lists, reused: the cells in the order first met, each index's
        // cell number, the cell table and the cells' sizes.
        std::vector<SeparationCell> met;
        std::vector<uint32_t> cell_number, cell_table, cell_sizes;
        std::vector<SeparationCell> bucket_cell;  // per index of `enemies` when the buckets were made
        std::vector<bool> bucketed;
        bool bodies_valid = false;
        plume::Array list;  // the `enemies` list the bodies were read from
        std::vector<SeparationBody> bodies;
        SeparationGrid grid;
        std::vector<int64_t> near;  // one force's grid bodies within reach, then their order; reused
    };
    SeparationPass separation_;
    // Where the step's fields sit in each record of `enemies`, by index. A deque: the list may
    // grow during a step that holds its record's slots.
    std::deque<enemy_keys::FieldSlots> enemy_field_slots_;
    enemy_keys::FieldSlots& enemy_field_slots(size_t i);
    void read_separation_bodies();
    void fill_separation_cells();
    void file_separation_grid();
    void loosen_separation_body(size_t index);
};

}  // namespace marrowby
