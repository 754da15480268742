#pragma once
// The target of a redirect: the location header resolved against the URL that answered.

#include "core/containers/core_string.h"

// False when location does not resolve against base, or when the target is not http or https
// (a server may not send the request to a local file or another protocol).
bool ResolveRedirectUrl(const CoreString& base, const CoreString& location, CoreString& target);
