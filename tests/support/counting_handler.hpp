#pragma once
// A handler of a whole family for tests and fuzz targets: every `on` counts what reached it.
// Built one `on` a layer, so leaving a message out of the list leaves the handler abstract, which
// is how the protocol test shows that an incomplete receiver cannot be made.
#include <cstdint>
#include <type_traits>
#include <variant>

#include "game/protocol/marrowby_protocol.hpp"

namespace counting_handler {

template <class F>
struct Root : marrowby::protocol::Handler<F, int64_t> {
    int reached = 0;
};

template <class Base, class... Ms>
struct Each;

template <class Base>
struct Each<Base> : Base {};

template <class Base, class M, class... Rest>
struct Each<Base, M, Rest...> : Each<Base, Rest...> {
    using Each<Base, Rest...>::on;
    void on(const M&, int64_t) override { ++this->reached; }
};

template <class F, class Messages>
struct Of;

template <class F, class... Ms>
struct Of<F, std::variant<Ms...>> {
    using type = Each<Root<F>, Ms...>;
};

// Counts every message of F.
template <class F>
using Counting = typename Of<F, typename F::Message>::type;

}  // namespace counting_handler
