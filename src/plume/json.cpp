#include "plume/json.hpp"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdlib>

namespace plume {

namespace {

class Parser {
public:
    Parser(std::string_view text, int max_depth) : s_(text), max_depth_(max_depth) {}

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

    bool number(Variant& out) {
        const size_t start = pos_;
        if (s_[pos_] == '-') ++pos_;
        if (pos_ >= s_.size()) return error("invalid number");
        if (s_[pos_] == '0') {
            ++pos_;
        } else if (s_[pos_] >= '1' && s_[pos_] <= '9') {
            while (pos_ < s_.size() && std::isdigit(static_cast<unsigned char>(s_[pos_]))) ++pos_;
        } else {
            return error("invalid number");
        }
        if (pos_ < s_.size() && s_[pos_] == '.') {
            ++pos_;
            if (pos_ >= s_.size() || !std::isdigit(static_cast<unsigned char>(s_[pos_]))) return error("invalid number");
            while (pos_ < s_.size() && std::isdigit(static_cast<unsigned char>(s_[pos_]))) ++pos_;
        }
        if (pos_ < s_.size() && (s_[pos_] == 'e' || s_[pos_] == 'E')) {
            ++pos_;
            if (pos_ < s_.size() && (s_[pos_] == '+' || s_[pos_] == '-')) ++pos_;
            if (pos_ >= s_.size() || !std::isdigit(static_cast<unsigned char>(s_[pos_]))) return error("invalid number");
            while (pos_ < s_.size() && std::isdigit(static_cast<unsigned char>(s_[pos_]))) ++pos_;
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
            while (pos_ < s_.size() && s_[pos_] != '"' && s_[pos_] != '\\' && static_cast<unsigned char>(s_[pos_]) >= 0x20)
                ++pos_;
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
        ++pos_;
        Array a;
        skip_ws();
        if (pos_ < s_.size() && s_[pos_] == ']') {
            ++pos_;
            out = a;
            return true;
        }
        while (true) {
            skip_ws();
            Variant item;
            if (!value(item, depth)) return false;
            a.push_back(std::move(item));
            skip_ws();
            if (pos_ >= s_.size()) return error("unterminated list");
            if (s_[pos_] == ',') {
                ++pos_;
                continue;
            }
            if (s_[pos_] == ']') {
                ++pos_;
                out = a;
                return true;
            }
            return error("expected ',' or ']'");
        }
    }

    bool object(Variant& out, int depth) {
        if (depth > max_depth_) return error("nesting too deep");
        ++pos_;
        Dictionary d;
        skip_ws();
        if (pos_ < s_.size() && s_[pos_] == '}') {
            ++pos_;
            out = d;
            return true;
        }
        while (true) {
            skip_ws();
            if (pos_ >= s_.size() || s_[pos_] != '"') return error("expected a key");
            std::string key;
            if (!string(key)) return false;
            skip_ws();
            if (pos_ >= s_.size() || s_[pos_] != ':') return error("expected ':'");
            ++pos_;
            skip_ws();
            Variant item;
            if (!value(item, depth)) return false;
            d.set(Variant(std::move(key)), std::move(item));  // a repeated key keeps its first place, last value
            skip_ws();
            if (pos_ >= s_.size()) return error("unterminated object");
            if (s_[pos_] == ',') {
                ++pos_;
                continue;
            }
            if (s_[pos_] == '}') {
                ++pos_;
                out = d;
                return true;
            }
            return error("expected ',' or '}'");
        }
    }
};

void write_string(std::string& out, std::string_view s) {
    out += '"';
    for (unsigned char c : s) {
        switch (c) {
            case '"': out += "\\\""; break;
            case '\\': out += "\\\\"; break;
            case '\n': out += "\\n"; break;
            case '\r': out += "\\r"; break;
            case '\t': out += "\\t"; break;
            case '\b': out += "\\b"; break;
            case '\f': out += "\\f"; break;
            default:
                if (c < 0x20) {
                    static const char* hex = "0123456789abcdef";
                    out += "\\u00";
                    out += hex[c >> 4];
                    out += hex[c & 15];
                } else {
                    out += static_cast<char>(c);
                }
        }
    }
    out += '"';
}

struct Writer {
    std::string out;
    std::string_view indent;
    bool pretty = false;
    bool sorted = false;

    void newline(int depth) {
        if (!pretty) return;
        out += '\n';
        for (int i = 0; i < depth; ++i) out += indent;
    }

    void write(const Variant& v, int depth) {
        using T = Variant::Type;
        if (depth > 512) {
            out += "null";
            return;
        }
        switch (v.type()) {
            case T::NIL: out += "null"; break;
            case T::BOOL: out += v.as_bool() ? "true" : "false"; break;
            case T::INT: out += std::to_string(v.as_int()); break;
            case T::FLOAT: {
                const double d = v.as_float();
                if (!std::isfinite(d)) {
                    out += "null";
                    break;
                }
                std::string t = format_real(d);
                if (t.find_first_of(".e") == std::string::npos) t += ".0";
                out += t;
                break;
            }
            case T::STRING: write_string(out, v.str()); break;
            case T::ARRAY: {
                const Array& a = v.arr();
                out += '[';
                for (size_t i = 0; i < a.size(); ++i) {
                    if (i) out += ',';
                    newline(depth + 1);
                    write(a[i], depth + 1);
                }
                if (!a.empty()) newline(depth);
                out += ']';
                break;
            }
            case T::DICTIONARY: {
                const Dictionary& d = v.dict();
                std::vector<size_t> order(d.size());
                for (size_t i = 0; i < order.size(); ++i) order[i] = i;
                std::vector<std::string> key_text(d.size());
                for (size_t i = 0; i < d.size(); ++i) key_text[i] = d.key_at(i).as_string();
                if (sorted)
                    std::sort(order.begin(), order.end(), [&](size_t a, size_t b) { return key_text[a] < key_text[b]; });
                out += '{';
                for (size_t n = 0; n < order.size(); ++n) {
                    if (n) out += ',';
                    newline(depth + 1);
                    write_string(out, key_text[order[n]]);
                    out += pretty ? ": " : ":";
                    write(d.value_at(order[n]), depth + 1);
                }
                if (!d.empty()) newline(depth);
                out += '}';
                break;
            }
            default: write_string(out, v.to_string()); break;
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
    return std::move(w.out);
}

std::string json_write_pretty(const Variant& value, std::string_view indent) {
    Writer w;
    w.pretty = true;
    w.indent = indent;
    w.write(value, 0);
    return std::move(w.out);
}

std::string json_write_canonical(const Variant& value) {
    Writer w;
    w.sorted = true;
    w.write(value, 0);
    return std::move(w.out);
}

}  // namespace plume
