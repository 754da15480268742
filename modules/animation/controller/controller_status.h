#pragma once
// The status every parameter operation of a controller answers. The codes are flags: a set
// over several controller graph nodes answers the OR of the nodes' codes, so a mixture of
// outcomes shows as a combined code. Scripts see the numbers.

#include <cstdint>

namespace ControllerStatus {
// A set found no controller graph node to write to.
inline constexpr uint32_t NoNode = 0;
inline constexpr uint32_t Done = 1;
// The parameter exists with another type.
inline constexpr uint32_t WrongType = 2;
inline constexpr uint32_t NoParameter = 4;
inline constexpr uint32_t NotInitialised = 8;
// A curve of the playing clips drives the parameter; for the curve query this is "yes".
inline constexpr uint32_t CurveDriven = 16;
// The controller has no valid output.
inline constexpr uint32_t NotBound = 64;
}  // namespace ControllerStatus
