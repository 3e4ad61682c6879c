#pragma once
// Turns a server's host name into an IPv4 address off the frame: a name lookup may wait on the
// network for seconds, so it runs on a worker thread of its own and the owner polls for the
// answer once a frame. An IPv4 literal needs no lookup and is answered at once. One lookup at a
// time per resolver; a new one, or the resolver's end, abandons the one before (its thread
// finishes on its own and its answer is thrown away).
#include <memory>
#include <optional>
#include <string>

namespace corvane {

class HostResolver {
public:
    struct Answer {
        bool ok = false;
        std::string address;  // dotted IPv4 when ok
        std::string error;    // the resolver's own text when not
    };

    HostResolver();
    ~HostResolver();
    HostResolver(const HostResolver&) = delete;
    HostResolver& operator=(const HostResolver&) = delete;

    // Starts resolving `host`; a literal is answered before this returns (see `poll`).
    void start(const std::string& host);
    // Forgets the lookup under way, if any.
    void cancel();
    bool busy() const;
    // The answer once it is there (once: it is taken); nullopt while the lookup runs or when
    // none was started.
    std::optional<Answer> poll();

    // The whole lookup on the calling thread: for the worker, and for tests.
    static Answer resolve_now(const std::string& host);
    // Whether `host` is already a dotted IPv4 address.
    static bool is_ipv4_literal(const std::string& host);

private:
    struct Lookup;
    std::shared_ptr<Lookup> lookup_;
};

}  // namespace corvane
