/*
 * Turns JSON text into Variant trees and back, and measures the compact form without building it.
 * Parsing takes two passes: a scan counts the items of each container, then a recursive descent
 * reads values into their final slots, taking one count as each container opens, so both passes
 * must meet containers in the same order. Writing walks a Variant recursively and appends to one
 * growing buffer, with flags for indentation and sorted keys. The size counter repeats that walk
 * with arithmetic instead of output, so a change to the written format has to be made in both.
 */
#include "plume/json.hpp"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "plume/format.hpp"

namespace plume {

namespace {

// Bytes a JSON string cannot hold as they are: control characters, the quote and the backslash.
constexpr std::array<bool, 256> ESCAPED = [] {
    // Indexed by unsigned byte and shared by the parser, the writer and the size counter. Bytes
    // from 0x80 up stay false, so UTF-8 sequences are copied as they are.
    std::array<bool, 256> t{};
    for (int c = 0; c < 0x20; ++c) t[c] = true;
    t['"'] = t['\\'] = true;
    return t;
}();

// How many items each list and record holds, in the order they open, so the parser allocates each
// one once at its size and reads its items straight into place. Commas at each level are counted
// (strings skipped); text that later proves broken only gives wrong counts, which cost a regrowth.
std::vector<uint32_t> count_items(std::string_view s) {
    // A container starts at 1 and each comma at its own level adds one: [1,[2,3],{}] gives 3, 2,
    // 1. An empty container therefore counts 1 as well.
    std::vector<uint32_t> counts;
    // Indexes into counts of the containers still open, innermost last; a comma belongs to the
    // last one.
    std::vector<uint32_t> open;
    const size_t n = s.size();
    for (size_t i = 0; i < n; ++i) {
        switch (s[i]) {
            case '[':
            case '{':
                open.push_back(static_cast<uint32_t>(counts.size()));
                counts.push_back(1);
                break;
            case ']':
            case '}':
                // The text is not validated yet, so a closer without an opener must not pop an
                // empty vector. Which kind of bracket closes which is left to the parser.
                if (!open.empty()) open.pop_back();
                break;
            case ',':
                if (!open.empty()) ++counts[open.back()];
                break;
            case '"':
                // To the closing quote: the next one not escaped by an odd run of backslashes.
                for (;;) {
                    const void* q = std::memchr(s.data() + i + 1, '"', n - i - 1);
                    if (!q) {
                        // No closing quote: jumping to the end stops the outer scan too, and the
                        // parser reports the error later.
                        i = n;
                        break;
                    }
                    i = static_cast<size_t>(static_cast<const char*>(q) - s.data());
                    // Counting backwards needs no lower bound, because the opening quote stops it
                    // at the latest. One backslash before the quote means it is escaped and the
                    // search goes on; two are an escaped backslash, so the quote closes the
                    // string.
                    size_t slashes = 0;
                    while (s[i - 1 - slashes] == '\\') ++slashes;
                    if (slashes % 2 == 0) break;
                }
                break;
            default: break;
        }
    }
    return counts;
}

// Recursive descent over a view of the text, which has to outlive the parser. pos_ is the next
// unread byte: each reading method starts on the first byte of its item and on success leaves pos_
// just after the last. On failure it returns false with the error recorded, and the callers return
// at once, leaving a half-filled output that run() drops. One object serves one run().
class Parser {
public:
    Parser(std::string_view text, int max_depth) : s_(text), max_depth_(max_depth), counts_(count_items(text)) {}

    JsonParseResult run() {
        JsonParseResult r;
        skip_ws();
        Variant v;
        if (!value(v, 0)) return fail_result();
        skip_ws();
        // A valid beginning is not enough: 01 reads as 0 and then fails here at the 1, as truex
        // does at the x.
        if (pos_ != s_.size()) {
            error("unexpected text after the value");
            return fail_result();
        }
        r.ok = true;
        r.value = std::move(v);
        return r;
    }

private:
    std::string_view s_;
    size_t pos_ = 0;
    int max_depth_;
    std::string err_;
    size_t err_pos_ = 0;
    std::vector<uint32_t> counts_;
    // Position in counts_ of the next container to open; array() and object() each move it once
    // per call.
    size_t next_count_ = 0;

