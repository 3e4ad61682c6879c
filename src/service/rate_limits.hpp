#pragma once
// Token buckets for the calls a guesser or a flood would repeat: each (rule, client) pair holds up
// to `burst` calls and earns `per_second` back; a call finding its bucket empty is refused with the
// seconds until it would pass. Time is the service's clock (seconds), so the operator's clock
// shift moves it too.
#include <cstdint>
#include <mutex>
#include <string>
#include <string_view>
#include <unordered_map>

namespace marrowby::service {

struct RateRule {
    const char* name;
    double burst;
    double per_second;
};

// Guesses at a password, a pairing code or a join code, and the unauthenticated calls that store.
inline constexpr RateRule SIGN_IN_BY_ADDRESS{"sign_in_address", 20, 0.2};
inline constexpr RateRule SIGN_IN_BY_NAME{"sign_in_name", 5, 1.0 / 60};
inline constexpr RateRule SIGN_UP_BY_ADDRESS{"sign_up_address", 5, 1.0 / 60};
inline constexpr RateRule LINK_BY_ADDRESS{"link_address", 20, 0.2};
inline constexpr RateRule LINK_BY_ACCOUNT{"link_account", 10, 0.1};
inline constexpr RateRule PAIR_START_BY_ADDRESS{"pair_start_address", 1000, 10};
inline constexpr RateRule PAIR_STATUS_BY_ADDRESS{"pair_status_address", 1000, 20};
inline constexpr RateRule JOIN_BY_ADDRESS{"join_address", 60, 1};
inline constexpr RateRule JOIN_BY_ACCOUNT{"join_account", 20, 0.5};
inline constexpr RateRule CATALOG_BY_ADDRESS{"catalog_address", 120, 1};

class RateLimiter {
public:
    // 0 when the call may go on (and it is counted), else the whole seconds until it would pass.
    int64_t take(const RateRule& rule, std::string_view who, int64_t now);
    // Forgets the buckets that have filled up again; the table never holds more than
    // MAX_BUCKETS (past it, new clients are refused until the sweep makes room).
    void prune(int64_t now);
    size_t size();

    static constexpr size_t MAX_BUCKETS = 100000;

private:
    struct Bucket {
        double tokens;
        int64_t at;
        double burst, per_second;
    };
    std::mutex mutex_;
    std::unordered_map<std::string, Bucket> buckets_;
};

}  // namespace marrowby::service
