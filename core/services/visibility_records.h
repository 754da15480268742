#pragma once
// The records that cross the visibility runtime's interface (GetVisibilityInterface in
// core/services/module_interface_slots.h). The renderer fills a CameraCullingInput and a
// VisibilityContext, owns the lists and bit words they point at, and reads the results back;
// the visibility module reads and writes them during a query and keeps no pointer to them
// afterwards. None of these records allocates except GateStateBits, which the engine builds
// and frees under LabelVisibilityRuntime.
//
// Lists and bit sets hold 32-bit entries; a list keeps counting past its capacity so that an
// overflow shows as count > capacity while only the first capacity entries are stored.

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace Visibility {

struct OcclusionBuffer;

// A result list of indices: producers append while count < capacity and keep counting beyond
// it. The fourth word belongs to the list and SetCount clears it; it is never laid over a
// caller's three-word record.
struct IndexList {
    int32_t* data = nullptr;
    int32_t capacity = 0;
    int32_t count = 0;
    int32_t reserved = 0;

    // Builds a list at memory's first suitably aligned address (8 bytes: the record holds a
    // pointer), which must leave room for it.
    static IndexList* Init(void* memory, int32_t* data, int32_t capacity, int32_t count);
    // The record at address rounded up to its alignment; null stays null.
    static IndexList* AtAligned(void* address);

    int32_t StoredCount() const { return capacity < count ? capacity : count; }
    void SetCount(int32_t value)
    {
        count = value;
        reserved = 0;
    }
    // Appends index when there is room; the count advances either way.
    void Append(int32_t index)
    {
        if (count >= 0 && count < capacity)
            data[count] = index;
        ++count;
    }
    // Field-by-field copy of the other record (the entries stay where they are).
    void CopyFrom(const IndexList& other) { *this = other; }
};

// One bit per index: bit i is bit i mod 32 of word i / 32. The view knows no size; callers
// keep their indices below the bit count of the words they bound.
struct BitSetView {
    uint32_t* words = nullptr;

    // Binds words; with fillWithOnes every one of byteCount bytes becomes 0xFF.
    void Init(uint32_t* boundWords, size_t byteCount, bool fillWithOnes)
    {
        words = boundWords;
        if (fillWithOnes && boundWords != nullptr)
            std::memset(boundWords, 0xFF, byteCount);
    }
    bool Test(int32_t index) const { return (words[index >> 5] >> (index & 31)) & 1u; }
    void Set(int32_t index, bool value)
    {
        const uint32_t bit = 1u << (index & 31);
        if (value)
            words[index >> 5] |= bit;
        else
            words[index >> 5] &= ~bit;
    }
};

// One bit per gate of a data block; 1 = open. A query with no gate bits bound treats every
// gate as open.
struct GateStateBits {
    BitSetView bits;
    int32_t gateCount = 0;

    // Every gate starts open. Null when gateCount is negative or the memory is refused.
    static GateStateBits* Create(int32_t gateCount);
    // Frees what Create made; null is accepted.
    static void Free(GateStateBits* gates);
};

// The caller's result description: eight slots, of which the runtime interface fills the
// object list, the cell list and the output buffer and leaves the others null.
struct VisibilityContext {
    IndexList* objectList = nullptr;          // slot 0: capacity = the block's object count
    IndexList* cellList = nullptr;            // slot 1: capacity = the block's cell count
    OcclusionBuffer* outputBuffer = nullptr;  // slot 2
    IndexList* filterList = nullptr;          // slot 3: objects already decided by the caller
    OcclusionBuffer* inputBuffer = nullptr;   // slot 4: depth to test against
    float* distances = nullptr;               // slot 5: one per visible object
    uint32_t* visibleObjects = nullptr;       // slot 6: one bit per object of the block
    float* screenSizes = nullptr;             // slot 7: one per visible object

    // Zeroes the slots at memory's first 8-byte aligned address and sets slots 0 and 2.
    static VisibilityContext* Init(void* memory, IndexList* objectList, OcclusionBuffer* outputBuffer);
    void SetCellList(IndexList* list) { cellList = list; }
};

// A line, box or quad drawn for diagnostics, and statistics reported at the end of a query.
// Colours are four floats (red, green, blue, alpha); points three floats.
class VisibilityDebugSink {
public:
    virtual ~VisibilityDebugSink() = default;
    virtual void DrawLine(const float from[3], const float to[3], const float colour[4]) = 0;
    virtual void DrawBox(const float minimum[3], const float maximum[3], const float colour[4]) = 0;
    virtual void DrawQuad(const float corners[4][3], const float colour[4]) = 0;
    virtual void ReportStatistic(const char* label, int32_t value) = 0;
};

// The fields of one camera's culling request that the visibility runtime reads.
struct CameraCullingInput {
    const float* extraPlanes = nullptr;    // planeCount - 6 planes of four floats (normal, offset)
    int32_t planeCount = 6;                // 6 + the number of extra planes
    float worldToClip[16] = {};            // column-major, as Matrix4x4f
    float cameraPosition[3] = {};
    float boxMargin = 0.0f;
    const uint8_t* dataBlock = nullptr;
    const GateStateBits* gateStates = nullptr;
    VisibilityDebugSink* debugSink = nullptr;
    int32_t queryFlags = 0;
    // The camera's culling result: written by the runtime.
    uint8_t* resultSuccess = nullptr;
    VisibilityContext* resultContext = nullptr;
};

}  // namespace Visibility