    // The item count of the container opening now (0 past the counts: a hint only).
    size_t take_count() { return next_count_ < counts_.size() ? counts_[next_count_++] : 0; }

    JsonParseResult fail_result() {
        JsonParseResult r;
        int line = 1, col = 1;
        for (size_t i = 0; i < err_pos_ && i < s_.size(); ++i) {
            if (s_[i] == '\n') {
                ++line;
                col = 1;
            } else {
                ++col;
            }
        }
        r.error = "line " + std::to_string(line) + ", column " + std::to_string(col) + ": " + err_;
        r.error_line = line;
        return r;
    }

    // Only the first message and its position are kept. Returning false lets a caller record the
    // error and fail in one statement.
    bool error(const char* msg) {
        if (err_.empty()) {
            err_ = msg;
            err_pos_ = pos_;
        }
        return false;
    }

    void skip_ws() {
        while (pos_ < s_.size() && (s_[pos_] == ' ' || s_[pos_] == '\t' || s_[pos_] == '\n' || s_[pos_] == '\r'))
            ++pos_;
    }

    bool literal(std::string_view word) {
        // Near the end of the text substr() gives a shorter piece, which cannot equal the word, so
        // a cut-off literal fails without reading past the end.
        if (s_.substr(pos_, word.size()) != word) return error("invalid literal");
        pos_ += word.size();
        return true;
    }

    // Chooses a reader by the first byte; the caller has already skipped whitespace. depth is the
    // number of containers around this value and only a list or record adds to it, so with a
    // max_depth_ of 1, [1] passes and [[1]] fails.
    bool value(Variant& out, int depth) {
        if (pos_ >= s_.size()) return error("unexpected end of text");
        const char c = s_[pos_];
        switch (c) {
            case '{': return object(out, depth + 1);
            case '[': return array(out, depth + 1);
            case '"': {
                std::string str;
                if (!string(str)) return false;
                out = Variant(std::move(str));
                return true;
            }
            // The value is set before the word is checked; on a mismatch the whole parse fails and
            // the value is dropped.
            case 't': out = true; return literal("true");
            case 'f': out = false; return literal("false");
            case 'n': out = Variant(); return literal("null");
            default:
                if (c == '-' || (c >= '0' && c <= '9')) return number(out);
                return error("unexpected character");
        }
    }

    static bool digit(char c) { return c >= '0' && c <= '9'; }

