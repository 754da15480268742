#pragma once
// Test fixture: the shared stand-in transfer contexts (tests/core/containers/
// fake_transfer_contexts.h) with the few members the curve, gradient and colour transfers
// add to the protocol:
// - RecordingTreeBuilder: SetVersion and Align recorded as lines, and current.Node(), whose
//   byte size and meta flags are recorded as lines when the node closes.
// - AligningStreamReader / AligningStreamWriter: Align to a multiple of 4 (the writer pads
//   with zero bytes).
// - MathsTransferByName: ReadF32 and ReadU16 at the open field's data position, in the
//   stored byte order.

#include <bit>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "tests/core/containers/fake_transfer_contexts.h"

class RecordingTreeBuilder : public FakeFieldTreeBuilder {
public:
    struct NodeView {
        uint32_t metaFlags = 0;
        int32_t byteSize = 0;
    };
    struct Cursor {
        RecordingTreeBuilder* owner;
        NodeView& Node() { return owner->open.back(); }
    };
    Cursor current{this};

    void BeginField(const char* name, const char* typeName, const void* address, uint32_t metaFlags)
    {
        FakeFieldTreeBuilder::BeginField(name, typeName, address, metaFlags);
        open.push_back(NodeView{});
    }
    void BeginArray(const char* name, const char* typeName, const void* address, uint32_t metaFlags)
    {
        FakeFieldTreeBuilder::BeginArray(name, typeName, address, metaFlags);
        open.push_back(NodeView{});
    }
    void EndField()
    {
        Close();
        FakeFieldTreeBuilder::EndField();
    }
    void EndFieldVariableSize()
    {
        Close();
        FakeFieldTreeBuilder::EndFieldVariableSize();
    }
    void SetVersion(int32_t version) { calls.push_back("Version " + std::to_string(version)); }
    void Align() { calls.push_back("Align"); }

    size_t OpenNodeCount() const { return open.size(); }

private:
    void Close()
    {
        const NodeView node = open.back();
        open.pop_back();
        if (node.byteSize != 0)
            calls.push_back("Size " + std::to_string(node.byteSize));
        if (node.metaFlags != 0)
            calls.push_back("Meta " + std::to_string(node.metaFlags));
    }

    std::vector<NodeView> open;
};

class AligningStreamReader : public FakeStreamReader {
public:
    using FakeStreamReader::FakeStreamReader;
    void Align()
    {
        const size_t aligned = (position + 3) & ~size_t(3);
        position = aligned < data.size() ? aligned : data.size();
    }
};

class AligningStreamWriter : public FakeStreamWriter {
public:
    using FakeStreamWriter::FakeStreamWriter;
    void Align()
    {
        while (bytes.size() % 4 != 0)
            bytes.push_back(0);
    }
};

class MathsTransferByName : public FakeTransferByName {
public:
    MathsTransferByName(StoredField root, std::vector<uint8_t> data, bool bigEndian, MemoryLabel label)
        : FakeTransferByName(std::move(root), std::move(data), bigEndian, label), bigEndian(bigEndian)
    {
    }

    void ReadF32(float& out)
    {
        uint32_t word = 0;
        ReadU32(word);
        out = std::bit_cast<float>(word);
    }
    void ReadU16(uint16_t& out)
    {
        const uint32_t start = DataPosition();
        uint8_t first = 0;
        uint8_t second = 0;
        ReadU8(first);
        SetDataPosition(start + 1);
        ReadU8(second);
        SetDataPosition(start);
        out = bigEndian ? uint16_t(first << 8 | second) : uint16_t(second << 8 | first);
    }

private:
    bool bigEndian;
};
