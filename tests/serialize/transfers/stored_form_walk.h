#pragma once
// Walks a stored stream the way its field tree lays it out, independently of any class's
// transfer routines: scalars of their byte size, arrays as their stored count and that many
// elements of the one described element, strings as a count and characters, and the stream
// aligned to 4 after every node marked 0x4000 (positions counted from the start of the
// stream, as the writers count them). On that walk rest the checks of the stored-form tests:
//
//   Swapped        the image a machine of the other byte order stores: every 2-, 4- and
//                  8-byte value reversed, except a packed 8-bit colour, whose four channel
//                  bytes are not one number and keep their order
//   Perturbed      every scalar of a fixture moved off its default (counts, characters and
//                  the members of object references untouched), so that a capture holds a
//                  non-default value in every field
//   FieldDump      one line per field (path, type, value) for review and for the captures of
//                  by-name reads
//   ExpectSameFields  two streams of one tree compared field by field, naming each field
//
// StoredFormWriter lays out stored forms that the current code no longer writes (older
// layouts), building the field tree with the real builder and the bytes beside it.
//
// A walk fails (answers false, with a gtest failure) on a stream that does not fit its tree:
// a leaf without a byte size, a count running past the end, or bytes left over.

#include <gtest/gtest.h>

#include <bit>
#include <cinttypes>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "core/containers/common_string_block.h"
#include "serialize/field_tree.h"
#include "serialize/field_tree_builder.h"

namespace StoredFormWalk {

// The type name of the packed 8-bit colour (ColorRGBA32::TypeName).
inline constexpr const char* PackedColourType = "ColorRGBA32";
inline constexpr uint32_t AlignAfterMeta = 0x4000;

struct Leaf {
    FieldTreeIterator node;
    std::string path;        // "components[1].component.file_index"
    uint32_t offset = 0;     // in the stream
    uint32_t size = 0;       // 1, 2, 4 or 8
    bool isCount = false;    // the size member of an array
    bool inString = false;   // a character of a string
    bool inReference = false;  // the file index or the local id of an object reference
    bool keepsByteOrder = false;  // inside a packed colour
};

struct Visitor {
    virtual ~Visitor() = default;
    virtual void OnLeaf(const Leaf& leaf) = 0;
    // A whole string node, after its count and characters were visited as leaves.
    virtual void OnString(const std::string&, const std::string&) {}
};

inline bool NameIs(const char* name, const char* expected) { return name != nullptr && std::strcmp(name, expected) == 0; }

class Walker {
public:
    Walker(FieldTree& tree, const std::vector<uint8_t>& bytes, Visitor& visitor)
        : tree(tree), bytes(bytes), visitor(visitor)
    {
    }

    // Walks the root's children over the whole stream; true when they use every byte.
    bool Run()
    {
        if (tree.Root().IsEnd()) {
            ADD_FAILURE() << "empty field tree";
            return false;
        }
        position = 0;
        Scope scope;
        scope.keepsByteOrder = NameIs(tree.Root().TypeName(), PackedColourType);
        for (FieldTreeIterator child = tree.Root().FirstChild(); !child.IsEnd(); child = child.NextSibling())
            if (!Node(child, child.FieldName(), "", scope))
                return false;
        if (position != bytes.size()) {
            ADD_FAILURE() << "the field tree covers " << position << " of the " << bytes.size() << " stream bytes";
            return false;
        }
        return true;
    }

private:
    struct Scope {
        bool inString = false;
        bool inReference = false;
        bool keepsByteOrder = false;
    };

