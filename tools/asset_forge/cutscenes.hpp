#pragma once
// The story comic pages: each level's intro and outro pages, painted as comic panels in the room
// art's chunky style at half the page's resolution and written doubled (1060 x 596).
#include <string>
#include <vector>

#include "raster.hpp"

namespace forge {

inline constexpr int PAGE_ART_W = 530;
inline constexpr int PAGE_ART_H = 298;

struct ComicPage {
    std::string folder;  // "story1", "story2"
    std::string name;    // "intro_00", "outro_02", ...
    Raster art{PAGE_ART_W, PAGE_ART_H};
};

std::vector<ComicPage> paint_comic_pages();
// Writes <out>/<folder>/<name>.png for every page; 0 on success.
int forge_cutscenes(const std::string& out_dir);

}  // namespace forge
