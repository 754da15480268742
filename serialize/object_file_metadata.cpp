// The metadata parse of object files, in the order the blocks are stored.
#include "serialize/object_file_metadata.h"

#include <algorithm>
#include <cstring>

#include "core/log/report.h"
#include "core/memory/labelled_new.h"
#include "core/text/format_string.h"
#include "objects/type_registry.h"
#include "serialize/field_meta_flags.h"
#include "serialize/field_tree.h"
#include "serialize/transfer_flags.h"

namespace {

constexpr MemoryLabel LabelFieldTrees = 75;
// The class whose objects carry a script reference: it decides whether a type entry stores a
// script hash, and whether an object of an old version has its reference dug out of its data.
constexpr int32_t ScriptBehaviourClassId = 114;
constexpr int32_t KnownTargetPlatforms[] = {2, 3, 4, 5, 6, 7, 17, 19, 21, 24, 25, 27};
constexpr uint32_t HashSize = 16;

}  // namespace

bool IsKnownTargetPlatform(int32_t platform)
{
    return std::find(std::begin(KnownTargetPlatforms), std::end(KnownTargetPlatforms), platform) !=
           std::end(KnownTargetPlatforms);
}

// ===== Cursor =====

void ObjectFileMetadataParser::ReadBytes(void* out, uint32_t n)
{
    // Failure is sticky: the cursor stays put and this and later reads give zero bytes. Callers
    // can therefore read several fields in a row and test failed once, before they act on the
    // values.
    if (failed || Remaining() < n) {
        failed = true;
        std::memset(out, 0, n);
        return;
    }
    std::memcpy(out, cursor, n);
    cursor += n;
}

uint8_t ObjectFileMetadataParser::Read8()
{
    uint8_t value = 0;
    ReadBytes(&value, 1);
    return value;
}

uint16_t ObjectFileMetadataParser::Read16()
{
    uint16_t value = 0;
    ReadBytes(&value, 2);
    return swap ? __builtin_bswap16(value) : value;
}

uint32_t ObjectFileMetadataParser::Read32()
{
    uint32_t value = 0;
    ReadBytes(&value, 4);
    return swap ? __builtin_bswap32(value) : value;
}

uint64_t ObjectFileMetadataParser::Read64()
{
    uint64_t value = 0;
    ReadBytes(&value, 8);
    return swap ? __builtin_bswap64(value) : value;
}

CoreString ObjectFileMetadataParser::ReadString()
{
    if (failed)
        return CoreString();
    // A missing terminator does not set failed. The text then runs to the end of the metadata and
    // the cursor stops there, so a following fixed-size read is what fails.
    const void* terminator = std::memchr(cursor, 0, Remaining());
    const uint8_t* stop = terminator != nullptr ? static_cast<const uint8_t*>(terminator) : end;
    CoreString text(reinterpret_cast<const char*>(cursor), size_t(stop - cursor));
    cursor = terminator != nullptr ? stop + 1 : end;
    return text;
}

void ObjectFileMetadataParser::Align()
{
    // Offsets count from the start of the metadata, not of the file. At offset 5 the padding is (4
    // - 1) % 4 = 3; at offset 8 the outer remainder turns 4 into 0.
    const uint32_t offset = uint32_t(cursor - begin);
    const uint32_t padding = (4 - offset % 4) % 4;
    if (Remaining() < padding)
        failed = true;
    else
        cursor += padding;
}

bool ObjectFileMetadataParser::CountFits(int32_t count, uint32_t minimumBytes) const
{
    // The negative test comes before the cast, and the product is formed in 64 bits: a count of
    // 0x40000000 times 16 bytes would wrap to 0 in 32 bits and pass. This bounds the allocations
    // and loops of the callers.
    return !failed && count >= 0 && uint64_t(count) * minimumBytes <= Remaining();
}

bool ObjectFileMetadataParser::Fail(const char* message)
{
    ReportAt(FormatString("%s in '%s'", message, file.FileName().c_str()).c_str(), ReportMode::Error);
    return false;
}

// Needs rawKeys sorted by key. The search lands just past the last entry with the key, so among
// duplicates the highest type index wins: keys (1, index 1) and (1, index 4) give 4. On a miss
// index is left untouched.
bool ObjectFileMetadataParser::FindKey(int32_t key, uint32_t& index) const
{
    const KeyedEntry* first = rawKeys.Data();
    const KeyedEntry* last = first + rawKeys.Size();
    const KeyedEntry* after =
        std::upper_bound(first, last, key, [](int32_t value, const KeyedEntry& entry) { return value < entry.key; });
    if (after == first || after[-1].key != key)
        return false;
    index = after[-1].index;
    return true;
}

// ===== The blocks =====

