#pragma once
#include <string>
#include <vector>

#include "runtime/render/runtime_render.hpp"

namespace marrowby {

class RuntimeStory : public RuntimeRender {
    // Every operation of the layer with its signature and what it does, generated from the
    // operation list (runtime/contract/runtime_contract.ops) into the build folder.
#include "runtime/story/runtime_story_ops.hpp"

public:
    // Where this mode's objective panel is drawn this frame, for the notices placed below it.
    plume::Rect2 open_objective_panel() override;

    // The lines draw_multiline_text draws: words split at every blank, lines filled greedily up to
    // a character count standing for the default font's average advance at this size.
    static std::vector<std::string> wrap_text_lines(const std::string& text, double width, int64_t font_size,
                                                    int64_t max_lines);

    // One result row of the summary: its label and the value in its right-hand column.
    struct SummaryRow {
        std::string label;
        std::string value;
    };
    // The six rows the summary panel shows for `last_summary`, by the kind of run it records.
    std::vector<SummaryRow> summary_rows();
};

}  // namespace marrowby
