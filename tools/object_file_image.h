#pragma once
// Object files laid out byte by byte, for the build's sample writer and for the tests of the
// readers: the header, the metadata (types with their stored field trees, objects, script and
// external references) and the object data, of any file version and in either byte order;
// and the two stored forms of a field tree. The engine itself never writes object files, so
// no engine library includes this header.

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "serialize/field_tree.h"
#include "serialize/object_file.h"

// Appends values in little-endian (this machine's order) or big-endian order.
class ByteImage {
public:
    explicit ByteImage(bool bigEndian = false) : bigEndian(bigEndian) {}

    ByteImage& U8(uint8_t value)
    {
        bytes.push_back(value);
        return *this;
    }
    ByteImage& U16(uint16_t value) { return Wide(value, 2); }
    ByteImage& U32(uint32_t value) { return Wide(value, 4); }
    ByteImage& U64(uint64_t value) { return Wide(value, 8); }
    ByteImage& Text(const char* text)
    {
        for (const char* c = text; *c != 0; ++c)
            bytes.push_back(uint8_t(*c));
        return *this;
    }
    ByteImage& Zeros(size_t count)
    {
        bytes.insert(bytes.end(), count, 0);
        return *this;
    }

    std::vector<uint8_t> bytes;

private:
    ByteImage& Wide(uint64_t value, int width)
    {
        for (int index = 0; index < width; ++index)
            bytes.push_back(uint8_t(value >> (bigEndian ? 8 * (width - 1 - index) : 8 * index)));
        return *this;
    }
    bool bigEndian;
};

class BlobBytes {
public:
    explicit BlobBytes(bool bigEndian) : bigEndian(bigEndian) {}

    void U8(uint8_t value) { bytes.push_back(value); }
    void U16(uint16_t value)
    {
        for (int index = 0; index < 2; ++index)
            bytes.push_back(uint8_t(value >> (bigEndian ? 8 * (1 - index) : 8 * index)));
    }
    void U32(uint32_t value)
    {
        for (int index = 0; index < 4; ++index)
            bytes.push_back(uint8_t(value >> (bigEndian ? 8 * (3 - index) : 8 * index)));
    }
    void Text(const char* text) { bytes.insert(bytes.end(), text, text + std::strlen(text) + 1); }
    void Raw(const void* data, size_t size)
    {
        const uint8_t* start = static_cast<const uint8_t*>(data);
        bytes.insert(bytes.end(), start, start + size);
    }

    bool bigEndian;
    std::vector<uint8_t> bytes;
};

// The flat blob of a tree: N, S, the 24-byte records, the string buffer. Names keep the
// tree's own encoding (common strings as block offsets with bit 31), so the stored tree
// compares equal to the one built now.
inline std::vector<uint8_t> WriteFlatBlob(FieldTree& tree, bool bigEndian)
{
    BlobBytes out(bigEndian);
    out.U32(tree.nodes.Size());
    out.U32(tree.strings.Size());
    for (const FieldTreeNode& node : tree.nodes) {
        out.U16(node.version);
        out.U8(node.depth);
        out.U8(node.isArray);
        out.U32(node.typeName);
        out.U32(node.fieldName);
        out.U32(uint32_t(node.byteSize));
        out.U32(uint32_t(node.index));
        out.U32(node.metaFlags);
    }
    out.Raw(tree.strings.Data(), tree.strings.Size());
    return out.bytes;
}

// The recursive form of the subtree at the iterator, for a file version other than 2 and 3.
inline void WriteRecursiveNode(BlobBytes& out, FieldTreeIterator node)
{
    out.Text(node.TypeName());
    out.Text(node.FieldName());
    out.U32(uint32_t(node.Node().byteSize));
    out.U32(uint32_t(node.Node().index));
    out.U32(node.Node().isArray);
    out.U32(node.Node().version);
    out.U32(node.Node().metaFlags);
    uint32_t childCount = 0;
    for (FieldTreeIterator child = node.FirstChild(); !child.IsEnd(); child = child.NextSibling())
        ++childCount;
    out.U32(childCount);
    for (FieldTreeIterator child = node.FirstChild(); !child.IsEnd(); child = child.NextSibling())
        WriteRecursiveNode(out, child);
}

inline std::vector<uint8_t> WriteRecursiveBlob(FieldTree& tree, bool bigEndian)
{
    BlobBytes out(bigEndian);
    WriteRecursiveNode(out, tree.Root());
    return out.bytes;
}

// ---- Object file layout ---------------------------------------------------------------------

struct ObjectFileType {
    int32_t classId = 0;
    uint8_t stripped = 0;        // versions 16 and later
    int16_t scriptIndex = -1;    // versions 17 and later
    std::vector<uint8_t> tree;   // the stored blob; empty: the layout's DefaultTree
    uint8_t typeHashByte = 0;    // byte 0 of the type hash (versions 13 and later)
};

struct ObjectFileEntry {
    int64_t localId = 1;
    uint32_t start = 0;  // relative to the object data
    uint32_t size = 8;
    uint32_t type = 0;   // type index (versions 16 and later) or raw key
    uint16_t classId = 0;     // below 16
    int16_t scriptIndex = -1; // 11 to 16
    uint8_t stripped = 0;     // 15 and 16
};

struct ExternalSpec {
    std::string path;
    uint32_t guid[4] = {};
    int32_t type = 0;
};

class ObjectFileLayout {
public:
    ObjectFileLayout(uint32_t version, bool bigEndian) : version(version), bigEndian(bigEndian) {}
    virtual ~ObjectFileLayout() = default;

    // A tree in the stored form of this version.
    std::vector<uint8_t> Blob(FieldTree& tree) const
    {
        return version > 11 || version == 10 ? WriteFlatBlob(tree, bigEndian) : WriteRecursiveBlob(tree, bigEndian);
    }
    // The tree of a type that gives none.
    virtual std::vector<uint8_t> DefaultTree() const { return {}; }