    // The node at path (its parent's path is parentPath); its children extend the path by
    // their names, the elements of an array node the parent's path by their index.
    bool Node(FieldTreeIterator node, const std::string& path, const std::string& parentPath, Scope scope)
    {
        const char* type = node.TypeName();
        const char* name = node.FieldName();
        scope.keepsByteOrder = scope.keepsByteOrder || NameIs(type, PackedColourType);
        const bool isString = NameIs(type, CommonString::String) && !node.Node().isArray;
        const uint32_t start = position;

        if (node.Node().isArray) {
            const FieldTreeIterator sizeNode = node.FirstChild();
            const FieldTreeIterator element = sizeNode.IsEnd() ? sizeNode : sizeNode.NextSibling();
            if (element.IsEnd()) {
                ADD_FAILURE() << path << ": an array node without its size and data members";
                return false;
            }
            if (position + 4 > bytes.size()) {
                ADD_FAILURE() << path << ": the count runs past the stream end at " << position;
                return false;
            }
            uint32_t count = 0;
            std::memcpy(&count, bytes.data() + position, 4);
            visitor.OnLeaf(Leaf{sizeNode, parentPath + ".count", position, 4, true, scope.inString, false,
                                scope.keepsByteOrder});
            position += 4;
            if (count > bytes.size() - position) {
                ADD_FAILURE() << path << ": the stored count " << count << " cannot fit";
                return false;
            }
            for (uint32_t index = 0; index < count; ++index)
                if (!Node(element, parentPath + "[" + std::to_string(index) + "]", parentPath, scope))
                    return false;
        } else if (!node.FirstChild().IsEnd()) {
            Scope inner = scope;
            inner.inString = scope.inString || isString;
            for (FieldTreeIterator child = node.FirstChild(); !child.IsEnd(); child = child.NextSibling())
                if (!Node(child, path + "." + child.FieldName(), path, inner))
                    return false;
        } else {
            const int32_t size = node.Node().byteSize;
            if (size != 1 && size != 2 && size != 4 && size != 8) {
                ADD_FAILURE() << path << ": a leaf of byte size " << size;
                return false;
            }
            if (position + uint32_t(size) > bytes.size()) {
                ADD_FAILURE() << path << ": runs past the stream end at " << position;
                return false;
            }
            const bool isReferenceMember =
                NameIs(name, CommonString::FileIndex) || NameIs(name, CommonString::LocalId);
            visitor.OnLeaf(Leaf{node, path, position, uint32_t(size), false, scope.inString,
                                scope.inReference || isReferenceMember, scope.keepsByteOrder});
            position += uint32_t(size);
        }
        if (isString && start + 4 <= position) {
            uint32_t count = 0;
            std::memcpy(&count, bytes.data() + start, 4);
            visitor.OnString(path, std::string(bytes.begin() + start + 4, bytes.begin() + start + 4 + count));
        }
        if ((node.Node().metaFlags & AlignAfterMeta) != 0)
            position = (position + 3u) & ~3u;
        return true;
    }