    // Checks the grammar by hand and gives a double, for integers too. For -12.34 the digits add
    // up to 1234 with two after the point, so 1234 / 100 gives 12.34 and the sign goes on last,
    // which also keeps -0 as negative zero. Longer numbers and those with an exponent go to
    // from_chars().
    bool number(Variant& out) {
        const size_t start = pos_;
        const bool negative = s_[pos_] == '-';
        if (negative) ++pos_;
        if (pos_ >= s_.size()) return error("invalid number");
        // Numbers of up to 15 digits without an exponent are worked out exactly: the digits and the
        // power of ten are both exact doubles and one division rounds correctly.
        uint64_t digits = 0;
        const size_t digits_from = pos_;
        // A leading zero stands alone: a digit after it stays unread and the caller rejects it.
        if (s_[pos_] == '0') {
            ++pos_;
        } else if (s_[pos_] >= '1' && s_[pos_] <= '9') {
            while (pos_ < s_.size() && digit(s_[pos_])) digits = digits * 10 + static_cast<uint64_t>(s_[pos_++] - '0');
        } else {
            return error("invalid number");
        }
        size_t digit_count = pos_ - digits_from;
        size_t fraction_digits = 0;
        bool plain = true;
        if (pos_ < s_.size() && s_[pos_] == '.') {
            ++pos_;
            if (pos_ >= s_.size() || !digit(s_[pos_])) return error("invalid number");
            const size_t fraction_from = pos_;
            while (pos_ < s_.size() && digit(s_[pos_])) {
                // Further fraction digits are counted but not added. A long integer part can wrap
                // digits around, but digit_count is then above 15 and digits goes unused.
                if (pos_ - fraction_from < 16) digits = digits * 10 + static_cast<uint64_t>(s_[pos_] - '0');
                ++pos_;
            }
            fraction_digits = pos_ - fraction_from;
            digit_count += fraction_digits;
        }
        if (pos_ < s_.size() && (s_[pos_] == 'e' || s_[pos_] == 'E')) {
            plain = false;
            ++pos_;
            if (pos_ < s_.size() && (s_[pos_] == '+' || s_[pos_] == '-')) ++pos_;
            if (pos_ >= s_.size() || !digit(s_[pos_])) return error("invalid number");
            while (pos_ < s_.size() && digit(s_[pos_])) ++pos_;
        }
        if (plain && digit_count <= 15) {
            static constexpr double POWERS_OF_TEN[] = {1e0, 1e1, 1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                                       1e8, 1e9, 1e10, 1e11, 1e12, 1e13, 1e14, 1e15};
            // At least one of the 15 digits stands before the point, so fraction_digits is at most
            // 14 and stays inside the table.
            const double d = static_cast<double>(digits) / POWERS_OF_TEN[fraction_digits];
            out = negative ? -d : d;
            return true;
        }
        double d = 0.0;
        auto r = std::from_chars(s_.data() + start, s_.data() + pos_, d);
        // from_chars() leaves d unchanged when the result is out of range, so strtod() settles it:
        // 1e999 becomes infinity and 1e-400 becomes 0, and the parse goes on. The copy supplies
        // the terminating zero strtod() needs.
        if (r.ec == std::errc::result_out_of_range) {
            d = std::strtod(std::string(s_.substr(start, pos_ - start)).c_str(), nullptr);
        } else if (r.ec != std::errc()) {
            return error("invalid number");
        }
        out = d;
        return true;
    }

    // Reads four hex digits with pos_ just past the u, highest digit first: 00e9 gives 0xE9. The
    // length is checked once up front, so the loop can read without testing for the end.
    bool hex4(uint32_t& cp) {
        if (pos_ + 4 > s_.size()) return error("invalid unicode escape");
        cp = 0;
        for (int i = 0; i < 4; ++i) {
            const char c = s_[pos_++];
            cp <<= 4;
            if (c >= '0' && c <= '9') cp |= c - '0';
            else if (c >= 'a' && c <= 'f') cp |= c - 'a' + 10;
            else if (c >= 'A' && c <= 'F') cp |= c - 'A' + 10;
            else return error("invalid unicode escape");
        }
        return true;
    }

    // Appends the decoded text to out. Plain bytes are copied in whole runs; a run ends only at a
    // quote, a backslash, a control byte or the end of the text. A raw control byte, even a
    // newline or tab, is an error and has to come as an escape.
    bool string(std::string& out) {
        ++pos_;  // opening quote
        while (true) {
            const size_t run = pos_;
            while (pos_ < s_.size() && !ESCAPED[static_cast<unsigned char>(s_[pos_])]) ++pos_;
            out.append(s_.data() + run, pos_ - run);
            if (pos_ >= s_.size()) return error("unterminated string");
            const char c = s_[pos_];
            if (c == '"') {
                ++pos_;
                return true;
            }
            if (c != '\\') return error("control character in string");
            if (++pos_ >= s_.size()) return error("unterminated string");
            const char e = s_[pos_++];
            switch (e) {
                case '"': out += '"'; break;
                case '\\': out += '\\'; break;
                case '/': out += '/'; break;
                case 'b': out += '\b'; break;
                case 'f': out += '\f'; break;
                case 'n': out += '\n'; break;
                case 'r': out += '\r'; break;
                case 't': out += '\t'; break;
                case 'u': {
                    uint32_t cp;
                    if (!hex4(cp)) return false;
                    if (cp >= 0xD800 && cp <= 0xDBFF) {
                        // Only a following low surrogate is taken with it; any other escape after a
                        // lone high surrogate is read on its own, not swallowed.
                        uint32_t lo = 0;
                        const size_t at = pos_;
                        if (pos_ + 1 < s_.size() && s_[pos_] == '\\' && s_[pos_ + 1] == 'u') {
                            pos_ += 2;
                            if (!hex4(lo)) return false;
                            if (lo < 0xDC00 || lo > 0xDFFF) pos_ = at;
                        }
                        // D83D followed by DE00 gives 0x10000 + (0x3D << 10) + 0x200 = 0x1F600.
                        // Without a partner lo is 0 or outside the low range, and U+FFFD stands in
                        // for the half.
                        if (lo >= 0xDC00 && lo <= 0xDFFF) cp = 0x10000 + ((cp - 0xD800) << 10) + (lo - 0xDC00);
                        else cp = 0xFFFD;
                    } else if (cp >= 0xDC00 && cp <= 0xDFFF) {
                        // A low surrogate with no high one before it has no valid UTF-8 form
                        // either.
                        cp = 0xFFFD;
                    }
                    append_utf8(out, cp);
                    break;
                }
                default: return error("invalid escape");
            }
        }
    }

