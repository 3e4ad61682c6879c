#pragma once
// Signals by name: an object declares signals, others connect callables to them, emit_signal calls
// every listener synchronously. Kept out of Object itself so plain values (textures) stay small;
// anything that needs signals mixes in SignalHost (every Node does). Code connects and emits
// through a typed handle (Signal) that the owner's header declares; the name stays the signal's
// for callers that only know it by name.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>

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

// A signal's name with the types of its arguments, declared once beside the object that emits it
// (`static constexpr plume::Signal<int64_t, plume::Dictionary> INPUT_RECEIVED{"input_received"};`).
// Connecting or emitting through it checks the listener and the arguments when the code builds.
template <class... Args>
class Signal {
public:
    explicit constexpr Signal(std::string_view name) : name_(name) {}
    constexpr std::string_view name() const { return name_; }

private:
    std::string_view name_;
};

namespace signal_args {

// How a listener's typed argument is read from the emitted value.
template <class T>
struct Read;
template <>
struct Read<bool> {
    static bool from(const Variant& v) { return v.as_bool(); }
};
template <>
struct Read<int64_t> {
    static int64_t from(const Variant& v) { return v.as_int(); }
};
template <>
struct Read<double> {
    static double from(const Variant& v) { return v.as_float(); }
};
template <>
struct Read<std::string> {
    static std::string from(const Variant& v) { return v.as_string(); }
};
template <>
struct Read<Array> {
    static Array from(const Variant& v) { return v.as_array(); }
};
template <>
struct Read<Dictionary> {
    static Dictionary from(const Variant& v) { return v.as_dictionary(); }
};
template <>
struct Read<Variant> {
    static const Variant& from(const Variant& v) { return v; }
};

template <class... Args, class F, size_t... I>
void call(F& fn, const Array& args, std::index_sequence<I...>) {
    fn(Read<Args>::from(args.get(static_cast<int64_t>(I)))...);
}

// The untyped listener that unpacks the emitted arguments for a typed one.
template <class... Args, class F>
Callable::Fn unpacking(F&& fn) {
    static_assert(std::is_invocable_v<std::decay_t<F>&, const Args&...>,
                  "a listener of this signal must take its arguments");
    return [fn = std::forward<F>(fn)](const Array& args) mutable {
        call<Args...>(fn, args, std::index_sequence_for<Args...>{});
    };
}

}  // namespace signal_args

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

    // The typed forms: a listener taking the signal's arguments, bound to its owner (found again
    // and dropped with it, as Callable(owner, method, ...)) or anonymous.
    template <class... Args>
    void add_signal(const Signal<Args...>& signal) {
        add_user_signal(signal.name());
    }
    template <class... Args, class F>
    bool connect(const Signal<Args...>& signal, const Object* owner, std::string method, F&& fn,
                 uint32_t flags = CONNECT_DEFAULT) {
        return connect(signal.name(),
                       Callable(owner, std::move(method), signal_args::unpacking<Args...>(std::forward<F>(fn))), flags);
    }
    template <class... Args, class F>
    bool connect(const Signal<Args...>& signal, F&& fn, uint32_t flags = CONNECT_DEFAULT) {
        return connect(signal.name(), Callable(signal_args::unpacking<Args...>(std::forward<F>(fn))), flags);
    }
    template <class... Args>
    bool emit(const Signal<Args...>& signal, const std::type_identity_t<Args>&... args) {
        return emit_signalv(signal.name(), Array{Variant(args)...});
    }
    template <class... Args>
    int connection_count(const Signal<Args...>& signal) const {
        return connection_count(signal.name());
    }

private:
    struct Table;
    // Shared so an emission in progress survives the host being freed by one of its listeners.
    std::shared_ptr<Table> table_;
};

}  // namespace plume
