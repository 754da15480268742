#pragma once
// The audio engine layer's own file reads, through the engine's file system. Names come from
// stored clip paths, so they are taken only as relative paths inside the mounted data and
// archive file systems: an absolute name or one with a ".." segment is refused as not found,
// with one error naming it. Each open file has a handle of its own (label 26), so the layer's
// threads never share one.

#include <cstdint>

namespace AudioSystemFile {
int32_t Open(const char* name, uint32_t* fileSize, void** handle);
int32_t Close(void* handle);
int32_t Read(void* handle, void* buffer, uint32_t size, uint32_t* bytesRead);
int32_t Seek(void* handle, uint32_t position);
}  // namespace AudioSystemFile
