// Built by ctest with SIGNAL_MISUSE unset (must build) and set to each misuse (must not): a typed
// signal handle refuses an argument or a listener of another type when the code builds.
#include <string>

#include "plume/object.hpp"

namespace {

struct Emitter : plume::Object, plume::SignalHost {
    static constexpr plume::Signal<int64_t, plume::Dictionary> RECEIVED{"received"};
};

}  // namespace

int main() {
    Emitter e;
#if SIGNAL_MISUSE == 1
    e.emit(Emitter::RECEIVED, int64_t{1}, std::string("a text where a record goes"));
#elif SIGNAL_MISUSE == 2
    e.connect(Emitter::RECEIVED, [](int64_t, const std::string&) {});
#elif SIGNAL_MISUSE == 3
    e.emit(Emitter::RECEIVED, int64_t{1});
#else
    e.add_signal(Emitter::RECEIVED);
    e.connect(Emitter::RECEIVED, [](int64_t, const plume::Dictionary&) {});
    e.emit(Emitter::RECEIVED, 1, plume::Dictionary());
#endif
    return 0;
}
