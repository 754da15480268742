#pragma once
// RedirectPolicy: how many redirects a web request module request may follow, and how many
// it has followed.

#include <cstdint>

class RedirectPolicy {
public:
    static constexpr int32_t DefaultLimit = 32;
    static constexpr int32_t MaxLimit = 128;
    static constexpr int32_t NoLimit = -1;

    // 29 when n is above MaxLimit or below the redirects already followed; a negative n means
    // no limit. Otherwise 0.
    int32_t SetLimit(int32_t n);
    // 0 for a status that is no redirect; else one more redirect, and 18 when that exceeds the
    // limit.
    int32_t Count(int64_t status);

    int32_t Limit() const { return limit; }
    uint32_t Followed() const { return followed; }

private:
    int32_t limit = DefaultLimit;
    uint32_t followed = 0;
};
