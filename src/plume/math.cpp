#include "plume/math.hpp"

#include <cstdio>

namespace plume {

namespace {
int hex_digit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}
}  // namespace

bool Color::is_hex(std::string_view hex) {
    if (!hex.empty() && hex[0] == '#') hex.remove_prefix(1);
    if (hex.size() != 3 && hex.size() != 4 && hex.size() != 6 && hex.size() != 8) return false;
    for (char c : hex)
        if (hex_digit(c) < 0) return false;
    return true;
}

Color Color::from_hex(std::string_view hex) { return from_hex(hex, Color()); }

Color Color::from_hex(std::string_view hex, Color fallback) {
    if (!is_hex(hex)) return fallback;
    if (hex[0] == '#') hex.remove_prefix(1);
    float ch[4] = {0, 0, 0, 1};
    if (hex.size() <= 4) {
        for (size_t i = 0; i < hex.size(); ++i) ch[i] = hex_digit(hex[i]) * 17 / 255.0f;
    } else {
        for (size_t i = 0; i < hex.size() / 2; ++i)
            ch[i] = (hex_digit(hex[2 * i]) * 16 + hex_digit(hex[2 * i + 1])) / 255.0f;
    }
    return {ch[0], ch[1], ch[2], ch[3]};
}

Color Color::from_hsv(float h, float s, float v, float a) {
    h = static_cast<float>(fposmod(h, 1.0)) * 6.0f;
    const int i = static_cast<int>(std::floor(h)) % 6;
    const float f = h - std::floor(h);
    const float p = v * (1 - s), q = v * (1 - s * f), t = v * (1 - s * (1 - f));
    switch (i) {
        case 0: return {v, t, p, a};
        case 1: return {q, v, p, a};
        case 2: return {p, v, t, a};
        case 3: return {p, q, v, a};
        case 4: return {t, p, v, a};
        default: return {v, p, q, a};
    }
}

float Color::get_v() const { return std::max({r, g, b}); }

float Color::get_s() const {
    const float mx = std::max({r, g, b});
    const float mn = std::min({r, g, b});
    return mx == 0.0f ? 0.0f : (mx - mn) / mx;
}

float Color::get_h() const {
    const float mx = std::max({r, g, b});
    const float mn = std::min({r, g, b});
    const float d = mx - mn;
    if (d == 0.0f) return 0.0f;
    float h;
    if (mx == r) h = (g - b) / d + (g < b ? 6.0f : 0.0f);
    else if (mx == g) h = (b - r) / d + 2.0f;
    else h = (r - g) / d + 4.0f;
    return h / 6.0f;
}

uint32_t Color::to_rgba32() const {
    auto c8 = [](float v) { return static_cast<uint32_t>(std::lround(std::clamp(v, 0.0f, 1.0f) * 255.0f)); };
    return (c8(r) << 24) | (c8(g) << 16) | (c8(b) << 8) | c8(a);
}

std::string Color::to_html(bool with_alpha) const {
    char buf[12];
    const uint32_t v = to_rgba32();
    if (with_alpha) std::snprintf(buf, sizeof buf, "%08x", v);
    else std::snprintf(buf, sizeof buf, "%06x", v >> 8);
    return buf;
}

double move_toward(double from, double to, double delta) {
    return std::fabs(to - from) <= delta ? to : from + (to > from ? delta : -delta);
}

double fposmod(double x, double y) {
    double v = std::fmod(x, y);
    if ((v < 0 && y > 0) || (v > 0 && y < 0)) v += y;
    return v;
}

double wrapf(double value, double min, double max) {
    const double range = max - min;
    return range == 0.0 ? min : min + fposmod(value - min, range);
}

double deg_to_rad(double deg) { return deg * PI / 180.0; }
double rad_to_deg(double rad) { return rad * 180.0 / PI; }

double angle_difference(double from, double to) {
    const double d = std::fmod(to - from, TAU);
    return std::fmod(2.0 * d, TAU) - d;
}

double lerp_angle(double from, double to, double t) { return from + angle_difference(from, to) * t; }

}  // namespace plume
