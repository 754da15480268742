#pragma once
// Test fixture: the smallest contexts the value transfers (core/containers/
// value_transfers.h) can run against, with just the members those call.
// - FakeFieldTreeBuilder records every call as one line of text.
// - FakeStreamWriter appends to a byte vector, its 32-bit values in either byte order
//   (big-endian output stands in for a file of the other byte order).
// - FakeStreamReader reads a byte vector; Read32 is little-endian (this machine's order),
//   ReadSwapped32 reads the other. A read past the end yields zeros and sets `failed`.
// - FakeTransferByName reads a byte vector against a small stored tree whose nodes give
//   their data offset from the parent's; array elements have one fixed size. It converts
//   int16 to int32 and counts the conversions.

#include <cstdint>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "core/containers/common_string_block.h"
#include "core/memory/memory_label.h"

class FakeFieldTreeBuilder {
public:
    void BeginField(const char* name, const char* typeName, const void*, uint32_t metaFlags)
    {
        calls.push_back(std::string("Begin ") + name + " " + typeName + Meta(metaFlags));
    }
    void SetByteSize(int32_t size) { calls.push_back("Size " + std::to_string(size)); }
    void EndField() { calls.push_back("End"); }
    void BeginArray(const char* name, const char* typeName, const void*, uint32_t metaFlags)
    {
        calls.push_back(std::string("BeginArray ") + name + " " + typeName + Meta(metaFlags));
    }
    void EndFieldVariableSize() { calls.push_back("EndVariableSize"); }

    std::vector<std::string> calls;

private:
    static std::string Meta(uint32_t flags) { return flags == 0 ? "" : " meta " + std::to_string(flags); }
};

class FakeStreamWriter {
public:
    explicit FakeStreamWriter(bool bigEndian = false) : bigEndian(bigEndian) {}
    void Write8(uint8_t value) { bytes.push_back(value); }
    void Write32(uint32_t value)
    {
        for (int index = 0; index < 4; ++index)
            bytes.push_back(static_cast<uint8_t>(value >> (bigEndian ? 24 - 8 * index : 8 * index)));
    }

    std::vector<uint8_t> bytes;

private:
    bool bigEndian;
};

class FakeStreamReader {
public:
    FakeStreamReader(std::vector<uint8_t> data, MemoryLabel label) : data(std::move(data)), label(label) {}

    void Read8(uint8_t& out) { ReadBytes(&out, 1); }
    void Read32(uint32_t& out) { ReadBytes(&out, 4); }
    void ReadSwapped32(uint32_t& out)
    {
        Read32(out);
        out = __builtin_bswap32(out);
    }
    void ReadBytes(void* buffer, uint32_t n)
    {
        if (failed || n > data.size() - position) {
            failed = true;
            std::memset(buffer, 0, n);
            return;
        }
        std::memcpy(buffer, data.data() + position, n);
        position += n;
    }
    uint32_t BytesRemaining() const { return failed ? 0 : static_cast<uint32_t>(data.size() - position); }
    void FailRead() { failed = true; }
    MemoryLabel Label() const { return label; }

    std::vector<uint8_t> data;
    size_t position = 0;
    bool failed = false;

private:
    MemoryLabel label;
};

// One node of a stored field tree.
struct StoredField {
    const char* name;
    const char* type;
    int32_t byteSize;          // -1: variable
    uint32_t offset;           // of its data from the parent's data position
    bool isArray = false;      // children: the size member, then the element member
    std::vector<StoredField> children = {};
};

class FakeTransferByName {
public:
    using ConversionFunction = bool (*)(void* destination, FakeTransferByName& context);

    FakeTransferByName(StoredField root, std::vector<uint8_t> data, bool bigEndian, MemoryLabel label)
        : root(std::move(root)), data(std::move(data)), bigEndian(bigEndian), label(label)
    {
    }

    int32_t FindField(const char* name, const char* typeName, ConversionFunction* conversion, bool ignoreType)
    {
        if (conversion != nullptr)
            *conversion = nullptr;
        if (frames.empty()) {
            frames.push_back(Frame{&root, 0});
            return 1;
        }
        const Frame parent = frames.back();
        const std::vector<StoredField>& children = parent.node->children;
        for (size_t index = 0; index < children.size(); ++index) {
            const StoredField& child = children[index];
            if (std::strcmp(child.name, name) != 0)
                continue;
            uint32_t position = parent.position + child.offset;
            if (parent.node->isArray && index != 0)
                position += static_cast<uint32_t>(child.byteSize) * static_cast<uint32_t>(elementCounters.back()++);
            frames.push_back(Frame{&child, position});
            if (!ignoreType && std::strcmp(child.type, typeName) != 0) {
                if (conversion != nullptr && std::strcmp(child.type, CommonString::Int16) == 0 &&
                    std::strcmp(typeName, CommonString::Int32) == 0)
                    *conversion = &ConvertInt16ToInt32;
                return -1;
            }
            return child.byteSize != -1 ? 2 : 1;
        }
        return 0;
    }
    void EndField() { frames.pop_back(); }
    bool BeginArray(const char* name, const char* typeName, int32_t& count)
    {
        if (FindField(name, typeName, nullptr, false) == 0)
            return false;
        uint32_t stored = 0;
        if (FindField(CommonString::Size, CommonString::Int32, nullptr, false) != 0) {
            ReadU32(stored);
            EndField();
        }
        count = static_cast<int32_t>(stored);
        elementCounters.push_back(0);
        return true;
    }
    void EndArray()
    {
        elementCounters.pop_back();
        frames.pop_back();
    }
    void ReadU8(uint8_t& out) { ReadAt(frames.back().position, &out, 1); }
    void ReadU32(uint32_t& out)
    {
        ReadAt(frames.back().position, &out, 4);
        if (bigEndian)
            out = __builtin_bswap32(out);
    }
    uint32_t DataPosition() const { return frames.back().position; }
    int32_t StoredByteSize() const { return frames.back().node->byteSize; }
    void SetDataPosition(uint32_t position) { frames.back().position = position; }
    void SetElementIndex(int32_t index) { elementCounters.back() = index; }
    uint32_t BytesRemaining() const
    {
        const uint32_t position = frames.back().position;
        return failed || position > data.size() ? 0 : static_cast<uint32_t>(data.size() - position);
    }
    void FailRead() { failed = true; }
    MemoryLabel Label() const { return label; }

    // Views for the tests.
    size_t OpenFieldCount() const { return frames.size(); }
    const char* CurrentFieldName() const { return frames.empty() ? "" : frames.back().node->name; }
    bool failed = false;
    int conversions = 0;

private:
    struct Frame {
        const StoredField* node;
        uint32_t position;
    };

    void ReadAt(uint32_t position, void* out, uint32_t n)
    {
        if (failed || position > data.size() || n > data.size() - position) {
            failed = true;
            std::memset(out, 0, n);
            return;
        }
        std::memcpy(out, data.data() + position, n);
    }
    static bool ConvertInt16ToInt32(void* destination, FakeTransferByName& context)
    {
        uint16_t stored = 0;
        context.ReadAt(context.DataPosition(), &stored, 2);
        if (context.bigEndian)
            stored = __builtin_bswap16(stored);
        const int32_t value = static_cast<int16_t>(stored);
        std::memcpy(destination, &value, 4);
        ++context.conversions;
        return true;
    }

    StoredField root;
    std::vector<uint8_t> data;
    bool bigEndian;
    MemoryLabel label;
    std::vector<Frame> frames;
    std::vector<int32_t> elementCounters;
};
