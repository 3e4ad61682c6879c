#include "plume/json.hpp"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <cstring>

namespace plume {

namespace {

// Bytes a JSON string cannot hold as they are: control characters, the quote and the backslash.
constexpr std::array<bool, 256> ESCAPED = [] {
    std::array<bool, 256> t{};
    for (int c = 0; c < 0x20; ++c) t[c] = true;
    t['"'] = t['\\'] = true;
    return t;
}();

// How many items each list and record holds, in the order they open, so the parser allocates each
// one once at its size and reads its items straight into place. Commas at each level are counted
// (strings skipped); text that later proves broken only gives wrong counts, which cost a regrowth.
std::vector<uint32_t> count_items(std::string_view s) {
    std::vector<uint32_t> counts;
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
                        i = n;
                        break;
                    }
                    i = static_cast<size_t>(static_cast<const char*>(q) - s.data());
                    size_t slashes = 0;
                    while (s[i - 1 - slashes] == '\\') ++slashes;
                    if (slashes % 2 == 0) break;
                }
                break;
            default:
                break;
        }
    }
    return counts;
}

class Parser {
public:
    Parser(std::string_view text, int max_depth) : s_(text), max_depth_(max_depth), counts_(count_items(text)) {}

    JsonParseResult run() {
        JsonParseResult r;
        skip_ws();
        Variant v;
        if (!value(v, 0)) return fail_result();
        skip_ws();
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
        if (s_.substr(pos_, word.size()) != word) return error("invalid literal");
        pos_ += word.size();
        return true;
    }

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
            case 't': out = true; return literal("true");
            case 'f': out = false; return literal("false");
            case 'n': out = Variant(); return literal("null");
            default:
                if (c == '-' || (c >= '0' && c <= '9')) return number(out);
                return error("unexpected character");
        }
    }

    static bool digit(char c) { return c >= '0' && c <= '9'; }

    bool number(Variant& out) {
        const size_t start = pos_;
        const bool negative = s_[pos_] == '-';
        if (negative) ++pos_;
        if (pos_ >= s_.size()) return error("invalid number");
        // Numbers of up to 15 digits without an exponent are worked out exactly: the digits and the
        // power of ten are both exact doubles and one division rounds correctly.
        uint64_t digits = 0;
        const size_t digits_from = pos_;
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
            const double d = static_cast<double>(digits) / POWERS_OF_TEN[fraction_digits];
            out = negative ? -d : d;
            return true;
        }
        double d = 0.0;
        auto r = std::from_chars(s_.data() + start, s_.data() + pos_, d);
        if (r.ec == std::errc::result_out_of_range) {
            d = std::strtod(std::string(s_.substr(start, pos_ - start)).c_str(), nullptr);
        } else if (r.ec != std::errc()) {
            return error("invalid number");
        }
        out = d;
        return true;
    }

    static void put_utf8(std::string& out, uint32_t cp) {
        if (cp < 0x80) {
            out += static_cast<char>(cp);
        } else if (cp < 0x800) {
            out += static_cast<char>(0xC0 | (cp >> 6));
            out += static_cast<char>(0x80 | (cp & 0x3F));
        } else if (cp < 0x10000) {
            out += static_cast<char>(0xE0 | (cp >> 12));
            out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (cp & 0x3F));
        } else {
            out += static_cast<char>(0xF0 | (cp >> 18));
            out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
            out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (cp & 0x3F));
        }
    }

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
                        if (lo >= 0xDC00 && lo <= 0xDFFF) cp = 0x10000 + ((cp - 0xD800) << 10) + (lo - 0xDC00);
                        else cp = 0xFFFD;
                    } else if (cp >= 0xDC00 && cp <= 0xDFFF) {
                        cp = 0xFFFD;
                    }
                    put_utf8(out, cp);
                    break;
                }
                default: return error("invalid escape");
            }
        }
    }

    bool array(Variant& out, int depth) {
        if (depth > max_depth_) return error("nesting too deep");
        const size_t count = take_count();
        ++pos_;
        skip_ws();
        Array a;
        out = a;
        if (pos_ < s_.size() && s_[pos_] == ']') {
            ++pos_;
            return true;
        }
        // Items are read in place: only this list's own growth could move them, never a nested read.
        std::vector<Variant>& items = a.items();
        items.reserve(count);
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

    bool object(Variant& out, int depth) {
        if (depth > max_depth_) return error("nesting too deep");
        const size_t count = take_count();
        ++pos_;
        skip_ws();
        Dictionary d;
        out = d;
        if (pos_ < s_.size() && s_[pos_] == '}') {
            ++pos_;
            return true;
        }
        d.reserve(count);
        while (true) {
            skip_ws();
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
    std::string take() {
        buf_.resize(len_);
        return std::move(buf_);
    }
    // Room for n more bytes at the returned pointer; commit() says how many were used.
    char* room(size_t n) {
        if (len_ + n > buf_.size()) buf_.resize(std::max(buf_.size() * 2, len_ + n + 256));
        return buf_.data() + len_;
    }
    void commit(char* end) { len_ = static_cast<size_t>(end - buf_.data()); }
    void put(char c) { *room(1) = c, ++len_; }
    void put(std::string_view s) {
        std::memcpy(room(s.size()), s.data(), s.size());
        len_ += s.size();
    }

private:
    std::string buf_;
    size_t len_ = 0;
};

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
        out.commit(p);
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
    char* p = out.room(24);
    out.commit(std::to_chars(p, p + 24, v).ptr);
}

// Shortest text that reads back as the same double, with ".0" when it would look like an int.
void write_float(Sink& out, double d) {
    if (!std::isfinite(d)) {
        out.put("null");
        return;
    }
    constexpr size_t MAX = 40;
    char* p = out.room(MAX + 2);
    char* end = std::to_chars(p, p + MAX, d).ptr;
    if (std::find_if(p, end, [](char c) { return c == '.' || c == 'e'; }) == end) {
        std::memcpy(end, ".0", 2);
        end += 2;
    }
    out.commit(end);
}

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
        if (k.is_string()) write_string(out, k.str());
        else write_string(out, k.as_string());
        if (pretty) out.put(": ");
        else out.put(':');
    }

    void write(const Variant& v, int depth) {
        using T = Variant::Type;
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
            default: write_string(out, v.to_string()); break;
        }
    }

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

}  // namespace

JsonParseResult json_parse(std::string_view text, int max_depth) { return Parser(text, max_depth).run(); }

Variant json_parse_value(std::string_view text) {
    JsonParseResult r = json_parse(text);
    return r.ok ? r.value : Variant();
}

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

std::string json_write_canonical(const Variant& value) {
    Writer w;
    w.sorted = true;
    w.write(value, 0);
    return w.out.take();
}

}  // namespace plume
