#pragma once
// Geometry and colour value types with the game's conventions: y grows downward, a rectangle holds
// its left/top edges but not its right/bottom ones, and overlap needs a positive-area intersection.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <string>
#include <string_view>
#include <type_traits>

namespace plume {

constexpr double PI = 3.14159265358979323846;
constexpr double TAU = 2.0 * PI;

struct Vector2 {
    float x = 0.0f;
    float y = 0.0f;

    constexpr Vector2() = default;
    template <class X, class Y, class = std::enable_if_t<std::is_arithmetic_v<X> && std::is_arithmetic_v<Y>>>
    constexpr Vector2(X x_, Y y_) : x(static_cast<float>(x_)), y(static_cast<float>(y_)) {}

    static Vector2 from_angle(double angle) {
        return {static_cast<float>(std::cos(angle)), static_cast<float>(std::sin(angle))};
    }

    constexpr Vector2 operator+(Vector2 o) const { return {x + o.x, y + o.y}; }
    constexpr Vector2 operator-(Vector2 o) const { return {x - o.x, y - o.y}; }
    constexpr Vector2 operator-() const { return {-x, -y}; }
    constexpr Vector2 operator*(float s) const { return {x * s, y * s}; }
    constexpr Vector2 operator*(Vector2 o) const { return {x * o.x, y * o.y}; }
    constexpr Vector2 operator/(float s) const { return {x / s, y / s}; }
    constexpr Vector2& operator+=(Vector2 o) {
        x += o.x;
        y += o.y;
        return *this;
    }
    constexpr Vector2& operator-=(Vector2 o) {
        x -= o.x;
        y -= o.y;
        return *this;
    }
    constexpr Vector2& operator*=(float s) {
        x *= s;
        y *= s;
        return *this;
    }
    constexpr Vector2& operator/=(float s) {
        x /= s;
        y /= s;
        return *this;
    }
    constexpr bool operator==(const Vector2&) const = default;

    float length() const { return std::sqrt(x * x + y * y); }
    constexpr float length_squared() const { return x * x + y * y; }
    // A zero vector normalises to zero, never NaN.
    Vector2 normalized() const {
        float l = length_squared();
        if (l == 0.0f) return {};
        l = std::sqrt(l);
        return {x / l, y / l};
    }
    float distance_to(Vector2 o) const { return (*this - o).length(); }
    constexpr float distance_squared_to(Vector2 o) const { return (*this - o).length_squared(); }
    constexpr float dot(Vector2 o) const { return x * o.x + y * o.y; }
    constexpr float cross(Vector2 o) const { return x * o.y - y * o.x; }
    // Angle from +x toward +y (clockwise on screen), in radians.
    float angle() const { return std::atan2(y, x); }
    float angle_to_point(Vector2 to) const { return (to - *this).angle(); }
    Vector2 rotated(double angle) const {
        const float c = static_cast<float>(std::cos(angle));
        const float s = static_cast<float>(std::sin(angle));
        return {x * c - y * s, x * s + y * c};
    }
    constexpr Vector2 lerp(Vector2 to, float t) const { return {x + (to.x - x) * t, y + (to.y - y) * t}; }
    Vector2 move_toward(Vector2 to, float delta) const {
        const Vector2 d = to - *this;
        const float l = d.length();
        return (l <= delta || l < 1e-6f) ? to : *this + d / l * delta;
    }
    Vector2 limit_length(float max_len) const {
        const float l = length();
        return (l > max_len && l > 0.0f) ? *this * (max_len / l) : *this;
    }
    Vector2 clamp(Vector2 lo, Vector2 hi) const { return {std::clamp(x, lo.x, hi.x), std::clamp(y, lo.y, hi.y)}; }
    constexpr Vector2 abs() const { return {x < 0 ? -x : x, y < 0 ? -y : y}; }
    bool is_equal_approx(Vector2 o, float eps = 1e-5f) const {
        return std::fabs(x - o.x) <= eps && std::fabs(y - o.y) <= eps;
    }
    bool is_finite() const { return std::isfinite(x) && std::isfinite(y); }
};

constexpr Vector2 operator*(float s, Vector2 v) { return v * s; }

struct Rect2 {
    Vector2 position;
    Vector2 size;

    constexpr Rect2() = default;
    constexpr Rect2(Vector2 pos, Vector2 sz) : position(pos), size(sz) {}
    template <class A, class B, class C, class D,
              class = std::enable_if_t<std::is_arithmetic_v<A> && std::is_arithmetic_v<B> && std::is_arithmetic_v<C> &&
                                       std::is_arithmetic_v<D>>>
    constexpr Rect2(A x, B y, C w, D h) : position(x, y), size(w, h) {}

    constexpr Vector2 end() const { return position + size; }
    constexpr Vector2 get_center() const { return position + size * 0.5f; }
    constexpr float get_area() const { return size.x * size.y; }
    constexpr bool has_area() const { return size.x > 0.0f && size.y > 0.0f; }
    constexpr bool operator==(const Rect2&) const = default;