bool ObjectFileMetadataParser::Parse()
{
    const uint32_t version = file.version;
    if (version >= 7)
        engineVersion = ReadString();
    if (version >= 8) {
        file.targetPlatform = int32_t(Read32());
        // Tested before the platform, because a failed read yields 0 and would otherwise be
        // reported as an unknown platform instead of ending the parse quietly.
        if (failed)
            return false;
        if (!IsKnownTargetPlatform(file.targetPlatform)) {
            ReportAt(FormatString("The object file '%s' names the unknown target platform %d",
                                  file.FileName().c_str(), file.targetPlatform)
                         .c_str(),
                     ReportMode::Error);
            return false;
        }
    }
    // Versions before 13 store no such byte and count as having trees, which also lets them pass
    // CheckEngineVersion.
    file.hasFieldTrees = version >= 13 ? (Read8() != 0 ? 1 : 0) : 1;
    if (!ReadTypes())
        return false;
    // These four bytes go unused but must be passed over, or the object count would be read from
    // the wrong place. A failure here surfaces in the CountFits call of ReadObjects.
    if (version >= 7 && version <= 13) {
        uint8_t skipped[4];
        ReadBytes(skipped, sizeof(skipped));
    }
    // The order matters: objects refer to the types just read, and the engine version check lets a
    // file without objects through, so it has to wait for the object table.
    if (!ReadObjects() || !CheckEngineVersion())
        return false;
    if (version >= 11 && !ReadScriptReferences())
        return false;
    if (!ReadExternals())
        return false;
    if (version >= 5)
        ReadString();
    return !failed;
}

bool ObjectFileMetadataParser::ReadTypes()
{
    const uint32_t version = file.version;
    const int32_t count = int32_t(Read32());
    // The smallest possible entry, without the script hash and tree that some entries add: 4 + 1 +
    // 2 + 16 = 23 bytes in version 17, 20 in version 13 and 4 in version 8.
    const uint32_t minimum = 4 + (version >= 16 ? 1 : 0) + (version >= 17 ? 2 : 0) + (version >= 13 ? HashSize : 0);
    if (!CountFits(count, minimum) || !file.types.Resize(uint32_t(count)))
        return false;
    for (TypeEntry& type : file.types)
        type = TypeEntry{};
    for (uint32_t index = 0; index < uint32_t(count); ++index) {
        TypeEntry& type = file.types[index];
        const int32_t raw = int32_t(Read32());
        type.classId = raw;
        // Before version 16 objects name their type by this raw value, not by index. Script types
        // share class id -1 but keep distinct keys: raw -3 is stored under key -3 and found again
        // by an object whose type key is 0xFFFFFFFD.
        if (version < 16) {
            if (raw < 0)
                type.classId = -1;  // a script type
            rawKeys.PushBack({raw, index});
        }
        type.record = type.classId >= 0 ? TypeRegistry::FindByPersistentID(type.classId) : nullptr;
        if (version >= 16)
            type.stripped = Read8();
        if (version >= 17)
            type.scriptIndex = int16_t(Read16());
        if (version >= 13) {
            // Script types alone store this extra hash, ahead of the type hash. Reading it for
            // another type would shift everything after it by 16 bytes.
            if (type.classId == ScriptBehaviourClassId || type.classId == -1)
                ReadBytes(type.scriptHash.bytes, HashSize);
            ReadBytes(type.typeHash.bytes, HashSize);
        }
        if (failed)
            return false;
        if (file.hasFieldTrees != 0) {
            type.tree = NewLabelled<FieldTree>(LabelFieldTrees, LabelFieldTrees);
            if (!FieldTree::ReadBlob(*type.tree, cursor, end, int32_t(version), swap))
                return false;  // the file's destructor frees the tree
        }
    }
    // FindKey needs this order. Stability keeps equal keys in ascending index order, which makes
    // the last of them the highest index.
    std::stable_sort(rawKeys.begin(), rawKeys.end(),
                     [](const KeyedEntry& a, const KeyedEntry& b) { return a.key < b.key; });
    return true;
}

