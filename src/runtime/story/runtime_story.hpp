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
};

}  // namespace marrowby
