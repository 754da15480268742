#pragma once
// New GUIDs as 16-byte values.

#include "core/hash/hash128.h"

// Fills out with a new random GUID: 16 bytes from the kernel's random source, shaped as an
// RFC 4122 version 4 UUID in its standard byte order (byte 6 carries the version 4 in its
// high nibble, byte 8 the variant bits 10). When no random bytes can be had, it reports
// an error and leaves out all zero (no GUID).
void CreateGuid(Hash128& out);