    // One object's bytes appended to the data; its entry's start and size follow them.
    void AddObject(int64_t localId, uint32_t typeIndex, const std::vector<uint8_t>& bytes)
    {
        ObjectFileEntry object;
        object.localId = localId;
        object.type = typeIndex;
        object.start = uint32_t(data.size());
        object.size = uint32_t(bytes.size());
        data.insert(data.end(), bytes.begin(), bytes.end());
        // Each object starts aligned to 8 bytes in the data.
        data.resize((data.size() + 7) / 8 * 8, 0);
        objects.push_back(object);
    }

    std::vector<uint8_t> Metadata()
    {
        ByteImage out(bigEndian);
        if (version >= 7)
            out.Text(engineVersion.c_str()).U8(0);
        if (version >= 8)
            out.U32(uint32_t(platform));
        if (version >= 13)
            out.U8(fieldTrees ? 1 : 0);
        out.U32(uint32_t(types.size()));
        for (const ObjectFileType& type : types) {
            out.U32(uint32_t(type.classId));
            if (version >= 16)
                out.U8(type.stripped);
            if (version >= 17)
                out.U16(uint16_t(type.scriptIndex));
            if (version >= 13) {
                if (type.classId == 114 || type.classId < 0)
                    out.Zeros(16);
                out.U8(type.typeHashByte).Zeros(15);
            }
            if (fieldTrees || version < 13) {
                const std::vector<uint8_t> tree = type.tree.empty() ? DefaultTree() : type.tree;
                out.bytes.insert(out.bytes.end(), tree.begin(), tree.end());
            }
        }
        if (version >= 7 && version <= 13)
            out.Zeros(4);
        out.U32(uint32_t(objects.size()));
        objectEntryOffsets.clear();
        for (const ObjectFileEntry& object : objects) {
            objectEntryOffsets.push_back(out.bytes.size());
            if (version >= 14) {
                out.Zeros((4 - out.bytes.size() % 4) % 4);
                out.U64(uint64_t(object.localId));
            } else {
                out.U32(uint32_t(object.localId));
            }
            out.U32(object.start + startBias).U32(object.size).U32(object.type);
            if (version < 16)
                out.U16(object.classId);
            if (version <= 10)
                out.Zeros(2);
            if (version >= 11 && version <= 16)
                out.U16(uint16_t(object.scriptIndex));
            if (version == 15 || version == 16)
                out.U8(object.stripped);
        }
        if (version >= 11) {
            out.U32(uint32_t(scriptReferences.size()));
            for (const ScriptReference& reference : scriptReferences) {
                out.U32(uint32_t(reference.fileIndex));
                if (version >= 14) {
                    out.Zeros((4 - out.bytes.size() % 4) % 4);
                    out.U64(uint64_t(reference.localId));
                } else {
                    out.U32(uint32_t(reference.localId));
                }
            }
        }
        out.U32(uint32_t(externals.size()));
        for (const ExternalSpec& external : externals) {
            if (version >= 6)
                out.U8(0);
            if (version >= 5) {
                for (uint32_t word : external.guid)
                    out.U32(word);
                out.U32(uint32_t(external.type));
            }
            out.Text(external.path.c_str()).U8(0);
        }
        if (version >= 5)
            out.U8(0);
        return out.bytes;
    }

    // The whole file: header, metadata and data (versions 9 and later), or header, data and
    // the trailing metadata block (earlier versions). Positions in the object entries are
    // relative to the data and are converted here.
    std::vector<uint8_t> Build()
    {
        ByteImage header(true);
        if (version >= 9) {
            startBias = 0;
            const std::vector<uint8_t> metadata = Metadata();
            const uint32_t dataOffset = uint32_t((ObjectFile::HeaderSize + metadata.size() + 15) / 16 * 16);
            const uint32_t fileSize = dataOffset + uint32_t(data.size());
            header.U32(uint32_t(metadata.size())).U32(fileSize + fileSizeBias).U32(version).U32(dataOffset);
            header.U8(bigEndian ? 1 : 0).Zeros(3);
            std::vector<uint8_t> file = header.bytes;
            file.insert(file.end(), metadata.begin(), metadata.end());
            file.resize(dataOffset, 0);
            file.insert(file.end(), data.begin(), data.end());
            return file;
        }
        startBias = ObjectFile::HeaderSize;  // positions count from the range start
        const std::vector<uint8_t> metadata = Metadata();
        const uint32_t metadataSize = uint32_t(metadata.size()) + 1;
        const uint32_t fileSize = ObjectFile::HeaderSize + uint32_t(data.size()) + metadataSize;
        header.U32(metadataSize).U32(fileSize + fileSizeBias).U32(version).U32(0).Zeros(4);
        std::vector<uint8_t> file = header.bytes;
        file.insert(file.end(), data.begin(), data.end());
        file.push_back(bigEndian ? 1 : 0);
        file.insert(file.end(), metadata.begin(), metadata.end());
        return file;
    }

    uint32_t version;
    bool bigEndian;
    bool fieldTrees = true;
    int32_t platform = 19;
    std::string engineVersion = ObjectFile::EngineVersionText;
    std::vector<ObjectFileType> types;
    std::vector<ObjectFileEntry> objects;
    std::vector<ScriptReference> scriptReferences;
    std::vector<ExternalSpec> externals;
    std::vector<uint8_t> data;
    uint32_t fileSizeBias = 0;
    // Filled by Metadata: the cursor before each object entry, from the metadata start.
    std::vector<size_t> objectEntryOffsets;

private:
    uint32_t startBias = 0;
};
