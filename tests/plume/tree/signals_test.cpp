/*
 * Exercises signals: names declared on a host, listeners connected to them, and emissions that
 * call the listeners before returning. Listeners mostly write to a journal, whose order shows who
 * ran and when. Connecting, disconnecting and refusing duplicates all rest on a listener's
 * identity, and several tests change the connections, or free the emitter, while an emission is
 * running. Typed handles and plain names lead to the same connections.
 */
#include <gtest/gtest.h>

#include "plume/log.hpp"
#include "plume/object.hpp"
#include "tree_fixture.hpp"

using namespace plume;
using tree_test::Journal;

namespace {

// The constructor declares the signal because connecting to or emitting an undeclared name is
// refused.
struct Emitter : Object, SignalHost {
    Emitter() { add_user_signal("changed"); }
};

// An object with a listener method, identified by owner + name.
struct Listener : Object {
    // Borrowed from the test and set by make_listener; it has to outlive the emissions that reach
    // this listener.
    Journal* journal = nullptr;
    std::string tag;
    void on_changed(const Array& args) { journal->push_back(tag + ":" + args.get(0).as_string()); }
    // Each call builds a new Callable, and the method name given here is part of its identity.
    // That is why a fresh slot() can disconnect what an earlier one connected.
    Callable slot() { return Callable::method(this, "on_changed", &Listener::on_changed); }
};

// The listener is held by a shared pointer so that a test can free it with reset() and see its
// connection lapse.
std::shared_ptr<Listener> make_listener(Journal* j, std::string tag) {
    auto l = std::make_shared<Listener>();
    l->journal = j;
    l->tag = std::move(tag);
    return l;
}

}  // namespace

TEST(Signals, ListenersRunSynchronouslyInConnectionOrderWithTheArguments) {
    Emitter e;
    Journal j;
    auto a = make_listener(&j, "a");
    auto b = make_listener(&j, "b");
    ASSERT_TRUE(e.connect("changed", a->slot()));
    ASSERT_TRUE(e.connect("changed", b->slot()));
    Array seen;
    // Keeps the whole argument array, while on_changed reads only its first entry.
    ASSERT_TRUE(e.connect("changed", [&](const Array& args) { seen = args; }));

    EXPECT_TRUE(e.emit_signal("changed", "x", 2));
    EXPECT_EQ(j, (Journal{"a:x", "b:x"}));
    EXPECT_EQ(seen, (Array{"x", 2}));

    // This form takes the arguments as one ready Array, where emit_signal packs its own into one.
    EXPECT_TRUE(e.emit_signalv("changed", Array{"y"}));
    EXPECT_EQ(j.back(), "b:y");
}

TEST(Signals, IdentityMakesDisconnectAndIsConnectedWork) {
    Emitter e;
    Journal j;
    auto a = make_listener(&j, "a");
    ASSERT_TRUE(e.connect("changed", a->slot()));
    // A second callable with the same owner and method is the same listener.
    EXPECT_TRUE(e.is_connected("changed", a->slot()));
    {
        LogCapture log;
        // A duplicate is refused with one logged error, so the listener does not run twice per
        // emission.
        EXPECT_FALSE(e.connect("changed", a->slot()));
        EXPECT_EQ(log.err().size(), 1u);
    }
    // A bare lambda has no owner or method name, so the Callable itself is the identity: passing
    // anon again matches, while another lambda with the same signature does not.
    Callable anon([&](const Array&) { j.push_back("anon"); });
    Callable other([&](const Array&) {});
    ASSERT_TRUE(e.connect("changed", anon));
    EXPECT_TRUE(e.is_connected("changed", anon));
    EXPECT_FALSE(e.is_connected("changed", other));
    EXPECT_EQ(e.connection_count("changed"), 2);

    EXPECT_TRUE(e.disconnect("changed", a->slot()));
    EXPECT_FALSE(e.disconnect("changed", a->slot()));
    EXPECT_FALSE(e.is_connected("changed", a->slot()));
    e.emit_signal("changed", 1);
    EXPECT_EQ(j, (Journal{"anon"}));
}

