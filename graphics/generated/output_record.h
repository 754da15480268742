#pragma once
// OutputRecord: one output texture of a generated material as its generator state and the
// texture itself keep it: the keys that name alpha sources, the ids in the archive's package
// (high word of each id pair) and in the linked package (low word), the id the output was
// declared under, its formats, its channel options and where its content came from.
//
// Threads: copied between the main thread and the job manager's copies; never shared.

#include <cstdint>

namespace OutputUploadState {
constexpr int32_t None = 0;
constexpr int32_t Placeholder = 1;
constexpr int32_t StoredPixels = 3;
constexpr int32_t GeneratorResult = 4;
}  // namespace OutputUploadState

struct OutputRecord {
    uint32_t textureId = 0;
    int32_t outputKey = 0;
    uint32_t flags = 0;
    int32_t alphaSource = 0;
    uint32_t runtimeOutputId = 0;
    int32_t activeFormat = 0;
    int32_t kind = 0;
    uint8_t alphaFromRed = 1;
    uint8_t invertAlpha = 0;
    int32_t outputOption = 0;
    int32_t spare = 0;
    uint64_t idPair = 0;
    uint64_t alphaSourceIdPair = 0;
    int32_t uploadState = OutputUploadState::None;
    uint8_t enabled = 0;
    int32_t usage = 0;

    uint32_t ArchiveId() const { return uint32_t(idPair >> 32); }
    uint32_t RuntimeId() const { return uint32_t(idPair); }
    void SetArchiveId(uint32_t id) { idPair = (uint64_t(id) << 32) | RuntimeId(); }
    void SetRuntimeId(uint32_t id) { idPair = (idPair & 0xFFFFFFFF00000000ull) | id; }
    uint32_t AlphaSourceArchiveId() const { return uint32_t(alphaSourceIdPair >> 32); }
    uint32_t AlphaSourceRuntimeId() const { return uint32_t(alphaSourceIdPair); }
    void SetAlphaSourceRuntimeId(uint32_t id) { alphaSourceIdPair = (alphaSourceIdPair & 0xFFFFFFFF00000000ull) | id; }
    bool HasAlphaSource() const { return alphaSourceIdPair != 0 || alphaSource != 0; }

    // Zeroes the record; alpha from red is set.
    void InitDefault() { *this = OutputRecord(); }
};