    FieldTree& tree;
    const std::vector<uint8_t>& bytes;
    Visitor& visitor;
    uint32_t position = 0;
};

template <class Callback>
bool ForEachLeaf(FieldTree& tree, const std::vector<uint8_t>& bytes, Callback callback)
{
    struct LeafVisitor : Visitor {
        explicit LeafVisitor(Callback& callback) : callback(callback) {}
        void OnLeaf(const Leaf& leaf) override { callback(leaf); }
        Callback& callback;
    } visitor(callback);
    return Walker(tree, bytes, visitor).Run();
}

// ---- The other byte order ------------------------------------------------------------------

// The stream as a machine of the other byte order writes it; multiByteValues counts the
// values that differ between the two orders.
inline std::vector<uint8_t> Swapped(FieldTree& tree, const std::vector<uint8_t>& bytes, uint32_t* multiByteValues = nullptr)
{
    std::vector<uint8_t> swapped = bytes;
    uint32_t reversed = 0;
    ForEachLeaf(tree, bytes, [&](const Leaf& leaf) {
        if (leaf.size == 1 || leaf.keepsByteOrder)
            return;
        for (uint32_t index = 0; index < leaf.size; ++index)
            swapped[leaf.offset + index] = bytes[leaf.offset + leaf.size - 1 - index];
        bool palindrome = true;
        for (uint32_t index = 0; index < leaf.size; ++index)
            palindrome = palindrome && bytes[leaf.offset + index] == bytes[leaf.offset + leaf.size - 1 - index];
        reversed += palindrome ? 0 : 1;
    });
    if (multiByteValues != nullptr)
        *multiByteValues = reversed;
    return swapped;
}

// ---- Fixture values off their defaults -------------------------------------------------------

// Every scalar whose path (indices left out, "levels[2].lodBias" -> "levels.lodBias") is not
// listed in keep: a byte has bit 0 flipped, an integer grows by 1 plus its running number, a
// float by 1.25 plus half its running number.
inline std::string SchemaPath(const std::string& path)
{
    std::string schema;
    bool inIndex = false;
    for (const char c : path) {
        if (c == '[')
            inIndex = true;
        else if (c == ']')
            inIndex = false;
        else if (!inIndex)
            schema += c;
    }
    return schema;
}

inline std::vector<uint8_t> Perturbed(FieldTree& tree, const std::vector<uint8_t>& bytes,
                                      const std::vector<std::string>& keep)
{
    std::vector<uint8_t> out = bytes;
    uint32_t running = 0;
    ForEachLeaf(tree, bytes, [&](const Leaf& leaf) {
        if (leaf.isCount || leaf.inString || leaf.inReference)
            return;
        const std::string schema = SchemaPath(leaf.path);
        for (const std::string& kept : keep)
            if (schema == kept || schema.rfind(kept + ".", 0) == 0)
                return;
        ++running;
        uint8_t* at = out.data() + leaf.offset;
        const char* type = leaf.node.TypeName();
        if (leaf.size == 1) {
            at[0] ^= 1u;
        } else if (leaf.size == 4 && NameIs(type, CommonString::Float)) {
            float value;
            std::memcpy(&value, at, 4);
            value += 1.25f + 0.5f * float(running % 64);
            std::memcpy(at, &value, 4);
        } else if (leaf.size == 8 && NameIs(type, CommonString::Double)) {
            double value;
            std::memcpy(&value, at, 8);
            value += 1.25 + 0.5 * double(running % 64);
            std::memcpy(at, &value, 8);
        } else {
            uint64_t value = 0;
            std::memcpy(&value, at, leaf.size);
            value += 1u + running % 64u;
            std::memcpy(at, &value, leaf.size);
        }
    });
    return out;
}

// ---- Fields as text ------------------------------------------------------------------------

inline std::string ValueText(const Leaf& leaf, const uint8_t* at)
{
    char text[64];
    const char* type = leaf.node.TypeName();
    if (leaf.size == 4 && NameIs(type, CommonString::Float)) {
        float value;
        std::memcpy(&value, at, 4);
        std::snprintf(text, sizeof(text), "%.9g (0x%08" PRIx32 ")", double(value), std::bit_cast<uint32_t>(value));
    } else if (leaf.size == 8 && NameIs(type, CommonString::Double)) {
        double value;
        std::memcpy(&value, at, 8);
        std::snprintf(text, sizeof(text), "%.17g", value);
    } else {
        uint64_t value = 0;
        std::memcpy(&value, at, leaf.size);
        const bool isSigned = type != nullptr && std::strncmp(type, "int", 3) == 0;
        if (isSigned) {
            const uint32_t shift = 64 - 8 * leaf.size;
            const int64_t signedValue = int64_t(value << shift) >> shift;
            std::snprintf(text, sizeof(text), "%" PRId64, signedValue);
        } else {
            std::snprintf(text, sizeof(text), "%" PRIu64, value);
        }
    }
    return text;
}

// One line per scalar ("path type = value"); strings as one line of their text, their
// characters left out.
inline std::string FieldDump(FieldTree& tree, const std::vector<uint8_t>& bytes)
{
    struct DumpVisitor : Visitor {
        explicit DumpVisitor(const std::vector<uint8_t>& bytes) : bytes(bytes) {}
        void OnLeaf(const Leaf& leaf) override
        {
            if (leaf.inString)
                return;
            text += leaf.path + " " + leaf.node.TypeName() + " = " + ValueText(leaf, bytes.data() + leaf.offset) + "\n";
        }
        void OnString(const std::string& path, const std::string& value) override
        {
            text += path + " string = \"" + value + "\"\n";
        }
        const std::vector<uint8_t>& bytes;
        std::string text;
    } visitor(bytes);
    if (!Walker(tree, bytes, visitor).Run())
        visitor.text += "<the stream does not fit its field tree>\n";
    return visitor.text;
}

// The two streams hold the same value in every field of the tree; each field that differs is
// named with both values.
inline void ExpectSameFields(FieldTree& tree, const std::vector<uint8_t>& expected, const std::vector<uint8_t>& actual,
                             const std::string& what)
{
    struct Field {
        std::string path;
        std::string value;
    };
    auto collect = [&](const std::vector<uint8_t>& bytes, std::vector<Field>& out) {
        return ForEachLeaf(tree, bytes, [&](const Leaf& leaf) {
            out.push_back({leaf.path, ValueText(leaf, bytes.data() + leaf.offset)});
        });
    };
    std::vector<Field> expectedFields;
    std::vector<Field> actualFields;
    ASSERT_TRUE(collect(expected, expectedFields)) << what << ": the expected stream";
    ASSERT_TRUE(collect(actual, actualFields)) << what << ": the stream after reading";
    uint32_t reported = 0;
    for (size_t index = 0; index < expectedFields.size() && index < actualFields.size() && reported < 8; ++index) {
        if (expectedFields[index].path != actualFields[index].path ||
            expectedFields[index].value != actualFields[index].value) {
            ADD_FAILURE() << what << ": " << expectedFields[index].path << " is " << actualFields[index].path << " = "
                          << actualFields[index].value << ", expected " << expectedFields[index].value;
            ++reported;
        }
    }
    EXPECT_EQ(expectedFields.size(), actualFields.size()) << what << ": number of stored fields";
    EXPECT_EQ(expected, actual) << what << ": the streams differ (padding or layout)";
}

}  // namespace StoredFormWalk

