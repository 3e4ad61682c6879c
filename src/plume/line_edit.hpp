#pragma once
// A one-line text field: typed and pasted text goes in at the caret while it has the keyboard
// focus, Backspace takes the character before the caret, Enter submits. It draws only its text
// (or placeholder) and caret; the screen under it draws the box.
//
// Signals: "text_changed" (new text) after every edit by the user, never for set_text;
// "text_submitted" (text) on Enter.
#include <functional>
#include <string>

#include "plume/canvas.hpp"
#include "plume/node.hpp"

namespace plume {

class LineEdit : public Node {
public:
    LineEdit();
    std::string class_name() const override { return "LineEdit"; }

    // Text in UTF-8; lengths count code points. set_text neither filters nor emits.
    const std::string& get_text() const { return text_; }
    void set_text(const std::string& text);
    // A limit of zero means none. Inserted text is cut to what fits.
    void set_max_length(int max_length) { max_length_ = max_length < 0 ? 0 : max_length; }
    int get_max_length() const { return max_length_; }
    // Applied to every insertion before the length limit, so that a paste of mostly unwanted
    // characters still fills the field with the wanted ones.
    void set_insert_filter(std::function<std::string(const std::string&)> filter) { filter_ = std::move(filter); }

    void set_caret_column(int column);
    int get_caret_column() const { return caret_; }

    void grab_focus() { focused_ = true; }
    void release_focus() { focused_ = false; }
    bool has_focus() const { return focused_; }
    void set_visible(bool visible);
    bool is_visible() const { return visible_; }

    // Canvas rectangle the text is laid out in.
    void set_rect(Rect2 rect) { rect_ = rect; }
    Rect2 get_rect() const { return rect_; }

    struct Style {
        std::string placeholder;
        int font_size = 16;
        TextAlign align = TextAlign::LEFT;
        Color text_color = Color(1, 1, 1);
        Color placeholder_color = Color(0.6f, 0.6f, 0.6f);
        Color caret_color = Color(1, 1, 1);
    };
    void set_style(Style style) { style_ = std::move(style); }
    const Style& style() const { return style_; }

protected:
    void input(const InputEvent& event) override;
    void draw(Canvas& canvas) override;

private:
    void insert_at_caret(const std::string& typed);
    void erase_before_caret();

    std::string text_;
    int max_length_ = 0;
    int caret_ = 0;
    bool focused_ = false;
    bool visible_ = true;
    Rect2 rect_;
    Style style_;
    std::function<std::string(const std::string&)> filter_;
};

}  // namespace plume
