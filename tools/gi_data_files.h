#pragma once
// The bytes of realtime lighting data files as the engine reads them (typed records, blobs,
// grids, images and probe records, little-endian) and the writing of a system's or probe set's
// files into a lighting data folder under their data hash's names. Build tooling and tests only.

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "core/hash/hash128.h"
#include "core/text/path_utilities.h"
#include "files/file_system.h"
#include "platform/realtime_gi/realtime_gi_library.h"
#include "render/lighting/realtime/lighting_data_map.h"

namespace GIDataFiles {

using Bytes = std::vector<uint8_t>;

inline void PutU32(Bytes& bytes, uint32_t value)
{
    for (int32_t i = 0; i < 4; ++i)
        bytes.push_back(uint8_t(value >> (8 * i)));
}
inline void PutU16(Bytes& bytes, uint16_t value)
{
    bytes.push_back(uint8_t(value));
    bytes.push_back(uint8_t(value >> 8));
}
inline void PutF32(Bytes& bytes, float value)
{
    uint32_t bits = 0;
    std::memcpy(&bits, &value, 4);
    PutU32(bytes, bits);
}

struct SubArray {
    uint16_t tag = 0;
    uint16_t variant = 0;
    Bytes data;
};

inline size_t HeaderSize(GIRecordType type)
{
    switch (type) {
    case GIRecordType::SystemLayout: return 16;
    case GIRecordType::SystemRecord: return 16;
    case GIRecordType::SystemDescriptor: return 48;
    case GIRecordType::ProbeSetRecord: return 128;
    }
    return 0;
}

inline size_t SubArrayCount(GIRecordType type)
{
    switch (type) {
    case GIRecordType::SystemLayout: return 2;
    case GIRecordType::SystemRecord: return 4;
    case GIRecordType::SystemDescriptor: return 3;
    case GIRecordType::ProbeSetRecord: return 5;
    }
    return 0;
}

// A typed record file; the header is padded with zeros to the type's size.
inline Bytes TypedRecord(GIRecordType type, Bytes header, const std::vector<SubArray>& subArrays,
                         uint32_t magic = GIRecordMagic)
{
    Bytes bytes;
    PutU32(bytes, magic);
    PutU32(bytes, uint32_t(type));
    header.resize(HeaderSize(type), 0);
    bytes.insert(bytes.end(), header.begin(), header.end());
    for (const SubArray& sub : subArrays) {
        PutU16(bytes, sub.tag);
        PutU16(bytes, sub.variant);
        PutU32(bytes, uint32_t(sub.data.size()));
        bytes.insert(bytes.end(), sub.data.begin(), sub.data.end());
    }
    return bytes;
}

// Every sub-array of the type, sub-array i holding i + 1 bytes of value 0x10 + i.
inline Bytes FullRecord(GIRecordType type, Bytes header = {})
{
    std::vector<SubArray> subs;
    for (size_t i = 0; i < SubArrayCount(type); ++i)
        subs.push_back(SubArray{uint16_t(i), 0, Bytes(i + 1, uint8_t(0x10 + i))});
    return TypedRecord(type, std::move(header), subs);
}

inline Bytes DescriptorHeader(const Hash128& systemId, int32_t width, int32_t height)
{
    Bytes header(systemId.bytes, systemId.bytes + 16);
    PutU32(header, uint32_t(width));
    PutU32(header, uint32_t(height));
    return header;
}

inline Bytes ProbeSetHeader(const Hash128& probeSetId, int32_t probes)
{
    Bytes header(probeSetId.bytes, probeSetId.bytes + 16);
    PutU32(header, uint32_t(probes));
    return header;
}

inline Bytes Blob(const Bytes& data)
{
    Bytes bytes;
    PutU32(bytes, uint32_t(data.size()));
    bytes.insert(bytes.end(), data.begin(), data.end());
    return bytes;
}

inline Bytes Grid(int32_t width, int32_t height, const std::vector<float>& values)
{
    Bytes bytes;
    PutU32(bytes, uint32_t(width));
    PutU32(bytes, uint32_t(height));
    for (float value : values)
        PutF32(bytes, value);
    return bytes;
}

inline Bytes Image(int32_t width, int32_t height, uint8_t fill)
{
    Bytes bytes;
    PutU32(bytes, GIImageMagic);
    PutU32(bytes, uint32_t(width));
    PutU32(bytes, uint32_t(height));
    bytes.insert(bytes.end(), size_t(width * height * 4), fill);
    return bytes;
}

// count as stored, then records of four words.
inline Bytes ProbeRecords(uint32_t storedCount, uint32_t presentRecords)
{
    Bytes bytes;
    PutU32(bytes, storedCount);
    for (uint32_t i = 0; i < presentRecords * 4; ++i)
        PutU32(bytes, i);
    return bytes;
}

inline void WriteFile(const std::string& path, const Bytes& bytes)
{
    FileSystem::CreateDirectoryRecursive(PathGetDirectory(path).c_str());
    FILE* file = std::fopen(path.c_str(), "wb");
    if (file == nullptr)
        return;
    if (!bytes.empty())
        std::fwrite(bytes.data(), 1, bytes.size(), file);
    std::fclose(file);
}

inline std::string PathOf(const std::string& folder, const Hash128& hash, GIDataFileType type)
{
    return folder + "/" + std::string(GIDataFileRelativeName(hash, type).c_str());
}

// The six files of a system of output width x height whose system id is the data hash.
inline void WriteSystemFiles(const std::string& folder, const Hash128& hash, int32_t width, int32_t height)
{
    WriteFile(PathOf(folder, hash, GIDataFileType::SystemRecord), FullRecord(GIRecordType::SystemRecord));
    WriteFile(PathOf(folder, hash, GIDataFileType::SystemBlob), Blob({1, 2, 3}));
    WriteFile(PathOf(folder, hash, GIDataFileType::Descriptor),
              FullRecord(GIRecordType::SystemDescriptor, DescriptorHeader(hash, width, height)));
    WriteFile(PathOf(folder, hash, GIDataFileType::Image), Image(width, height, 0x80));
    WriteFile(PathOf(folder, hash, GIDataFileType::Grid), Grid(2, 1, {0.5f, 1.5f}));
    WriteFile(PathOf(folder, hash, GIDataFileType::Layout), FullRecord(GIRecordType::SystemLayout));
}

// A layout record listing objects of a system: hash, rectangle in its input texels, no
// emission of its own.
struct LayoutObject {
    Hash128 hash;
    int32_t x, y, width, height;
};
inline Bytes LayoutListing(const std::vector<LayoutObject>& objects)
{
    Bytes listing;
    for (const LayoutObject& object : objects) {
        listing.insert(listing.end(), object.hash.bytes, object.hash.bytes + 16);
        for (int32_t value : {object.x, object.y, object.width, object.height, 0, 0, 0, 0})
            PutU32(listing, uint32_t(value));
    }
    return TypedRecord(GIRecordType::SystemLayout, {}, {SubArray{0, 0, listing}, SubArray{1, 0, Bytes(16, 0)}});
}

inline void WriteProbeSetFiles(const std::string& folder, const Hash128& hash, uint32_t probes)
{
    WriteFile(PathOf(folder, hash, GIDataFileType::ProbeSet),
              FullRecord(GIRecordType::ProbeSetRecord, ProbeSetHeader(hash, int32_t(probes))));
    WriteFile(PathOf(folder, hash, GIDataFileType::ProbeRecords), ProbeRecords(probes, probes));
}

}  // namespace GIDataFiles
