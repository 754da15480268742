/*
 * Counts redirects against a limit that may change between hops.
 */
#include "modules/web/redirect_policy.h"

#include "modules/web/http_response.h"
#include "modules/web/web_request_error.h"

int32_t RedirectPolicy::SetLimit(int32_t n)
{
    if (n > MaxLimit || (n >= 0 && uint32_t(n) < followed))
        return WebError::RedirectLimitOutOfRange;
    limit = n < 0 ? NoLimit : n;
    return WebError::Ok;
}

int32_t RedirectPolicy::Count(int64_t status)
{
    if (!HttpResponse::IsRedirectStatus(status))
        return WebError::Ok;
    ++followed;
    // The redirect is counted before the test: with a limit of 2, the third makes 3 > 2 and is
    // refused.
    if (limit != NoLimit && followed > uint32_t(limit))
        return WebError::TooManyRedirects;
    return WebError::Ok;
}
