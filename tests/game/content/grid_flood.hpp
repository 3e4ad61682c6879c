#pragma once
// The cells of a navigation grid reachable on foot from one cell, four ways round.
#include <deque>
#include <string>
#include <vector>

namespace content_test {

// `walkable` holds one byte per cell in row order, non-zero for open; 1 marks each reached cell.
inline std::vector<char> flood_walkable(const std::string& walkable, int cols, int rows, int first) {
    std::vector<char> seen(walkable.size(), 0);
    std::deque<int> cells{first};
    seen[size_t(first)] = 1;
    while (!cells.empty()) {
        const int k = cells.front();
        cells.pop_front();
        const int x = k % cols, y = k / cols;
        const int nx[] = {x + 1, x - 1, x, x}, ny[] = {y, y, y + 1, y - 1};
        for (int n = 0; n < 4; ++n) {
            if (nx[n] < 0 || ny[n] < 0 || nx[n] >= cols || ny[n] >= rows) continue;
            const int q = ny[n] * cols + nx[n];
            if (walkable[size_t(q)] && !seen[size_t(q)]) seen[size_t(q)] = 1, cells.push_back(q);
        }
    }
    return seen;
}

}  // namespace content_test
