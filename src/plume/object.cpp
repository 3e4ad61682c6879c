#include "plume/object.hpp"

#include <algorithm>
#include <atomic>
#include <vector>

#include "plume/log.hpp"

namespace plume {

namespace {
std::atomic<uint64_t> next_callable_id{1};
}

Callable::Callable(Fn fn) : fn_(std::move(fn)), id_(next_callable_id.fetch_add(1)) {}

Callable::Callable(const Object* owner, std::string method, Fn fn)
    : fn_(std::move(fn)), owner_(owner), method_(std::move(method)) {
    if (owner) {
        owner_ref_ = owner->weak_from_this();
        // An owner not (yet) held by shared_ptr can't be watched; it must outlive its connections.
        owner_tracked_ = !owner_ref_.expired();
    }
}

bool Callable::is_valid() const {
    if (!fn_) return false;
    return !owner_tracked_ || !owner_ref_.expired();
}

bool Callable::call(const Array& args) const {
    if (!is_valid()) return false;
    // Keep a tracked owner alive for the length of the call.
    std::shared_ptr<const Object> keep = owner_tracked_ ? owner_ref_.lock() : nullptr;
    if (owner_tracked_ && !keep) return false;
    fn_(args);
    return true;
}

bool Callable::operator==(const Callable& other) const {
    if (owner_ || other.owner_) return owner_ == other.owner_ && method_ == other.method_;
    return id_ != 0 && id_ == other.id_;
}

struct SignalHost::Table {
    struct Connection {
        Callable callable;
        uint32_t flags = 0;
        bool alive = true;
    };
    using ConnectionRef = std::shared_ptr<Connection>;
    struct Signal {
        std::string name;
        std::vector<ConnectionRef> connections;
    };
    std::vector<Signal> signals;

    Signal* find(std::string_view name) {
        for (auto& s : signals)
            if (s.name == name) return &s;
        return nullptr;
    }
    static void prune(Signal& s) {
        std::erase_if(s.connections, [](const ConnectionRef& c) {
            if (!c->alive) return true;
            if (!c->callable.is_valid()) {
                c->alive = false;
                return true;
            }
            return false;
        });
    }
    static void remove(Signal& s, const ConnectionRef& c) {
        c->alive = false;
        std::erase(s.connections, c);
    }
};

SignalHost::SignalHost() : table_(std::make_shared<Table>()) {}
SignalHost::~SignalHost() = default;

void SignalHost::add_user_signal(std::string_view name) {
    if (table_->find(name)) return;
    table_->signals.push_back(Table::Signal{std::string(name), {}});
}

bool SignalHost::has_signal(std::string_view name) const { return table_->find(name) != nullptr; }

bool SignalHost::connect(std::string_view signal, const Callable& callable, uint32_t flags) {
    Table::Signal* s = table_->find(signal);
    if (!s) {
        print_error("Plume: cannot connect to undeclared signal \"" + std::string(signal) + "\"");
        return false;
    }
    if (callable.is_null()) {
        print_error("Plume: cannot connect a null callable to \"" + std::string(signal) + "\"");
        return false;
    }
    Table::prune(*s);
    for (const auto& c : s->connections) {
        if (c->callable == callable) {
            print_error("Plume: listener already connected to \"" + std::string(signal) + "\"");
            return false;
        }
    }
    s->connections.push_back(std::make_shared<Table::Connection>(Table::Connection{callable, flags, true}));
    return true;
}

bool SignalHost::disconnect(std::string_view signal, const Callable& callable) {
    Table::Signal* s = table_->find(signal);
    if (!s) return false;
    for (const auto& c : s->connections) {
        if (c->alive && c->callable == callable) {
            Table::remove(*s, Table::ConnectionRef(c));
            return true;
        }
    }
    return false;
}

bool SignalHost::is_connected(std::string_view signal, const Callable& callable) const {
    Table::Signal* s = table_->find(signal);
    if (!s) return false;
    for (const auto& c : s->connections)
        if (c->alive && c->callable.is_valid() && c->callable == callable) return true;
    return false;
}

int SignalHost::connection_count(std::string_view signal) const {
    Table::Signal* s = table_->find(signal);
    if (!s) return 0;
    Table::prune(*s);
    return static_cast<int>(s->connections.size());
}

bool SignalHost::emit_signalv(std::string_view signal, const Array& args) {
    // The table (not `this`) is what the loop touches, so a listener may free the emitter.
    std::shared_ptr<Table> table = table_;
    Table::Signal* s = table->find(signal);
    if (!s) return false;
    Table::prune(*s);
    if (s->connections.empty()) return true;
    const std::string name = s->name;
    const std::vector<Table::ConnectionRef> snapshot = s->connections;
    for (const auto& c : snapshot) {
        if (!c->alive) continue;  // disconnected by an earlier listener of this emission
        if (c->flags & CONNECT_ONE_SHOT) {
            // Signals are only ever appended, so the pointer from find() is refreshed here.
            if (Table::Signal* live = table->find(name)) Table::remove(*live, c);
            c->alive = false;
        }
        c->callable.call(args);
    }
    return true;
}

}  // namespace plume
