#pragma once
// RenderSurfaceMap: the process-wide map from a device surface to the render texture that owns
// it, through which the engine finds the render texture behind a bound surface. Render
// textures enter both their surfaces when they are created and erase them when they let go of
// them (main thread); lookups may come from any thread.
//
// Lock: one ReadWriteSpinLock, the read side for lookups, the write side for inserts and
// erases. The map object (Label52, buckets Label65) is made by the first insert and freed when
// the last entry goes, so an idle process holds nothing.
//
// Keys are the surfaces' addresses (pointer-sized, 16-byte buckets) with empty key -1 and
// deleted key -2; the hash multiplies by 1419247029 in 64 bits and keeps the high word,
// because aligned addresses have zero low bits.

#include <cstdint>

class RenderTexture;
struct RenderSurface;

namespace RenderSurfaceMap {

// Enters (or re-points) the surface; null surfaces are ignored.
void Insert(const RenderSurface* surface, RenderTexture* texture);
void Erase(const RenderSurface* surface);
// The owner of the surface, or null.
RenderTexture* Find(const RenderSurface* surface);
// Entries now held (tests).
uint32_t Size();

}  // namespace RenderSurfaceMap