    bool array(Variant& out, int depth) {
        if (depth > max_depth_) return error("nesting too deep");
        // Taken before the test for an empty list, since count_items() made an entry for that too;
        // skipping it would shift the counts of all later containers.
        const size_t count = take_count();
        ++pos_;
        skip_ws();
        Array a;
        // Relies on copies of an Array sharing one storage: out takes the list while it is empty,
        // and the items added through a afterwards have to show up in out.
        out = a;
        if (pos_ < s_.size() && s_[pos_] == ']') {
            ++pos_;
            return true;
        }
        // Items are read in place: only this list's own growth could move them, never a nested read.
        std::vector<Variant>& items = a.items();
        items.reserve(count);
        // After a comma another value is required, so [1,] fails in value() at the closing
        // bracket.
        while (true) {
            skip_ws();
            if (!value(items.emplace_back(), depth)) return false;
            skip_ws();
            if (pos_ >= s_.size()) return error("unterminated list");
            if (s_[pos_] == ',') {
                ++pos_;
                continue;
            }
            if (s_[pos_] == ']') {
                ++pos_;
                return true;
            }
            return error("expected ',' or ']'");
        }
    }

    // Works like array(), with a key and a colon before each value. The slot for the key is made
    // first and the value is read straight into it.
    bool object(Variant& out, int depth) {
        if (depth > max_depth_) return error("nesting too deep");
        const size_t count = take_count();
        ++pos_;
        skip_ws();
        Dictionary d;
        // As in array(), out and d have to share their storage for the entries added below to
        // reach out.
        out = d;
        if (pos_ < s_.size() && s_[pos_] == '}') {
            ++pos_;
            return true;
        }
        d.reserve(count);
        while (true) {
            skip_ws();
            // Also reached after a comma, so a trailing comma before the closing brace fails here.
            if (pos_ >= s_.size() || s_[pos_] != '"') return error("expected a key");
            std::string key;
            if (!string(key)) return false;
            skip_ws();
            if (pos_ >= s_.size() || s_[pos_] != ':') return error("expected ':'");
            ++pos_;
            skip_ws();
            // A repeated key keeps its first place and takes the last value.
            if (!value(d[Variant(std::move(key))], depth)) return false;
            skip_ws();
            if (pos_ >= s_.size()) return error("unterminated object");
            if (s_[pos_] == ',') {
                ++pos_;
                continue;
            }
            if (s_[pos_] == '}') {
                ++pos_;
                return true;
            }
            return error("expected ',' or '}'");
        }
    }
};

// Text grows in one buffer that is sized ahead of each piece, so pieces go in by plain copies.
class Sink {
public:
    // Cuts off the spare room and gives the buffer away. len_ is not reset, so the Sink is
    // finished after this.
    std::string take() {
        buf_.resize(len_);
        return std::move(buf_);
    }
    // Room for n more bytes at the returned pointer; commit() says how many were used.
    char* room(size_t n) {
        // Growing to at least double keeps the number of regrowths small. A resize can move the
        // buffer, so a pointer from an earlier room() call must not be used after this one.
        if (len_ + n > buf_.size()) buf_.resize(std::max(buf_.size() * 2, len_ + n + 256));
        return buf_.data() + len_;
    }
    // end has to lie in the room last handed out, because the length is measured from the buffer's
    // present start.
    void commit(char* end) { len_ = static_cast<size_t>(end - buf_.data()); }
    void put(char c) { *room(1) = c, ++len_; }
    void put(std::string_view s) {
        std::memcpy(room(s.size()), s.data(), s.size());
        len_ += s.size();
    }

private:
    // The string's size is the room available and len_ the part written; what lies between is
    // filler until take() cuts it off.
    std::string buf_;
    size_t len_ = 0;
};

// Writes s with its quotes. Text without escapes fits the first request exactly, so it never asks
// for room again.
void write_string(Sink& out, std::string_view s) {
    // Room for the text as it is; each escape asks for its few extra bytes when it comes.
    char* p = out.room(s.size() + 2);
    *p++ = '"';
    const char* in = s.data();
    const char* const end = in + s.size();
    while (in < end) {
        const char* run = in;
        while (in < end && !ESCAPED[static_cast<unsigned char>(*in)]) ++in;
        std::memcpy(p, run, static_cast<size_t>(in - run));
        p += in - run;
        if (in == end) break;
        const unsigned char c = static_cast<unsigned char>(*in++);
        // Without this commit room() would hand back the place where the string began, and the
        // text written so far would be overwritten.
        out.commit(p);
        // Six bytes for the longest escape, then the unread rest and the closing quote. p is
        // replaced because the buffer may have moved.
        p = out.room(6 + static_cast<size_t>(end - in) + 1);
        *p++ = '\\';
        switch (c) {
            case '"': *p++ = '"'; break;
            case '\\': *p++ = '\\'; break;
            case '\n': *p++ = 'n'; break;
            case '\r': *p++ = 'r'; break;
            case '\t': *p++ = 't'; break;
            case '\b': *p++ = 'b'; break;
            case '\f': *p++ = 'f'; break;
            default: {
                static constexpr char HEX[] = "0123456789abcdef";
                std::memcpy(p, "u00", 3);
                p[3] = HEX[c >> 4];
                p[4] = HEX[c & 15];
                p += 5;
            }
        }
    }
    *p++ = '"';
    out.commit(p);
}

void write_int(Sink& out, int64_t v) {
    // The longest value, -9223372036854775808, takes 20 characters, so to_chars() cannot run out
    // of room.
    char* p = out.room(24);
    out.commit(std::to_chars(p, p + 24, v).ptr);
}

// Shortest text that reads back as the same double, with ".0" when it would look like an int.
void write_float(Sink& out, double d) {
    // JSON has no form for infinity or NaN, so they are written as null and do not come back as
    // numbers.
    if (!std::isfinite(d)) {
        out.put("null");
        return;
    }
    constexpr size_t MAX = 40;
    char* p = out.room(MAX + 2);
    char* end = std::to_chars(p, p + MAX, d).ptr;
    // 3 becomes 3.0, while 0.5 and 1e+20 already show that they are floats.
    if (std::find_if(p, end, [](char c) { return c == '.' || c == 'e'; }) == end) {
        std::memcpy(end, ".0", 2);
        end += 2;
    }
    out.commit(end);
}

// Makes one text: set the flags, call write() at depth 0, then take the result from out. indent is
// a view, so the caller's text has to live until write() returns.
struct Writer {
    Sink out;
    std::string_view indent;
    bool pretty = false;
    bool sorted = false;