bool ObjectFileMetadataParser::ReadObjects()
{
    const uint32_t version = file.version;
    const int32_t count = int32_t(Read32());
    // The smallest entry by version, alignment padding left out: 8 + 12 = 20 bytes in version 17,
    // 8 + 12 + 2 + 2 + 1 = 25 in version 15, and 4 + 12 + 2 + 2 = 20 in version 10.
    const uint32_t minimum = (version >= 14 ? 8 : 4) + 12 + (version < 16 ? 2 : 0) + (version <= 10 ? 2 : 0) +
                             (version >= 11 && version <= 16 ? 2 : 0) + (version == 15 || version == 16 ? 1 : 0);
    if (!CountFits(count, minimum) || !file.objects.Reserve(uint32_t(count)))
        return false;
    for (int32_t object = 0; object < count; ++object) {
        int64_t localId = 0;
        if (version >= 14) {
            Align();
            localId = int64_t(Read64());
        } else {
            // The 32-bit id is sign-extended, so a stored 0xFFFFFFFF becomes local id -1.
            localId = int32_t(Read32());
        }
        const uint32_t storedStart = Read32();
        const uint32_t size = Read32();
        const uint32_t typeKey = Read32();
        int32_t classId = -1;
        if (version < 16)
            classId = Read16();
        if (version <= 10) {
            uint8_t skipped[2];
            ReadBytes(skipped, sizeof(skipped));
        }
        int32_t scriptIndex = -1;
        if (version >= 11 && version <= 16)
            scriptIndex = int16_t(Read16());
        const uint8_t stripped = version == 15 || version == 16 ? Read8() : 0;
        if (failed)
            return false;

        // Added check: an entry must name a type of the table (an empty table has no entry 0).
        uint32_t typeIndex = 0;
        if (version >= 16) {
            if (typeKey >= file.types.Size())
                return Fail("An object names a type outside the type table");
            typeIndex = typeKey;
        } else {
            if (file.types.Empty())
                return Fail("An object names a type, but the file stores none");
            // Old files may rely on an unknown key meaning entry 0.
            if (!FindKey(int32_t(typeKey), typeIndex))
                typeIndex = 0;
            TypeEntry& type = file.types[typeIndex];
            // A script type has no class id until an object names it: the first one supplies its
            // own, say 114, and with it the class record. Later objects of class 114 then match
            // the entry.
            if (type.classId == -1) {
                type.classId = classId;
                type.record = TypeRegistry::FindByPersistentID(classId);
                type.compare = 0;
            } else if (type.classId != classId) {
                // The call may add an entry and so grow the table. The entry is therefore indexed
                // afresh afterwards rather than through the type reference taken earlier.
                typeIndex = file.FindOrAddType(classId, stripped, scriptIndex, int32_t(typeIndex));
                file.types[typeIndex].compare = 0;
            }
        }

        // Positions count from the data offset; the object must end inside the data.
        const uint64_t relativeStart = layout.dataOffset + storedStart;
        // The end may equal the limit. With a data offset of 4096, a stored start of 16 and a size
        // of 100, the object covers 4112 to 4212, and the limit must be at least 4212.
        if (relativeStart + size > layout.dataLimit)
            return false;

        // Before version 17 the stripped flag and script index come with each object but are kept
        // per type entry. The first object sets them. If objects with scripts 0 and 1 both name
        // type 3, the second is moved to another entry that has script 1.
        if (version < 17) {
            if (version < 11 && file.types[typeIndex].classId == ScriptBehaviourClassId &&
                !ReadOldScriptReference(typeIndex, relativeStart, size, scriptIndex))
                return false;
            TypeEntry& type = file.types[typeIndex];
            if (type.hasObjects == 0) {
                type.hasObjects = 1;
                type.stripped = stripped;
                type.scriptIndex = scriptIndex;
            } else if (type.stripped != stripped) {
                return Fail("Objects of one type differ in being stripped");
            } else if (type.scriptIndex != scriptIndex) {
                typeIndex = file.FindOrAddType(type.classId, stripped, scriptIndex, int32_t(typeIndex));
                // Marks the entry as settled, so that a later object naming it is compared with
                // its script index instead of overwriting it.
                file.types[typeIndex].hasObjects = 1;
            }
        }
        file.objects.PushBack({localId, uint32_t(file.rangeStart + relativeStart), size, typeIndex});
    }
    return true;
}