TEST(Signals, UndeclaredSignalsAreRefused) {
    Emitter e;
    EXPECT_TRUE(e.has_signal("changed"));
    EXPECT_FALSE(e.has_signal("runtime_boot_ready"));
    LogCapture log;
    EXPECT_FALSE(e.connect("runtime_boot_ready", [](const Array&) {}));
    EXPECT_EQ(log.err().size(), 1u);
    EXPECT_FALSE(e.emit_signal("runtime_boot_ready"));
    // Declaring the name makes the same connect succeed. The refused attempt left nothing behind,
    // so the count below is 1.
    e.add_user_signal("runtime_boot_ready");
    e.add_user_signal("runtime_boot_ready");  // twice is harmless
    EXPECT_TRUE(e.connect("runtime_boot_ready", [](const Array&) {}));
    EXPECT_EQ(e.connection_count("runtime_boot_ready"), 1);
}

TEST(Signals, OneShotIsGoneBeforeItsCallSoASecondEmissionReachesNoOne) {
    Emitter e;
    int calls = 0;
    // Starts as true so that the check at the end also fails if the listener never ran.
    bool connected_inside = true;
    // Declared before it is assigned because the lambda captures this variable to ask about its
    // own connection.
    Callable once;
    once = Callable([&](const Array&) {
        ++calls;
        connected_inside = e.is_connected("changed", once);
        // Re-emitting from inside the one-shot listener must not reach it again.
        e.emit_signal("changed");
    });
    ASSERT_TRUE(e.connect("changed", once, CONNECT_ONE_SHOT));
    e.emit_signal("changed");
    e.emit_signal("changed");
    EXPECT_EQ(calls, 1);
    EXPECT_FALSE(connected_inside);
    EXPECT_EQ(e.connection_count("changed"), 0);
}

TEST(Signals, ConnectAndDisconnectDuringEmission) {
    Emitter e;
    Journal j;
    Callable late([&](const Array&) { j.push_back("late"); });
    Callable victim([&](const Array&) { j.push_back("victim"); });
    Callable first([&](const Array&) {
        j.push_back("first");
        e.disconnect("changed", victim);                                   // not called yet in this emission: skipped
        // The second emission runs this listener again; the check keeps it from connecting late a
        // second time.
        if (!e.is_connected("changed", late)) e.connect("changed", late);  // waits for the next emission
    });
    Callable self_removing;
    self_removing = Callable([&](const Array&) {
        j.push_back("self");
        e.disconnect("changed", self_removing);
    });
    e.connect("changed", first);
    e.connect("changed", self_removing);
    e.connect("changed", victim);

    // In the first emission "first" drops victim and adds late, and then "self" removes itself,
    // which gives first, self. That leaves first and late for the second emission.
    e.emit_signal("changed");
    EXPECT_EQ(j, (Journal{"first", "self"}));
    j.clear();
    e.emit_signal("changed");
    EXPECT_EQ(j, (Journal{"first", "late"}));
}

TEST(Signals, ListenerOfAFreedOwnerIsDropped) {
    Emitter e;
    Journal j;
    auto a = make_listener(&j, "a");
    // Neither this copy nor the one held by the connection keeps the owner alive, so the reset
    // below really frees it.
    const Callable slot = a->slot();
    ASSERT_TRUE(e.connect("changed", slot));
    a.reset();
    EXPECT_FALSE(slot.is_valid());
    EXPECT_FALSE(e.is_connected("changed", slot));
    e.emit_signal("changed", 1);
    EXPECT_TRUE(j.empty());
    EXPECT_EQ(e.connection_count("changed"), 0);
}

