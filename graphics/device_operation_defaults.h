#pragma once
// Internal to the graphics library: what the generated operation bodies of the device base and
// the null device use. Promises nothing to other code.

#include <type_traits>

// Marks the arguments of a body that does not read them as used.
template <class... Arguments>
void IgnoreDeviceArguments(const Arguments&...)
{
}

// The answer of an operation that does nothing: zero, null, false or the identity matrix.
template <class Result>
Result NeutralDeviceAnswer()
{
    if constexpr (!std::is_void_v<Result>)
        return Result{};
}
