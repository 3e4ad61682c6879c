/*
 * Edits and draws a single line of UTF-8 text. Events arrive in input(), which ignores them unless
 * the field is focused and visible, then moves the caret, submits, or calls an edit helper. An
 * edit decodes the text to code points, changes it at the caret, encodes it again and emits
 * text_changed. The caret is a code point index, never a byte offset.
 */
#include "plume/line_edit.hpp"

#include <algorithm>

#include "plume/format.hpp"

namespace plume {

LineEdit::LineEdit() : Node("LineEdit") {
    add_user_signal("text_changed");
    add_user_signal("text_submitted");
}

void LineEdit::set_text(const std::string& text) {
    text_ = max_length_ > 0 ? utf8_cut(text, size_t(max_length_)) : text;
    // A shorter text pulls the caret back to its end; a longer one leaves it in place, so going
    // from "abc" to "abcdef" keeps a caret at 3.
    caret_ = std::min(caret_, int(utf8_length(text_)));
    queue_redraw();
}

void LineEdit::set_caret_column(int column) {
    caret_ = std::clamp(column, 0, int(utf8_length(text_)));
    queue_redraw();
}

void LineEdit::set_visible(bool visible) {
    if (visible_ == visible) return;
    visible_ = visible;
    queue_redraw();
}

void LineEdit::insert_at_caret(const std::string& typed) {
    std::u32string add = utf8_decode(filter_ ? filter_(typed) : typed);
    // Line breaks never enter a one-line field.
    std::erase_if(add, [](char32_t c) { return c == U'\n' || c == U'\r'; });
    std::u32string now = utf8_decode(text_);
    // With a limit of 10 and 8 characters present, 5 typed ones are cut to 2. The text may already
    // exceed a limit lowered later; that negative room becomes 0 before the cast, which would
    // otherwise make it huge.
    if (max_length_ > 0) add.resize(std::min(add.size(), size_t(std::max(0, max_length_ - int(now.size())))));
    if (add.empty()) return;
    const size_t at = std::min(size_t(caret_), now.size());
    now.insert(at, add);
    text_ = utf8_encode(now);
    caret_ = int(at + add.size());
    queue_redraw();
    emit_signal("text_changed", text_);
}

void LineEdit::erase_before_caret() {
    std::u32string now = utf8_decode(text_);
    const size_t at = std::min(size_t(caret_), now.size());
    if (at == 0) return;
    now.erase(at - 1, 1);
    text_ = utf8_encode(now);
    caret_ = int(at - 1);
    queue_redraw();
    emit_signal("text_changed", text_);
}

void LineEdit::input(const InputEvent& event) {
    if (!focused_ || !visible_) return;
    if (const auto* typed = std::get_if<TextInputEvent>(&event)) {
        insert_at_caret(typed->text);
        return;
    }
    const auto* key = std::get_if<KeyEvent>(&event);
    if (!key || !key->pressed) return;
    // A held Backspace keeps erasing, while a held Enter submits once.
    if (key->key == Key::Backspace) erase_before_caret();
    else if (key->key == Key::Enter && !key->repeat) emit_signal("text_submitted", text_);
    else if (key->key == Key::Left) set_caret_column(caret_ - 1);
    else if (key->key == Key::Right) set_caret_column(caret_ + 1);
}

void LineEdit::draw(Canvas& canvas) {
    if (!visible_) return;
    const Style& s = style_;
    const bool empty = text_.empty();
    const std::string& shown = empty ? s.placeholder : text_;
    // Centres the ascent in the height: y 0, height 40 and ascent 12 put the baseline at 26.
    const float baseline = rect_.position.y + (rect_.size.y + canvas.font_ascent(s.font_size)) * 0.5f;
    canvas.draw_string({rect_.position.x, baseline}, shown, s.font_size, empty ? s.placeholder_color : s.text_color,
                       s.align, rect_.size.x, rect_.size.x);
    if (!focused_) return;
    // The caret stands after the first caret_ characters of the text as it is laid out.
    const float full = canvas.string_size(text_, s.font_size).x;
    const float before = canvas.string_size(utf8_substr(text_, 0, size_t(caret_)), s.font_size).x;
    float left = rect_.position.x;
    if (s.align == TextAlign::CENTER) left += (rect_.size.x - full) * 0.5f;
    else if (s.align == TextAlign::RIGHT) left += rect_.size.x - full;
    // Text wider than the rectangle would otherwise push the caret outside it.
    const float x = std::clamp(left + before, rect_.position.x, rect_.position.x + rect_.size.x);
    const float h = float(s.font_size);
    canvas.draw_line({x + 1, baseline - h * 0.85f}, {x + 1, baseline + h * 0.15f}, s.caret_color, 2.0f);
}

}  // namespace plume