    void newline(int depth) {
        if (!pretty) return;
        out.put('\n');
        for (int i = 0; i < depth; ++i) out.put(indent);
    }

    void key(const Variant& k) {
        // JSON keys must be strings, so a key of another type is written as its text in quotes.
        if (k.is_string()) write_string(out, k.str());
        else write_string(out, k.as_string());
        if (pretty) out.put(": ");
        else out.put(':');
    }

    void write(const Variant& v, int depth) {
        using T = Variant::Type;
        // Bounds the recursion by writing null for anything deeper than 512 levels.
        // SizeCounter::count() has the same limit, and the two have to change together.
        if (depth > 512) {
            out.put("null");
            return;
        }
        switch (v.type()) {
            case T::NIL: out.put("null"); break;
            case T::BOOL: out.put(v.as_bool() ? std::string_view("true") : std::string_view("false")); break;
            case T::INT: write_int(out, v.as_int()); break;
            case T::FLOAT: write_float(out, v.as_float()); break;
            case T::STRING: write_string(out, v.str()); break;
            case T::ARRAY: {
                const std::vector<Variant>& items = v.arr().items();
                out.put('[');
                for (size_t i = 0; i < items.size(); ++i) {
                    if (i) out.put(',');
                    newline(depth + 1);
                    write(items[i], depth + 1);
                }
                // The closing bracket lines up with the line that opened the list, hence depth and
                // not depth + 1. An empty list stays [] even in pretty output.
                if (!items.empty()) newline(depth);
                out.put(']');
                break;
            }
            case T::DICTIONARY: {
                const Dictionary& d = v.dict();
                const size_t n = d.size();
                out.put('{');
                if (sorted) {
                    write_sorted(d, depth);
                } else {
                    for (size_t i = 0; i < n; ++i) {
                        if (i) out.put(',');
                        newline(depth + 1);
                        key(d.key_at(i));
                        write(d.value_at(i), depth + 1);
                    }
                }
                if (n) newline(depth);
                out.put('}');
                break;
            }
            // Types without a JSON form go out as quoted text, so parsing the result gives a
            // string in their place.
            default: write_string(out, v.to_string()); break;
        }
    }

