#pragma once
// Signals by name: an object declares signals, others connect callables to them, emit_signal calls
// every listener synchronously. Kept out of Object itself so plain values (textures) stay small;
// anything that needs signals mixes in SignalHost (every Node does).
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <type_traits>

#include "plume/variant.hpp"

namespace plume {

// A function to call with the signal's arguments, plus an identity so the same listener can be
// found again by disconnect / is_connected.
//  - Bound to an owner object and a method name: equal to any other callable with the same owner
//    and name. When the owner is freed the callable goes dead and signals drop it.
//  - Anonymous: each one made from a function gets a fresh id; copies compare equal.
class Callable {
public:
    using Fn = std::function<void(const Array&)>;

    Callable() = default;
    explicit Callable(Fn fn);
    // Anonymous listener straight from a lambda: connect("timeout", [&](const Array&) { ... }).
    template <class F, class = std::enable_if_t<std::is_invocable_v<F&, const Array&> &&
                                                !std::is_same_v<std::decay_t<F>, Callable> &&
                                                !std::is_same_v<std::decay_t<F>, Fn>>>
    Callable(F&& f) : Callable(Fn(std::forward<F>(f))) {}  // NOLINT: implicit on purpose
    Callable(const Object* owner, std::string method, Fn fn);

    // A member function `void T::m(const Array&)` of an object held by shared_ptr.
    template <class T>
    static Callable method(T* owner, std::string name, void (T::*m)(const Array&)) {
        return Callable(owner, std::move(name), [owner, m](const Array& args) { (owner->*m)(args); });
    }

    bool is_null() const { return !fn_; }
    // Has a function and, when bound, its owner is still alive.
    bool is_valid() const;
    // Calls the function when valid; false when it was not called.
    bool call(const Array& args = {}) const;

    const Object* owner() const { return owner_; }
    const std::string& method_name() const { return method_; }
    uint64_t id() const { return id_; }

    bool operator==(const Callable& other) const;

private:
    Fn fn_;
    // Identity by address and name; liveness through the weak reference (when the owner was held
    // by shared_ptr at binding time).
    const Object* owner_ = nullptr;
    std::weak_ptr<const Object> owner_ref_;
    bool owner_tracked_ = false;
    std::string method_;
    uint64_t id_ = 0;
};

enum ConnectFlags : uint32_t {
    CONNECT_DEFAULT = 0,
    // Disconnected just before the first call it receives: a second emission reaches it no more.
    CONNECT_ONE_SHOT = 1u << 2,
};

class SignalHost {
public:
    SignalHost();
    virtual ~SignalHost();
    SignalHost(const SignalHost&) = delete;
    SignalHost& operator=(const SignalHost&) = delete;

    // Declares a signal; declaring one twice is harmless.
    void add_user_signal(std::string_view name);
    bool has_signal(std::string_view name) const;

    // False (with one error line) for an undeclared signal, a null callable, or one already
    // connected to this signal.
    bool connect(std::string_view signal, const Callable& callable, uint32_t flags = CONNECT_DEFAULT);
    // False when it was not connected.
    bool disconnect(std::string_view signal, const Callable& callable);
    bool is_connected(std::string_view signal, const Callable& callable) const;
    // Live listeners of the signal.
    int connection_count(std::string_view signal) const;

    // Calls every listener connected when the emission starts, in connection order. Listeners may
    // connect and disconnect freely meanwhile: new ones wait for the next emission, removed ones
    // that have not been called yet are skipped. False for an undeclared signal.
    template <class... Args>
    bool emit_signal(std::string_view signal, Args&&... args) {
        return emit_signalv(signal, Array{Variant(std::forward<Args>(args))...});
    }
    bool emit_signalv(std::string_view signal, const Array& args);

private:
    struct Table;
    // Shared so an emission in progress survives the host being freed by one of its listeners.
    std::shared_ptr<Table> table_;
};

}  // namespace plume