    // Left and top edges are inside, right and bottom edges are not.
    constexpr bool has_point(Vector2 p) const {
        return p.x >= position.x && p.y >= position.y && p.x < position.x + size.x && p.y < position.y + size.y;
    }
    // Overlap only with a positive-area intersection: touching edges do not count.
    constexpr bool intersects(const Rect2& o) const {
        return std::max(position.x, o.position.x) < std::min(position.x + size.x, o.position.x + o.size.x) &&
               std::max(position.y, o.position.y) < std::min(position.y + size.y, o.position.y + o.size.y);
    }
    constexpr bool encloses(const Rect2& o) const {
        return o.position.x >= position.x && o.position.y >= position.y && o.end().x <= end().x && o.end().y <= end().y;
    }
    // Every edge moves outward by g; a negative g shrinks.
    constexpr Rect2 grow(float g) const {
        return {Vector2(position.x - g, position.y - g), Vector2(size.x + 2 * g, size.y + 2 * g)};
    }
    constexpr Rect2 grow_individual(float left, float top, float right, float bottom) const {
        return {Vector2(position.x - left, position.y - top), Vector2(size.x + left + right, size.y + top + bottom)};
    }
    // The overlapping part, or an empty rect at (0, 0) when there is none.
    constexpr Rect2 intersection(const Rect2& o) const {
        if (!intersects(o)) return {};
        const float x0 = std::max(position.x, o.position.x), y0 = std::max(position.y, o.position.y);
        const float x1 = std::min(end().x, o.end().x), y1 = std::min(end().y, o.end().y);
        return {Vector2(x0, y0), Vector2(x1 - x0, y1 - y0)};
    }
    constexpr Rect2 merge(const Rect2& o) const {
        const float x0 = std::min(position.x, o.position.x), y0 = std::min(position.y, o.position.y);
        const float x1 = std::max(end().x, o.end().x), y1 = std::max(end().y, o.end().y);
        return {Vector2(x0, y0), Vector2(x1 - x0, y1 - y0)};
    }
    constexpr Rect2 expand(Vector2 p) const { return merge(Rect2(p, Vector2())); }
    // Nearest point of the rect (edges included) to p.
    constexpr Vector2 clamp_point(Vector2 p) const {
        return {std::clamp(p.x, position.x, position.x + size.x), std::clamp(p.y, position.y, position.y + size.y)};
    }
    // Normalises negative sizes.
    constexpr Rect2 abs() const {
        return {Vector2(size.x < 0 ? position.x + size.x : position.x, size.y < 0 ? position.y + size.y : position.y),
                size.abs()};
    }
};

struct Color {
    float r = 0.0f;
    float g = 0.0f;
    float b = 0.0f;
    float a = 1.0f;

    constexpr Color() = default;
    template <class R, class G, class B, class A = float,
              class = std::enable_if_t<std::is_arithmetic_v<R> && std::is_arithmetic_v<G> && std::is_arithmetic_v<B> &&
                                       std::is_arithmetic_v<A>>>
    constexpr Color(R r_, G g_, B b_, A a_ = 1.0f)
        : r(static_cast<float>(r_)), g(static_cast<float>(g_)), b(static_cast<float>(b_)), a(static_cast<float>(a_)) {}
    constexpr Color(Color c, float alpha) : r(c.r), g(c.g), b(c.b), a(alpha) {}
    constexpr bool operator==(const Color&) const = default;

    // "#rgb", "#rgba", "#rrggbb" or "#rrggbbaa", with or without '#'. Invalid text gives `fallback`.
    static Color from_hex(std::string_view hex, Color fallback);
    static Color from_hex(std::string_view hex);
    static bool is_hex(std::string_view hex);
    // h, s, v and a in 0..1.
    static Color from_hsv(float h, float s, float v, float a = 1.0f);
    static constexpr Color from_rgba8(int r, int g, int b, int a = 255) {
        return {r / 255.0f, g / 255.0f, b / 255.0f, a / 255.0f};
    }

    constexpr Color lerp(Color to, float t) const {
        return {r + (to.r - r) * t, g + (to.g - g) * t, b + (to.b - b) * t, a + (to.a - a) * t};
    }
    // Towards white / black by `amount` (0..1), alpha kept.
    constexpr Color lightened(float amount) const {
        return {r + (1.0f - r) * amount, g + (1.0f - g) * amount, b + (1.0f - b) * amount, a};
    }
    constexpr Color darkened(float amount) const {
        return {r * (1.0f - amount), g * (1.0f - amount), b * (1.0f - amount), a};
    }
    constexpr Color operator*(Color o) const { return {r * o.r, g * o.g, b * o.b, a * o.a}; }
    constexpr Color operator*(float s) const { return {r * s, g * s, b * s, a * s}; }
    constexpr Color operator+(Color o) const { return {r + o.r, g + o.g, b + o.b, a + o.a}; }
    float get_h() const;
    float get_s() const;
    float get_v() const;
    constexpr float luminance() const { return 0.2126f * r + 0.7152f * g + 0.0722f * b; }
    constexpr Color clamped() const {
        return {std::clamp(r, 0.0f, 1.0f), std::clamp(g, 0.0f, 1.0f), std::clamp(b, 0.0f, 1.0f),
                std::clamp(a, 0.0f, 1.0f)};
    }
    uint32_t to_rgba32() const;  // 0xRRGGBBAA
    std::string to_html(bool with_alpha = true) const;
    bool is_equal_approx(Color o, float eps = 1e-5f) const {
        return std::fabs(r - o.r) <= eps && std::fabs(g - o.g) <= eps && std::fabs(b - o.b) <= eps &&
               std::fabs(a - o.a) <= eps;
    }

    static constexpr Color white() { return {1.0f, 1.0f, 1.0f, 1.0f}; }
    static constexpr Color black() { return {0.0f, 0.0f, 0.0f, 1.0f}; }
    static constexpr Color transparent() { return {0.0f, 0.0f, 0.0f, 0.0f}; }
};

inline float lerpf(float a, float b, float t) { return a + (b - a) * t; }
inline double clampd(double v, double lo, double hi) { return v < lo ? lo : (v > hi ? hi : v); }
double move_toward(double from, double to, double delta);
double wrapf(double value, double min, double max);
double fposmod(double x, double y);
double deg_to_rad(double deg);
double rad_to_deg(double rad);
double angle_difference(double from, double to);
double lerp_angle(double from, double to, double t);

}  // namespace plume