    // Sorts positions and leaves d as it is, making each key's text once instead of at every
    // comparison. The order is by bytes, so "10" comes before "9". Nested records get sorted as
    // well, since write() calls back here.
    void write_sorted(const Dictionary& d, int depth) {
        std::vector<size_t> order(d.size());
        std::vector<std::string> key_text(d.size());
        for (size_t i = 0; i < d.size(); ++i) {
            order[i] = i;
            key_text[i] = d.key_at(i).as_string();
        }
        std::sort(order.begin(), order.end(), [&](size_t a, size_t b) { return key_text[a] < key_text[b]; });
        for (size_t n = 0; n < order.size(); ++n) {
            if (n) out.put(',');
            newline(depth + 1);
            write_string(out, key_text[order[n]]);
            out.put(pretty ? std::string_view(": ") : std::string_view(":"));
            write(d.value_at(order[n]), depth + 1);
        }
    }
};

// Counts what Writer (compact, unsorted) would write, byte for byte.
class SizeCounter {
public:
    // Counting ends as soon as total passes stop_above, so a total above it is only a lower bound,
    // while one at or below it is exact.
    explicit SizeCounter(size_t stop_above) : stop_(stop_above) {}
    static size_t text_length(std::string_view s) { return string_length(s); }
    size_t total = 0;

    // False once past the stop.
    bool count(const Variant& v, int depth) {
        using T = Variant::Type;
        if (depth > 512) return add(4);
        switch (v.type()) {
            case T::NIL: return add(4);
            case T::BOOL: return add(v.boolean() ? 4 : 5);
            case T::INT: return add(int_length(v.integer()));
            case T::FLOAT: return add(float_length(v.real()));
            case T::STRING: return add(string_length(v.str()));
            case T::ARRAY: {
                const std::vector<Variant>& items = v.arr().items();
                // Two brackets and one comma fewer than there are items: three items need 4.
                // Adding this first lets a very long list hit the stop before its items are
                // visited.
                if (!add(items.empty() ? 2 : 1 + items.size())) return false;
                for (const Variant& item : items)
                    if (!count(item, depth + 1)) return false;
                return true;
            }
            case T::DICTIONARY: {
                const Dictionary& d = v.dict();
                const size_t n = d.size();
                // Braces, one colon per entry, commas between.
                if (!add(n == 0 ? 2 : 2 * n + 1)) return false;
                for (size_t i = 0; i < n; ++i) {
                    const Variant& k = d.key_at(i);
                    if (!add(k.is_string() ? string_length(k.str()) : string_length(k.as_string()))) return false;
                    if (!count(d.value_at(i), depth + 1)) return false;
                }
                return true;
            }
            default: return add(string_length(v.to_string()));
        }
    }

private:
    size_t stop_;

