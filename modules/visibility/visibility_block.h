#pragma once
// The visibility data block: one contiguous, versioned blob built offline, handed over as
// bytes, and read in place by every query. This header holds the container (header, status,
// byte order, alignment, dead-block marker), the loader and release, and the byte positions
// and word accessors of every table the runtime reads.
//
// Reading rules. The block is a sequence of 32-bit words; narrower fields are bit ranges of a
// word, so a block written in the other byte order becomes native by swapping every word.
// Words and floats are read through the accessors below (a copy of four bytes), never through
// a record laid over the block. Offsets are relative to the record that holds them (the block
// or a tile record), 0 means the table is absent, and every sum of offsets is taken in 64 bits.
//
// Readings settled here, which the block builder writes the same way:
// - entry t of the tile range table is tile t's first global cell index, and entry T (the
//   tile-id count) is the block's cell count;
// - object ids in the run streams are global ids, so a tile's per-object tables (distance
//   records, direction bits) are indexed by global id and hold one entry per object of the
//   block;
// - the tile flags are the block's flags word (byte 16);
// - a tile's direction bit set is the table at tile byte 44: one bit per (grid cell, face,
//   object), bit (u + 16 v + 256 face) x object count + object;
// - a gated portal's shape in the box table is: unit 0 the reference point, unit 1 the unit
//   normal of the portal's plane, unit 2 (plane offset, inner radius, outer radius), then the
//   polygon's vertices; the inner disc lies inside the polygon and the outer disc holds it.
//
// Loaded version-18 blocks have passed CheckVisibilityBlock: every table the runtime follows
// lies inside the block, so the accessors of a checked block never read outside it.

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace Visibility {

// ======== Container ========

constexpr uint32_t BlockMagic = 0xD600u;
constexpr uint32_t BlockVersion = 18u;
constexpr uint32_t DeadBlockWord = 0xBAADC0DEu;
constexpr uint32_t BlockHeaderSize = 12u;
// The header fields of a version-18 block end here.
constexpr uint32_t BlockMinimumSize = 164u;

enum class BlockStatus : int32_t {
    Ok = 0,
    NullBlock = 1,
    BadMagic = 2,
    VersionOlder = 3,
    VersionNewer = 4,
    OtherByteOrder = 5,
    Misaligned = 6,
};

// ======== Byte positions ========

namespace BlockField {
constexpr uint32_t MagicAndVersion = 0;
constexpr uint32_t Size = 8;
constexpr uint32_t ReferenceDistance = 12;
constexpr uint32_t Flags = 16;
constexpr uint32_t BoundsMinimum = 20;
constexpr uint32_t BoundsMaximum = 32;
constexpr uint32_t TileTreeSize = 44;
constexpr uint32_t TileTreeCodes = 48;
constexpr uint32_t TileTreeSplitValues = 60;
constexpr uint32_t ObjectCount = 64;
constexpr uint32_t ObjectBoxes = 68;
constexpr uint32_t ObjectRanges = 72;
constexpr uint32_t RemapSection = 76;
constexpr uint32_t ObjectUserIds = 80;
constexpr uint32_t GateCount = 104;
constexpr uint32_t GateUserIds = 108;
constexpr uint32_t BoxTable = 112;
constexpr uint32_t GateIndexTable = 120;
constexpr uint32_t CellCount = 124;
constexpr uint32_t RecordTable16 = 132;
constexpr uint32_t TileRangeTable = 136;
constexpr uint32_t TileIdCount = 144;
constexpr uint32_t PathCodeWidth = 148;
constexpr uint32_t PathCodes = 152;
constexpr uint32_t TileDistances = 156;
constexpr uint32_t TileOffsets = 160;
}  // namespace BlockField

constexpr uint32_t BlockFlagDistanceTables = 1u;
constexpr uint32_t BlockFlagDirectionBits = 2u;

namespace TileField {
constexpr uint32_t BoxMinimum = 0;
constexpr uint32_t BoxMaximum = 12;
constexpr uint32_t CellTreeSize = 24;  // bits 0-4 leaf code width, bits 5-31 node count
constexpr uint32_t CellTreeCodes = 28;
constexpr uint32_t LeafCodes = 32;
constexpr uint32_t StoredSplitCount = 36;
constexpr uint32_t CellTreeSplitValues = 40;
constexpr uint32_t DirectionBits = 44;
constexpr uint32_t PortalExpansion = 48;
constexpr uint32_t CellCount = 52;  // bits 0-15 count, bits 16-31 visible-cell ids present
constexpr uint32_t Cells = 56;
constexpr uint32_t Portals = 60;
constexpr uint32_t BspNodes = 64;
constexpr uint32_t BspPlanes = 72;
constexpr uint32_t RunWidths = 84;
constexpr uint32_t ObjectRuns = 88;
constexpr uint32_t ObjectRunCount = 92;
constexpr uint32_t CellRuns = 96;
constexpr uint32_t CellRunCount = 100;
constexpr uint32_t DistanceRecords = 316;
constexpr uint32_t DistanceSamples = 320;
constexpr uint32_t DistancePalette = 324;
constexpr uint32_t DistanceRowStride = 328;
constexpr uint32_t RecordSize = 332;
}  // namespace TileField

constexpr uint32_t CellRecordSize = 36;
constexpr uint32_t PortalRecordSize = 16;
constexpr uint32_t BspNodeSize = 8;
constexpr uint32_t BspPlaneSize = 16;
constexpr uint32_t ObjectBoxSize = 24;
constexpr uint32_t ObjectRangeSize = 32;
constexpr uint32_t DistanceRecordSize = 64;
constexpr uint32_t BoxTableUnitSize = 12;
// The cell map of the portal traversal has this many entries; a tile never holds more cells.
constexpr uint32_t MaxTileCells = 2047;
// A 16-bit quantised coordinate u stands for the fraction u x QuantisationStep of a tile's
// extent: 0 is the tile's minimum and 65535 its maximum.
constexpr double QuantisationStep = 1.0 / 65535.0;

namespace PortalBits {
constexpr uint32_t TargetTileMask = 0x03FFFFFFu;
constexpr uint32_t RayCastIgnored = 1u << 26;
constexpr uint32_t Gated = 1u << 27;
constexpr uint32_t Outside = 1u << 28;
constexpr uint32_t NegativeSide = 1u << 29;
constexpr uint32_t AxisShift = 30;
}  // namespace PortalBits

// ======== Word access ========

inline uint32_t ReadWord(const uint8_t* base, uint64_t offset)
{
    uint32_t value;
    std::memcpy(&value, base + offset, sizeof(value));
    return value;
}

inline int32_t ReadInt(const uint8_t* base, uint64_t offset)
{
    return static_cast<int32_t>(ReadWord(base, offset));
}

inline float ReadFloat(const uint8_t* base, uint64_t offset)
{
    float value;
    std::memcpy(&value, base + offset, sizeof(value));
    return value;
}

// The table at the offset stored in base's word fieldOffset, or null when that offset is 0.
inline const uint8_t* TableAt(const uint8_t* base, uint32_t fieldOffset)
{
    const uint32_t offset = ReadWord(base, fieldOffset);
    return offset == 0 ? nullptr : base + offset;
}

inline uint32_t SwapWord(uint32_t word) { return __builtin_bswap32(word); }

// ======== Loader ========

// Delivers bytes to the loader. Read returns the number of bytes delivered (at most
// byteCount); a null destination skips them.
class BlockReader {
public:
    virtual ~BlockReader() = default;
    virtual size_t Read(void* destination, size_t byteCount) = 0;
};

class MemoryBlockReader final : public BlockReader {
public:
    MemoryBlockReader(const void* bytes, size_t byteCount)
        : cursor(static_cast<const uint8_t*>(bytes)), remaining(bytes == nullptr ? 0 : byteCount)
    {
    }
    size_t Read(void* destination, size_t byteCount) override;
    size_t Remaining() const { return remaining; }

private:
    const uint8_t* cursor;
    size_t remaining;
};

// Where the loader takes a block's memory from. Allocate gets flags 0 from the loader and may
// answer null; Free gets back exactly the pointer Allocate handed out.
class BlockAllocator {
public:
    virtual ~BlockAllocator() = default;
    virtual void* Allocate(size_t size, uint32_t flags) = 0;
    virtual void Free(void* pointer) = 0;
};

// Reads, normalises and checks a block. Null for a short or foreign header, a size word that
// cannot hold the header, refused memory, a short body, or a version-18 block that fails
// CheckVisibilityBlock; every failure frees what it allocated through the allocator that
// allocated it. Other versions load unchecked: GetBlockStatus tells the caller. Without an
// allocator the memory comes from MemAlloc under LabelVisibilityRuntime.
uint8_t* LoadVisibilityBlock(BlockReader& reader, BlockAllocator* allocator);
// The same over a memory range; a size word larger than byteCount is refused before anything
// is allocated.
uint8_t* LoadVisibilityBlockFromMemory(const void* bytes, size_t byteCount, BlockAllocator* allocator);
// Frees a loaded block through the allocator it was loaded with (or MemFree); null is ignored.
void ReleaseVisibilityBlock(uint8_t* block, BlockAllocator* allocator);

BlockStatus GetBlockStatus(const uint8_t* block);
// The status of a first word, without the null and alignment tests.
BlockStatus ClassifyHeaderWord(uint32_t word);
// Swaps the words of a block in the other byte order; returns the block when it is dead, has
// version 0 or 1, or its size word fits byteCount, else null.
uint8_t* NormaliseLoadedBlock(uint8_t* block, size_t byteCount);
// Byte-swaps byteCount / 4 words in place.
void SwapWords32(void* words, size_t byteCount);
// The size word, or 0 for a dead block.
uint32_t GetBlockSizeOrZero(const uint8_t* block);

// The full load check of a version-18 block of byteCount bytes: true when every table the
// runtime follows lies inside the block and every index it follows names what it must.
bool CheckVisibilityBlock(const uint8_t* block, size_t byteCount);

// ======== Block-wide accessors ========

inline uint32_t BlockVersionOf(const uint8_t* block) { return ReadWord(block, 0) & 0xFFFFu; }
inline int32_t BlockObjectCount(const uint8_t* block) { return ReadInt(block, BlockField::ObjectCount); }
inline int32_t BlockGateCount(const uint8_t* block) { return ReadInt(block, BlockField::GateCount); }
inline int32_t BlockCellCount(const uint8_t* block) { return ReadInt(block, BlockField::CellCount); }
inline uint32_t BlockTileTreeNodeCount(const uint8_t* block) { return ReadWord(block, BlockField::TileTreeSize) >> 5; }
// The engine's id of object index: -1 when the block carries a remap section or no table.
int32_t BlockObjectUserId(const uint8_t* block, int32_t index);
int32_t BlockGateUserId(const uint8_t* block, int32_t index);

}  // namespace Visibility
