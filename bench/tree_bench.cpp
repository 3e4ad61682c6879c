// Per-frame cost of the tree walk and of signal emission, the two things every frame pays for.
#include <benchmark/benchmark.h>

#include "plume/main_loop.hpp"

namespace {

class Ticker : public plume::Node {
public:
    int ticks = 0;

protected:
    void process(double) override { ++ticks; }
};

void BM_StepTree(benchmark::State& state) {
    plume::SceneTree tree;
    const int count = static_cast<int>(state.range(0));
    plume::NodeRef parent = tree.root();
    for (int i = 0; i < count; ++i) {
        auto n = std::make_shared<Ticker>();
        n->set_process(true);
        // Ten-deep chains side by side, like a small scene.
        (i % 10 == 0 ? tree.root() : parent)->add_child(n);
        parent = n;
    }
    for (auto _ : state) tree.step(1.0 / 60.0);
    state.SetItemsProcessed(state.iterations() * count);
}
BENCHMARK(BM_StepTree)->Arg(100)->Arg(1000);

void BM_EmitSignal(benchmark::State& state) {
    plume::Node host;
    host.add_user_signal("changed");
    int64_t sum = 0;
    for (int i = 0; i < state.range(0); ++i)
        host.connect("changed", [&sum](const plume::Array& a) { sum += a.get(0).as_int(); });
    for (auto _ : state) host.emit_signal("changed", 1);
    benchmark::DoNotOptimize(sum);
}
BENCHMARK(BM_EmitSignal)->Arg(1)->Arg(10);

}  // namespace

BENCHMARK_MAIN();