    // The result passes up through every level of count(), which is how one false ends the whole
    // walk.
    bool add(size_t n) {
        total += n;
        return total <= stop_;
    }
    static size_t int_length(int64_t v) {
        // Negating as unsigned also covers the lowest int64_t, whose positive value does not fit
        // the signed type.
        const uint64_t u = v < 0 ? 0 - static_cast<uint64_t>(v) : static_cast<uint64_t>(v);
        return (v < 0 ? 1 : 0) + digits(u);
    }
    static size_t digits(uint64_t u) {
        size_t n = 1;
        // The test n < 20 comes first because 10^19 is the last power of ten that fits in 64 bits;
        // the wrapped p after it is never compared. Zero counts as one digit.
        for (uint64_t p = 10; n < 20 && u >= p; p *= 10) ++n;
        return n;
    }
    // The length of the shortest round-trip text (what to_chars writes), plus the writer's ".0"
    // after an integral fixed form. Most game numbers are short decimals: d is m / 10^k for a small
    // k and an exact integer m, and the length follows from m and k without formatting. Anything
    // else is formatted.
    static size_t float_length(double d) {
        if (!std::isfinite(d)) return 4;
        const double a = std::fabs(d);
        const size_t sign = std::signbit(d) ? 1 : 0;
        // Zero is written 0.0, or -0.0 with the sign.
        if (a == 0) return sign + 3;
        // Below 2^50 the product a * 10^k lies within a quarter of the true m, so the rounding
        // below finds it and no k is skipped.
        constexpr double LIMIT = 1125899906842624.0;
        if (a >= 1e-7 && a < LIMIT) {
            static constexpr double POW10[] = {1e0, 1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7, 1e8,
                                               1e9, 1e10, 1e11, 1e12, 1e13, 1e14, 1e15, 1e16};
            // Looks for the smallest k that makes a whole number. For 0.25, k = 0 gives 0.25 and k
            // = 1 gives 2.5, neither whole; k = 2 gives 25, and 25 / 100 is 0.25 again, so m is
            // 25.
            for (int k = 0; k <= 16; ++k) {
                const double scaled = a * POW10[k];
                if (scaled >= LIMIT) break;
                const uint64_t whole = static_cast<uint64_t>(scaled + 0.5);
                const double m = static_cast<double>(whole);
                // Cheap test first; the exact one divides.
                if (std::fabs(scaled - m) > scaled * 1e-15 || m / POW10[k] != a) continue;
                // m * 10^-k reads back as d and no smaller k did: its digits are the shortest.
                uint64_t u = whole;
                const size_t all = digits(u);
                size_t trailing = 0;
                // Zeros at the end of a whole number drop out only in scientific form: 100000 has
                // six digits but one significant digit.
                if (k == 0)
                    while (u % 10 == 0) {
                        u /= 10;
                        ++trailing;
                    }
                else if (u % 10 == 0) break;  // not the shortest after all: let to_chars say
                const size_t significant = all - trailing;
                const long exponent = static_cast<long>(all) - 1 - k;
                const size_t exp_digits = std::max<size_t>(2, digits(static_cast<uint64_t>(std::labs(exponent))));
                // The digits, a point if there are several, two characters for e and its sign, and
                // at least two exponent digits. 100000 gives 1 + 0 + 2 + 2 = 5 for 1e+05, which
                // beats the 6 of the fixed form.
                const size_t scientific = significant + (significant > 1 ? 1 : 0) + 2 + exp_digits;
                // Three shapes: 1500 is just its digits; 12.5 (m = 125, k = 1) adds a point and
                // makes 4; 0.25 (m = 25, k = 2) is a zero, a point and k places, also 4.
                const size_t fixed =
                    k == 0 ? all : (all > static_cast<size_t>(k) ? all + 1 : 2 + static_cast<size_t>(k));
                // Fixed wins ties; an integral fixed form gets ".0" from the writer.
                if (fixed <= scientific) return sign + fixed + (k == 0 ? 2 : 0);
                return sign + scientific;
            }
        }
        // The slow way for everything the loop did not settle. It has to follow the same ".0" rule
        // as write_float().
        char buf[48];
        char* end = std::to_chars(buf, buf + sizeof buf, d).ptr;
        const size_t n = static_cast<size_t>(end - buf);
        return std::find_if(buf, end, [](char c) { return c == '.' || c == 'e'; }) == end ? n + 2 : n;
    }
    // The text, two quotes and the extra bytes of each escape: a, newline, b comes to 3 + 2 + 1 =
    // 6.
    static size_t string_length(std::string_view s) {
        size_t n = s.size() + 2;
        const char* p = s.data();
        const char* const end = p + s.size();
        // Eight bytes at a time while none needs an escape (no control byte, quote or backslash).
        constexpr uint64_t ONES = 0x0101010101010101ull, HIGH = 0x8080808080808080ull;
        while (end - p >= 8) {
            uint64_t w;
            std::memcpy(&w, p, 8);
            // Taking 0x20 from a smaller byte borrows and sets its top bit; ~w leaves out bytes
            // that had it set before, such as UTF-8. A borrow can spill into the next byte, but
            // only from one already flagged, so testing for nonzero stays exact.
            const uint64_t control = (w - ONES * 0x20) & ~w & HIGH;
            // XOR turns a matching byte into zero, and taking 1 from a zero byte sets its top bit,
            // which the next line picks out.
            const uint64_t quote = w ^ (ONES * '"'), slash = w ^ (ONES * '\\');
            const uint64_t special = ((quote - ONES) & ~quote) | ((slash - ONES) & ~slash);
            // From the first block with a special byte on, the rest of the string is counted byte
            // by byte.
            if ((control | (special & HIGH)) != 0) break;
            p += 8;
        }
        for (; p < end; ++p) {
            const auto c = static_cast<unsigned char>(*p);
            if (!ESCAPED[c]) continue;
            switch (c) {
                case '"':
                case '\\':
                case '\n':
                case '\r':
                case '\t':
                case '\b':
                case '\f': n += 1; break;
                // One byte becomes six, as in write_string().
                default: n += 5;
            }
        }
        return n;
    }
};

}  // namespace

// Length of text as a quoted JSON string, with quotes and escapes, counted to the end without a
// stop.
size_t json_text_size(std::string_view text) { return SizeCounter::text_length(text); }

// Gives the exact length of json_write()'s result if that is at most stop_above. A larger return
// value only says that the text is longer than stop_above, since the walk ended early.
size_t json_compact_size(const Variant& value, size_t stop_above) {
    SizeCounter c(stop_above);
    c.count(value, 0);
    return c.total;
}

JsonParseResult json_parse(std::string_view text, int max_depth) { return Parser(text, max_depth).run(); }

// Text that fails to parse and the text null both give an empty Variant; a caller that has to tell
// them apart needs json_parse().
Variant json_parse_value(std::string_view text) {
    JsonParseResult r = json_parse(text);
    return r.ok ? r.value : Variant();
}

// Compact text with records in their own order, the form json_compact_size() measures.
std::string json_write(const Variant& value) {
    Writer w;
    w.write(value, 0);
    return w.out.take();
}

std::string json_write_pretty(const Variant& value, std::string_view indent) {
    Writer w;
    w.pretty = true;
    w.indent = indent;
    w.write(value, 0);
    return w.out.take();
}

// With keys sorted at every level and no whitespace, records holding the same entries give the
// same text whatever order they were added in.
std::string json_write_canonical(const Variant& value) {
    Writer w;
    w.sorted = true;
    w.write(value, 0);
    return w.out.take();
}

}  // namespace plume
