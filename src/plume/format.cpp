/*
 * Expands % directives over a list of Variants and handles UTF-8 text by code point. format scans
 * its template once, builds each directive's text in body and hands it to pad_into, which measures
 * it with utf8_length. The length, cutting and decoding helpers step through text with seq_len and
 * move one byte on where it finds no sequence, so they end on broken input and agree on the count.
 * Case changes and trimming touch ASCII bytes only, which leaves multi-byte characters whole.
 */
#include "plume/format.hpp"

#include <cmath>
#include <cstdio>

namespace plume {

namespace {

void pad_into(std::string& out, const std::string& body, int width, bool left, char fill) {
    // Width counts code points, so "é" fills one column although it takes two bytes. A body at or
    // over the width is not cut.
    const int len = static_cast<int>(utf8_length(body));
    if (width <= len) {
        out += body;
        return;
    }
    const std::string pad(static_cast<size_t>(width - len), fill);
    if (left) {
        out += body;
        out += std::string(static_cast<size_t>(width - len), ' ');
    } else if (fill == '0' && !body.empty() && (body[0] == '-' || body[0] == '+')) {
        // The sign goes before the zeros: -42 at width 5 becomes -0042.
        out += body[0];
        out += pad;
        out.append(body, 1);
    } else {
        out += pad;
        out += body;
    }
}

// Length of a valid UTF-8 sequence starting at s[i], or 0 if invalid.
size_t seq_len(std::string_view s, size_t i) {
    const unsigned char c = static_cast<unsigned char>(s[i]);
    // The high bits of the first byte give the length: 0xC3 >> 5 is 6, so two bytes. A
    // continuation byte in first place matches no pattern and gives 0.
    size_t n = c < 0x80 ? 1 : (c >> 5) == 0x6 ? 2 : (c >> 4) == 0xE ? 3 : (c >> 3) == 0x1E ? 4 : 0;
    if (n == 0 || i + n > s.size()) return 0;
    for (size_t k = 1; k < n; ++k)
        if ((static_cast<unsigned char>(s[i + k]) & 0xC0) != 0x80) return 0;
    return n;
}

}  // namespace

std::string format(std::string_view f, const Array& args) {
    std::string out;
    out.reserve(f.size() + 16);
    size_t next = 0;
    for (size_t i = 0; i < f.size(); ++i) {
        if (f[i] != '%') {
            out += f[i];
            continue;
        }
        const size_t start = i++;
        if (i < f.size() && f[i] == '%') {
            out += '%';
            continue;
        }
        bool left = false, plus = false, space = false, zero = false;
        // A 0 here is a flag, and the digits after it form the width: %02d sets zero and width 2.
        for (; i < f.size(); ++i) {
            if (f[i] == '-') left = true;
            else if (f[i] == '+') plus = true;
            else if (f[i] == ' ') space = true;
            else if (f[i] == '0') zero = true;
            else break;
        }
        int width = 0, precision = -1;
        while (i < f.size() && f[i] >= '0' && f[i] <= '9') width = width * 10 + (f[i++] - '0');
        if (i < f.size() && f[i] == '.') {
            precision = 0;
            ++i;
            while (i < f.size() && f[i] >= '0' && f[i] <= '9') precision = precision * 10 + (f[i++] - '0');
        }
        // The text ended inside a directive, so "50%" comes out unchanged.
        if (i >= f.size()) {
            out.append(f.substr(start));
            break;
        }
        const char conv = f[i];
        const Variant arg = next < args.size() ? args[next] : Variant();
        std::string body;
        // Padding still applies, so %5d without an argument gives five spaces. An unknown letter
        // goes on to the default case instead.
        if (next >= args.size() && std::string_view("sdifFxXc").find(conv) != std::string_view::npos) {
            ++next;  // a missing argument formats as empty
            pad_into(out, body, width, left, ' ');
            continue;
        }
        switch (conv) {
            case 's': {
                body = arg.as_string();
                if (precision >= 0) body = utf8_cut(body, static_cast<size_t>(precision));
                break;
            }
            case 'd':
            case 'i': {
                const int64_t v = arg.as_int();
                body = std::to_string(v);
                if (v >= 0 && plus) body = "+" + body;
                else if (v >= 0 && space) body = " " + body;
                break;
            }
            case 'f':
            case 'F': {
                char buf[512];
                const double v = arg.as_float();
                // The cap of 60 decimals keeps the text within buf: the largest double has 309
                // digits before the point, which with sign, point and 60 decimals makes 371
                // characters.
                std::snprintf(buf, sizeof buf, plus ? "%+.*f" : "%.*f", precision < 0 ? 6 : std::min(precision, 60), v);
                body = buf;
                break;
            }
            case 'x':
            case 'X': {
                char buf[32];
                // Negative numbers print as 64-bit two's complement: -1 gives sixteen f digits.
                std::snprintf(buf, sizeof buf, conv == 'x' ? "%llx" : "%llX",
                              static_cast<unsigned long long>(arg.as_int()));
                body = buf;
                break;
            }
            case 'c': {
                // A string gives its first code point; a number is taken as a code point, so 65
                // gives "A".
                if (arg.is_string()) body = utf8_cut(arg.str(), 1);
                else body = utf8_encode(std::u32string(1, static_cast<char32_t>(arg.as_int())));
                break;
            }
            // This continue belongs to the for loop: it skips ++next, so an unknown directive uses
            // up no argument.
            default: out.append(f.substr(start, i - start + 1)); continue;
        }
        ++next;
        const bool numeric = conv != 's' && conv != 'c';
        // Zero fill is for right-aligned numbers: 3.14 under %05.1f gives 003.1, while text gets
        // spaces.
        pad_into(out, body, width, left, (zero && numeric && !left) ? '0' : ' ');
    }
    return out;
}

std::string format(std::string_view f, std::initializer_list<Variant> args) {
    Array a;
    for (const Variant& v : args) a.push_back(v);
    return format(f, a);
}

size_t utf8_length(std::string_view s) {
    size_t n = 0;
    for (size_t i = 0; i < s.size(); ++n) {
        const size_t l = seq_len(s, i);
        i += l ? l : 1;
    }
    return n;
}

std::string utf8_substr(std::string_view s, size_t start, size_t count) {
    size_t i = 0, cp = 0;
    while (i < s.size() && cp < start) {
        const size_t l = seq_len(s, i);
        i += l ? l : 1;
        ++cp;
    }
    const size_t from = i;
    size_t taken = 0;
    while (i < s.size() && taken < count) {
        const size_t l = seq_len(s, i);
        i += l ? l : 1;
        ++taken;
    }
    return std::string(s.substr(from, i - from));
}

std::string utf8_cut(std::string_view s, size_t max_chars) { return utf8_substr(s, 0, max_chars); }

std::u32string utf8_decode(std::string_view s) {
    std::u32string out;
    for (size_t i = 0; i < s.size();) {
        const size_t l = seq_len(s, i);
        if (!l) {
            out += U'\uFFFD';
            ++i;
            continue;
        }
        const unsigned char c = static_cast<unsigned char>(s[i]);
        // The mask drops the length bits and each further byte adds six: 0xC3 0xA9 gives 3, then
        // (3 << 6) | 0x29 = 233, which is "é".
        char32_t cp = l == 1 ? c : l == 2 ? (c & 0x1F) : l == 3 ? (c & 0x0F) : (c & 0x07);
        for (size_t k = 1; k < l; ++k) cp = (cp << 6) | (static_cast<unsigned char>(s[i + k]) & 0x3F);
        out += cp;
        i += l;
    }
    return out;
}

std::string utf8_encode(std::u32string_view s) {
    std::string out;
    for (char32_t cp : s) {
        // The ranges follow from the bits each length can carry: 7, 11, 16, then 21. 0x20AC falls
        // in the third and gives 0xE2 0x82 0xAC.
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
    return out;
}

std::string to_upper(std::string_view s) {
    std::string out(s);
    for (char& c : out)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 32);
    return out;
}

std::string to_lower(std::string_view s) {
    std::string out(s);
    for (char& c : out)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + 32);
    return out;
}

