#pragma once
// The handling flags of the hidden entities the renderers make for themselves (the default
// render transform, the reflection probes' capture camera): handled as a foreign component is,
// kept out of the teardown, the collection and the component passes.

#include <cstdint>

#include "objects/native_object.h"

// Bits 0 and 4 have no name in the object model yet; a foreign component's flags set them too.
inline constexpr uint32_t UnnamedHiddenHandlingBits = (1u << 0) | (1u << 4);
inline constexpr uint32_t HiddenEntityHandling = UnnamedHiddenHandlingBits | NativeObject::HandlingKeptByEarlyTeardown |
                                                 NativeObject::HandlingNoComponentsOnPersistent |
                                                 NativeObject::HandlingNeverCollected;
