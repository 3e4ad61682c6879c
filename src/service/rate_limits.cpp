/*
 * Works out refills from elapsed time when a bucket is looked at, so no timer is needed. Full
 * buckets can be dropped because a new one starts full as well; one mutex guards the table.
 */
#include "service/rate_limits.hpp"

#include <algorithm>
#include <cmath>

namespace marrowby::service {

namespace {

double refilled(double tokens, int64_t from, int64_t now, double burst, double per_second) {
    // A clock moved back earns nothing and takes nothing.
    const int64_t elapsed = std::max<int64_t>(0, now - from);
    return std::min(burst, tokens + double(elapsed) * per_second);
}

}  // namespace

int64_t RateLimiter::take(const RateRule& rule, std::string_view who, int64_t now) {
    std::string key = rule.name;
    key += '|';
    key += who;
    std::lock_guard<std::mutex> lock(mutex_);
    auto it = buckets_.find(key);
    if (it == buckets_.end()) {
        if (buckets_.size() >= MAX_BUCKETS) return 1;
        it = buckets_.emplace(std::move(key), Bucket{rule.burst, now, rule.burst, rule.per_second}).first;
    }
    Bucket& b = it->second;
    b.tokens = refilled(b.tokens, b.at, now, b.burst, b.per_second);
    // Never moves back, or the same seconds would be earned twice once a clock set back catches
    // up.
    b.at = std::max(b.at, now);
    if (b.tokens >= 1.0) {
        b.tokens -= 1.0;
        return 0;
    }
    // With 0.5 tokens at 0.2 per second the wait is 2.5, rounded up to 3.
    return std::max<int64_t>(1, int64_t(std::ceil((1.0 - b.tokens) / b.per_second)));
}

void RateLimiter::prune(int64_t now) {
    std::lock_guard<std::mutex> lock(mutex_);
    for (auto it = buckets_.begin(); it != buckets_.end();) {
        const Bucket& b = it->second;
        if (refilled(b.tokens, b.at, now, b.burst, b.per_second) >= b.burst) {
            it = buckets_.erase(it);
        } else {
            ++it;
        }
    }
}

size_t RateLimiter::size() {
    std::lock_guard<std::mutex> lock(mutex_);
    return buckets_.size();
}

}  // namespace marrowby::service
