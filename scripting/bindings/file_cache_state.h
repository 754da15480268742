#pragma once
// The state of the local file cache as scripts see it: 0 not set up (no cache root or no
// current folder), 1 partly ready (the current folder still scans its entries), 2 ready. With
// the cache switched off, only a ready cache counts; a partly ready one reads as not set up.

#include <cstdint>

class FileCache;

namespace FileCacheState {
constexpr int32_t NotSetUp = 0;
constexpr int32_t PartlyReady = 1;
constexpr int32_t Ready = 2;

constexpr int32_t Effective(int32_t state, bool enabled) { return enabled ? state : (state == Ready ? Ready : NotSetUp); }

int32_t Of(FileCache& cache);
}  // namespace FileCacheState