// Versions before 11 store no script reference table, so the list is built here from the objects
// themselves. The stored tree gives the reference's offset, the provider supplies its 8 bytes, and
// equal references share one index.
bool ObjectFileMetadataParser::ReadOldScriptReference(uint32_t typeIndex, uint64_t objectStart, uint32_t objectSize,
                                                      int32_t& scriptIndex)
{
    FieldTree* tree = file.types[typeIndex].tree;
    if (tree == nullptr)
        return Fail("An old script object has no stored field tree");
    // The member's offset: the fixed sizes of the members before it, aligned after members
    // that align.
    uint64_t offset = 0;
    bool found = false;
    for (FieldTreeIterator member = tree->Root().FirstChild(); !member.IsEnd(); member = member.NextSibling()) {
        const char* name = member.FieldName();
        if (name != nullptr && std::strcmp(name, ObjectFile::ScriptReferenceFieldName) == 0) {
            found = true;
            break;
        }
        const FieldTreeNode& node = member.Node();
        // The offset is a sum of sizes taken from the tree alone, so a member whose size depends
        // on the object's data makes it unknowable.
        if (node.byteSize < 0 || (node.metaFlags & MetaBits(FieldMetaFlags::AlignsInside)) != 0)
            return Fail("An old script object has a member of variable size before its script reference");
        offset += uint32_t(node.byteSize);
        // Rounds up to a multiple of 4 from the object's start: a 1-byte member at offset 12 ends
        // at 13, and the next one begins at 16.
        if ((node.metaFlags & MetaBits(FieldMetaFlags::AlignAfter)) != 0)
            offset = (offset + 3) & ~uint64_t(3);
    }
    constexpr uint32_t ReferenceSize = 8;
    // Added check: the reference must lie inside the object's range.
    if (!found || offset + ReferenceSize > objectSize)
        return Fail("An old script object has no readable script reference");
    uint8_t bytes[ReferenceSize];
    // objectStart already includes the data offset, so adding the range start gives the position
    // in the provider. The bytes belong to the object data and leave the metadata cursor where it
    // is.
    CopyFromReadProvider(*file.provider, bytes, uint32_t(file.rangeStart + objectStart + offset), ReferenceSize);
    uint32_t words[2];
    std::memcpy(words, bytes, sizeof(words));
    if (swap) {
        words[0] = __builtin_bswap32(words[0]);
        words[1] = __builtin_bswap32(words[1]);
    }
    const ScriptReference reference{int32_t(words[0]), int64_t(int32_t(words[1]))};
    DynamicArray<ScriptReference>& references = file.scriptReferences;
    for (uint32_t index = 0; index < references.Size(); ++index) {
        if (references[index].fileIndex == reference.fileIndex && references[index].localId == reference.localId) {
            scriptIndex = int32_t(index);
            return true;
        }
    }
    references.PushBack(reference);
    scriptIndex = int32_t(references.Size() - 1);
    return true;
}

bool ObjectFileMetadataParser::CheckEngineVersion()
{
    // Without stored trees an object cannot be read by field name, so its layout has to match the
    // current classes. Files with trees, without objects or with the flag set need no such match.
    if (file.hasFieldTrees != 0 || file.objects.Empty() ||
        HasTransferFlag(file.flags, TransferFlags::UncheckedFileGroup))
        return true;
    // With a line break, just the text after the first one counts: "2.0\nrev-1" matches and
    // "1.0.0a1\nrev-2" does not. Without one, the whole text must equal the engine version.
    const size_t lineBreak = engineVersion.find('\n');
    const bool matches = lineBreak == CoreString::npos ? engineVersion == ObjectFile::EngineVersionText
                                                       : engineVersion.compare(lineBreak + 1, CoreString::npos,
                                                                               ObjectFile::EngineRevisionText) == 0;
    if (matches)
        return true;
    ReportAt(FormatString("The object file '%s' has no field trees and was written by another engine version ('%s')",
                          file.FileName().c_str(), engineVersion.c_str())
                 .c_str(),
             ReportMode::Error);
    return false;
}

bool ObjectFileMetadataParser::ReadScriptReferences()
{
    const uint32_t version = file.version;
    const int32_t count = int32_t(Read32());
    if (!CountFits(count, version >= 14 ? 12 : 8) || !file.scriptReferences.Reserve(uint32_t(count)))
        return false;
    // The loop does not stop on a failed read. The count is already bounded, the remaining entries
    // are filled with zeros, and the final test rejects the file.
    for (int32_t index = 0; index < count; ++index) {
        ScriptReference reference;
        reference.fileIndex = int32_t(Read32());
        if (version >= 14) {
            Align();
            reference.localId = int64_t(Read64());
        } else {
            reference.localId = int32_t(Read32());
        }
        file.scriptReferences.PushBack(reference);
    }
    return !failed;
}

bool ObjectFileMetadataParser::ReadExternals()
{
    const uint32_t version = file.version;
    const int32_t count = int32_t(Read32());
    // An empty path still takes its terminator: 1 + 1 + 20 = 22 bytes from version 6, 21 in
    // version 5 and 1 before that. The 20 are four guid words and the type.
    const uint32_t minimum = 1 + (version >= 6 ? 1 : 0) + (version >= 5 ? 20 : 0);
    if (!CountFits(count, minimum))
        return false;
    for (int32_t index = 0; index < count && !failed; ++index) {
        ExternalReference reference;
        if (version >= 6)
            ReadString();
        if (version >= 5) {
            // Read word by word, so that each of the words is put into native byte order on its
            // own.
            for (uint32_t& word : reference.guid)
                word = Read32();
            reference.type = int32_t(Read32());
        }
        reference.path = ReadString();
        // A reference cut short by the end of the metadata is not added; the loop condition then
        // ends the reading.
        if (!failed)
            file.AddExternal(reference);
    }
    return !failed;
}