std::string strip_edges(std::string_view s) {
    const auto ws = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f'; };
    size_t b = 0, e = s.size();
    while (b < e && ws(s[b])) ++b;
    while (e > b && ws(s[e - 1])) --e;
    return std::string(s.substr(b, e - b));
}

bool starts_with(std::string_view s, std::string_view p) { return s.substr(0, p.size()) == p; }
bool ends_with(std::string_view s, std::string_view x) {
    // Without the size test the subtraction would wrap around and substr would throw.
    return s.size() >= x.size() && s.substr(s.size() - x.size()) == x;
}

std::string replace_all(std::string_view s, std::string_view from, std::string_view to) {
    // find matches an empty pattern at every position, so the loop below would not end.
    if (from.empty()) return std::string(s);
    std::string out;
    size_t i = 0;
    while (true) {
        const size_t j = s.find(from, i);
        if (j == std::string_view::npos) break;
        out.append(s.substr(i, j - i));
        out.append(to);
        // Goes on after the match and does not look into inserted text: replacing "aa" with "b" in
        // "aaa" gives "ba".
        i = j + from.size();
    }
    out.append(s.substr(i));
    return out;
}

Array split(std::string_view s, std::string_view sep, bool allow_empty) {
    Array out;
    if (sep.empty()) {
        if (allow_empty || !s.empty()) out.push_back(std::string(s));
        return out;
    }
    size_t i = 0;
    while (true) {
        const size_t j = s.find(sep, i);
        const std::string_view part = s.substr(i, j == std::string_view::npos ? std::string_view::npos : j - i);
        // Between two separators, and after a last one, lies an empty part: "a,,b" gives three
        // parts, or two without allow_empty.
        if (allow_empty || !part.empty()) out.push_back(std::string(part));
        if (j == std::string_view::npos) break;
        i = j + sep.size();
    }
    return out;
}

std::string join(const Array& parts, std::string_view sep) {
    std::string out;
    for (size_t i = 0; i < parts.size(); ++i) {
        if (i) out += sep;
        out += parts[i].as_string();
    }
    return out;
}

// Checks the form only: one optional sign, then at least one digit. Nothing bounds the value, so a
// passing text may not fit an int64_t.
bool is_valid_int_text(std::string_view s) {
    size_t i = (!s.empty() && (s[0] == '-' || s[0] == '+')) ? 1 : 0;
    if (i >= s.size()) return false;
    for (; i < s.size(); ++i)
        if (s[i] < '0' || s[i] > '9') return false;
    return true;
}

bool is_valid_float_text(std::string_view s) {
    // strtod reads nothing from an empty text, and the end test below would then pass.
    if (s.empty()) return false;
    const std::string t(s);
    char* end = nullptr;
    std::strtod(t.c_str(), &end);
    // strtod also takes nan, inf and hexadecimal; their letters n, i and x rule them out here,
    // while 1.5e3 passes.
    return end == t.c_str() + t.size() && t.find_first_of("nNiIxX") == std::string::npos;
}

}  // namespace plume
