/*
 * Draws 16 bytes from the kernel, then overwrites the UUID version and variant bits.
 */
#include "core/hash/guid.h"

#include <sys/random.h>

#include <cerrno>

#include "core/log/report.h"

void CreateGuid(Hash128& out)
{
    size_t filled = 0;
    while (filled < sizeof(out.bytes)) {
        const ssize_t got = getrandom(out.bytes + filled, sizeof(out.bytes) - filled, 0);
        if (got > 0) {
            // A short read only advances filled; the loop asks for the rest.
            filled += static_cast<size_t>(got);
        } else if (got == 0 || errno != EINTR) {
            // Wipes bytes already received. An EINTR interruption retries instead.
            out.Clear();
            ReportAt("CreateGuid: the kernel's random source is unavailable; no GUID made", ReportMode::Error);
            return;
        }
    }
    // For example, 0xAB becomes 0x4B.
    out.bytes[6] = static_cast<uint8_t>((out.bytes[6] & 0x0F) | 0x40);
    out.bytes[8] = static_cast<uint8_t>((out.bytes[8] & 0x3F) | 0x80);
}