// ---- Stored forms the code no longer writes ----------------------------------------------------

// Builds a stored tree with the real field-tree builder (no object range: no offsets) and the
// stream bytes beside it, in this machine's byte order. Inside Elements only the first element
// goes into the tree, every element into the bytes, as an array node describes one element.
class StoredFormWriter {
public:
    StoredFormWriter(const char* rootType, int32_t version, MemoryLabel label)
        : tree(label), builder(tree, 0, nullptr, 0)
    {
        builder.BeginField(CommonString::Root, rootType, nullptr, 0);
        builder.SetVersion(version);
    }

    void Begin(const char* name, const char* type, int32_t version = 0, uint32_t metaFlags = 0)
    {
        if (!describing)
            return;
        builder.BeginField(name, type, nullptr, metaFlags);
        if (version != 0)
            builder.SetVersion(version);
    }
    void End()
    {
        if (describing)
            builder.EndField();
    }
    void Scalar(const char* name, const char* type, const void* value, uint32_t size, uint32_t metaFlags = 0)
    {
        if (describing) {
            builder.BeginField(name, type, nullptr, metaFlags);
            builder.SetByteSize(int32_t(size));
            builder.EndField();
        }
        const uint8_t* at = static_cast<const uint8_t*>(value);
        bytes.insert(bytes.end(), at, at + size);
    }
    void Int(const char* name, int32_t value) { Scalar(name, CommonString::Int32, &value, 4); }
    void UInt(const char* name, uint32_t value) { Scalar(name, CommonString::UInt32, &value, 4); }
    void UInt16(const char* name, uint16_t value) { Scalar(name, CommonString::UInt16, &value, 2); }
    void Float(const char* name, float value) { Scalar(name, CommonString::Float, &value, 4); }
    void Bool(const char* name, uint8_t value, uint32_t metaFlags = 0)
    {
        Scalar(name, CommonString::Bool, &value, 1, metaFlags);
    }
    void Align()
    {
        if (describing)
            builder.Align();
        while (bytes.size() % 4 != 0)
            bytes.push_back(0);
    }
    // A string field and the alignment after it.
    void Text(const char* name, const std::string& text)
    {
        if (describing) {
            std::string scratch;
            builder.TransferStringField(scratch, name, 0);
        }
        const uint32_t count = uint32_t(text.size());
        const uint8_t* at = reinterpret_cast<const uint8_t*>(&count);
        bytes.insert(bytes.end(), at, at + 4);
        bytes.insert(bytes.end(), text.begin(), text.end());
        while (bytes.size() % 4 != 0)
            bytes.push_back(0);
    }
    // An object reference in instance-id form: the id, then a local id of 0.
    void Ref(const char* name, const char* type, int32_t instanceId, uint32_t metaFlags = 0)
    {
        Begin(name, type, 0, metaFlags);
        Scalar(CommonString::FileIndex, CommonString::Int32, &instanceId, 4, 1);
        const int64_t localId = 0;
        Scalar(CommonString::LocalId, CommonString::Int64, &localId, 8, 1);
        End();
    }
    // A sequence field `name` of `count` elements; element (writer, index) lays out one
    // element (as the data member, begun by the caller when it is a record).
    template <class Element>
    void Sequence(const char* name, const char* type, uint32_t count, Element element, uint32_t metaFlags = 0)
    {
        Begin(name, type, 0, metaFlags);
        if (describing) {
            int32_t scratch = 0;
            builder.BeginArray(CommonString::Array, CommonString::Array, &scratch, 0);
        }
        const uint8_t* at = reinterpret_cast<const uint8_t*>(&count);
        bytes.insert(bytes.end(), at, at + 4);
        const bool outer = describing;
        for (uint32_t index = 0; index < count; ++index) {
            describing = outer && index == 0;
            element(*this, index);
        }
        describing = outer;
        if (describing)
            builder.EndFieldVariableSize();
        End();
    }

    // Closes the root and appends the 16 bytes an object file holds after an object's data.
    void Finish()
    {
        builder.EndField();
        size = uint32_t(bytes.size());
        bytes.insert(bytes.end(), 16, 0);
    }

    FieldTree tree;
    FieldTreeBuilder builder;
    std::vector<uint8_t> bytes;
    uint32_t size = 0;

private:
    bool describing = true;
};
