#pragma once
#include <string>
#include <vector>

#include "runtime/render/runtime_render.hpp"

namespace marrowby {

class RuntimeStory : public RuntimeRender {
public:
    // The shared drawing primitives of every screen.
    MARROWBY_OP_draw_header;
    MARROWBY_OP_draw_button;
    MARROWBY_OP_draw_panel;
    MARROWBY_OP_draw_cctv_overlay;
    MARROWBY_OP_draw_floaters;
    MARROWBY_OP_draw_multiline_text;
    MARROWBY_OP_draw_oval;
    MARROWBY_OP_format_duration;

    // The lines draw_multiline_text draws: words split at every blank, lines filled greedily up to
    // a character count standing for the default font's average advance at this size.
    static std::vector<std::string> wrap_text_lines(const std::string& text, double width, int64_t font_size,
                                                    int64_t max_lines);

    // About page and run summary
    MARROWBY_OP_draw_about;
    MARROWBY_OP_draw_settings;
    MARROWBY_OP_draw_summary;
    // One result row of the summary: its label and the value in its right-hand column.
    struct SummaryRow {
        std::string label;
        std::string value;
    };
    // The six rows the summary panel shows for `last_summary`, by the kind of run it records.
    std::vector<SummaryRow> summary_rows();

    // Story levels: objectives, waves, the finish and level select, the comic pages
    MARROWBY_OP_story_level_1_objectives;
    MARROWBY_OP_story_level_2_objectives;
    MARROWBY_OP_current_story_objectives;
    MARROWBY_OP_current_story_level_number;
    MARROWBY_OP_current_story_level_title;
    MARROWBY_OP_init_story_level_1;
    MARROWBY_OP_init_story_level_2;
    MARROWBY_OP_get_story_objective;
    MARROWBY_OP_story_objective_short_text;
    MARROWBY_OP_story_announce_objective;
    MARROWBY_OP_story_advance_objective;
    MARROWBY_OP_update_story_level_1;
    MARROWBY_OP_draw_story_objective_panel;
    plume::Rect2 open_objective_panel() override;
    MARROWBY_OP_draw_story_objective_marker;
    MARROWBY_OP_has_story_enemies;
    MARROWBY_OP_spawn_story_enemy;
    MARROWBY_OP_spawn_story_wave;
    MARROWBY_OP_finish_story_level_1;
    MARROWBY_OP_finish_story_level_2;
    MARROWBY_OP_draw_story_level_select;
    MARROWBY_OP_begin_story_intro;
    MARROWBY_OP_advance_story_cutscene;
    MARROWBY_OP_advance_story_outro;
    MARROWBY_OP_story_cutscene_body_text;
    MARROWBY_OP_story_outro_text;
    MARROWBY_OP_draw_story_cutscene;
    MARROWBY_OP_draw_story_outro;
    MARROWBY_OP_get_cutscene_texture;
    MARROWBY_OP_draw_cutscene_officer;
};

}  // namespace marrowby