TEST(Signals, ListenerMayFreeTheEmitter) {
    auto e = std::make_shared<Emitter>();
    int after = 0;
    // The lambda captures the shared pointer by reference, so this drops the only owning reference
    // in the middle of the emission. The second listener must still be called, which is why after
    // ends at 1.
    e->connect("changed", [&](const Array&) { e.reset(); });
    e->connect("changed", [&](const Array&) { ++after; });
    std::weak_ptr<Emitter> weak = e;
    // Hold no reference across the call but the one the first listener drops.
    Emitter* raw = e.get();
    raw->emit_signal("changed");
    EXPECT_TRUE(weak.expired());
    EXPECT_EQ(after, 1);
}

TEST(Signals, SignalEmittedInsideReadyReachesItsListenerBeforeAddChildReturns) {
    Journal j;  // outlives the tree, whose nodes write to it when they leave
    SceneTree tree;
    auto child = tree_test::make_node("Runtime", &j);
    child->add_user_signal("runtime_boot_status");
    child->on_ready = [](tree_test::LogNode& n) { n.emit_signal("runtime_boot_status", "LOCAL CONTENT", ""); };
    // The signal has to be declared and connected before add_child, because ready runs inside that
    // call and a later listener would miss the emission.
    child->connect("runtime_boot_status", [&](const Array& args) { j.push_back("status:" + args.get(0).as_string()); });
    ASSERT_TRUE(tree.root()->add_child(child));
    EXPECT_EQ(j, (Journal{"enter:Runtime", "ready:Runtime", "status:LOCAL CONTENT"}));
}

namespace {

// Each handle carries the name and the argument types together. add_signal declares it under that
// name, so callers that know only "received" reach the same connections.
struct TypedEmitter : Object, SignalHost {
    static constexpr Signal<int64_t, Dictionary> RECEIVED{"received"};
    static constexpr Signal<> STOPPED{"stopped"};
    TypedEmitter() {
        add_signal(RECEIVED);
        add_signal(STOPPED);
    }
};

}  // namespace

TEST(Signals, TypedHandleReachesTypedListenersAndNameOnlyCallersAlike) {
    TypedEmitter e;
    Journal j;
    auto owner = make_listener(&j, "owner");
    // The lambda does the work; the owner and the name "on_received" only give it an identity and
    // tie the connection to the owner's life. Listener has no method of that name.
    ASSERT_TRUE(
        e.connect(TypedEmitter::RECEIVED, owner.get(), "on_received", [&](int64_t peer, const Dictionary& record) {
            j.push_back("typed:" + std::to_string(peer) + ":" + record.get_string("type"));
        }));
    // The same owner and method is the same listener, whichever form connected it.
    EXPECT_FALSE(e.connect(TypedEmitter::RECEIVED, owner.get(), "on_received", [](int64_t, const Dictionary&) {}));
    // A listener connected by name gets the untyped array, in which the record is at index 1 after
    // the peer.
    ASSERT_TRUE(e.connect("received", Callable([&](const Array& a) {
                              j.push_back("named:" + a.get(1).as_dictionary().get_string("type"));
                          })));
    int stops = 0;
    ASSERT_TRUE(e.connect(
        TypedEmitter::STOPPED, [&] { ++stops; }, CONNECT_ONE_SHOT));
    EXPECT_EQ(e.connection_count(TypedEmitter::RECEIVED), 2);

    EXPECT_TRUE(e.emit(TypedEmitter::RECEIVED, 7, Dictionary{{"type", "ready"}}));
    // A caller that knows only the name, with a missing argument: the typed listener reads defaults.
    EXPECT_TRUE(e.emit_signal("received", int64_t{9}));
    e.emit(TypedEmitter::STOPPED);
    e.emit(TypedEmitter::STOPPED);
    EXPECT_EQ(j, (Journal{"typed:7:ready", "named:ready", "typed:9:", "named:"}));
    EXPECT_EQ(stops, 1);

    owner.reset();
    // The typed listener went with its owner, so only the named one answers and the journal grows
    // from 4 entries to 5.
    EXPECT_TRUE(e.emit(TypedEmitter::RECEIVED, 8, Dictionary()));
    EXPECT_EQ(j.size(), 5u);
}
