#pragma once
// Test support of the mesh's stored form: the engine started to its class transfers with the
// graphics classes, a recording device, meshes made through the type registry and filled
// through the index and vertex-data operations, and the mesh's streams in both byte orders.

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <vector>

#include "graphics/graphics_caps.h"
#include "graphics/graphics_device_access.h"
#include "graphics/mesh/mesh.h"
#include "graphics/recording_graphics_device.h"
#include "graphics/texture/texture_classes.h"
#include "objects/native_object.h"
#include "serialize/field_tree.h"
#include "serialize/object_copy.h"
#include "tests/serialize/stream_transfer_test_support.h"
#include "tests/serialize/transfers/transfer_test_support.h"
#include "tests/support/engine_test_libraries.h"

class MeshStoredTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        EngineTestLibrary graphics;
        graphics.registerClasses = &RegisterGraphicsClasses;
        graphics.registerTransfers = &RegisterGraphicsClassTransfers;
        EngineTestStartupOptions options;
        options.libraries = {SerializeTestLibrary(), graphics};
        startup.Start(EngineTestStage::ClassTransfers, std::move(options));
        device = CreateRecordingGraphicsDevice();
        device->ReportCapabilities();
        SetRealGraphicsDevice(device);
    }
    void TearDown() override
    {
        for (Mesh* mesh : made)
            NativeObject::Destroy(mesh);
        made.clear();
        startup.Stop();
        SetRealGraphicsDevice(nullptr);
        DestroyGraphicsDevice(device);
    }

    Mesh* MakeMesh()
    {
        auto* mesh = static_cast<Mesh*>(ProduceObject(&Mesh::typeRecord, 0, Label51, CreateMode::Normal));
        EXPECT_NE(mesh, nullptr);
        made.push_back(mesh);
        return mesh;
    }

    // A mesh of vertexCount vertices with the channels given as {channel, format, dimension},
    // interleaved in stream 0, each byte of the block set from its position.
    struct Channel {
        int32_t channel;
        uint8_t format;
        uint8_t dimension;
    };
    static void SetLayout(Mesh& mesh, std::initializer_list<Channel> channels, uint32_t vertexCount)
    {
        ChannelInfo layout[VertexChannel::Count] = {};
        uint32_t offset = 0;
        for (const Channel& c : channels) {
            layout[c.channel] = {0, uint8_t(offset), c.format, c.dimension};
            offset += GetChannelFormatSize(c.format) * c.dimension;
        }
        std::vector<uint8_t> bytes(size_t(offset) * vertexCount);
        for (size_t index = 0; index < bytes.size(); ++index)
            bytes[index] = uint8_t(index * 7 + 3);
        ASSERT_TRUE(mesh.SetVertexData(layout, bytes.data(), vertexCount));
    }
    // Float channel values: vertex v, component k = v + k / 4 + base.
    static void FillFloats(Mesh& mesh, int32_t channel, float base)
    {
        VertexData& vertexData = mesh.sharedData->vertexData;
        uint8_t* at = vertexData.GetChannelData(channel);
        const uint32_t stride = vertexData.GetChannelStride(channel);
        for (uint32_t vertex = 0; vertex < vertexData.vertexCount; ++vertex) {
            for (uint32_t k = 0; k < vertexData.channels[channel].dimension; ++k) {
                const float value = base + float(vertex) + float(k) / 4.0f;
                std::memcpy(at + size_t(vertex) * stride + k * 4, &value, 4);
            }
        }
    }
    static std::vector<float> Floats(const Mesh& mesh, int32_t channel)
    {
        const VertexData& vertexData = mesh.GetVertexData();
        std::vector<float> values;
        if (!vertexData.HasChannel(channel) || vertexData.data == nullptr)
            return values;
        const uint8_t* at = vertexData.GetChannelData(channel);
        const uint32_t stride = vertexData.GetChannelStride(channel);
        for (uint32_t vertex = 0; vertex < vertexData.vertexCount; ++vertex) {
            for (uint32_t k = 0; k < vertexData.channels[channel].dimension; ++k) {
                float value;
                std::memcpy(&value, at + size_t(vertex) * stride + k * 4, 4);
                values.push_back(value);
            }
        }
        return values;
    }
    static std::vector<uint8_t> ChannelBytes(const Mesh& mesh, int32_t channel)
    {
        const VertexData& vertexData = mesh.GetVertexData();
        std::vector<uint8_t> bytes;
        if (!vertexData.HasChannel(channel) || vertexData.data == nullptr)
            return bytes;
        const uint8_t* at = vertexData.GetChannelData(channel);
        const uint32_t stride = vertexData.GetChannelStride(channel);
        const uint32_t size = vertexData.channels[channel].ByteSize();
        for (uint32_t vertex = 0; vertex < vertexData.vertexCount; ++vertex)
            bytes.insert(bytes.end(), at + size_t(vertex) * stride, at + size_t(vertex) * stride + size);
        return bytes;
    }
    static std::vector<uint16_t> Indices(const Mesh& mesh)
    {
        const DynamicArray<uint8_t>& bytes = mesh.GetSharedData().indexBytes;
        std::vector<uint16_t> values(bytes.Size() / 2);
        if (!values.empty())
            std::memcpy(values.data(), bytes.Data(), values.size() * 2);
        return values;
    }

    static std::vector<uint8_t> Write(Mesh& mesh, uint32_t flags = 0)
    {
        BoundWriter writer(flags);
        mesh.TransferWrite(writer.transfer);
        return writer.Complete();
    }
    // Reads every byte of the stream into the mesh (native or swapped).
    static void Read(Mesh& mesh, const std::vector<uint8_t>& bytes, bool swapped, uint32_t flags = 0)
    {
        BoundReader reader(bytes, flags);
        if (swapped)
            mesh.TransferReadSwapped(reader.transfer);
        else
            mesh.TransferRead(reader.transfer);
        EXPECT_EQ(reader.End(), bytes.size()) << "every byte read";
    }
    // The stream a machine of the other byte order writes for the mesh: every word of the field
    // tree reversed, and the raw bytes that hold values (the 16-bit indices, the vertex
    // components) in that machine's order too.
    std::vector<uint8_t> WriteOtherByteOrder(Mesh& mesh)
    {
        Mesh* copy = MakeMesh();
        EXPECT_TRUE(CopySerializedState(mesh, *copy));
        DynamicArray<uint8_t>& indexBytes = copy->sharedData->indexBytes;
        for (uint32_t offset = 0; offset + 1 < indexBytes.Size(); offset += 2)
            std::swap(indexBytes[offset], indexBytes[offset + 1]);
        copy->sharedData->vertexData.SwapEndian();
        const std::vector<uint8_t> native = Write(*copy);
        FieldTree tree(LabelTempThread);
        FieldTree::BuildForObject(*copy, tree, 0);
        return StoredFormWalk::Swapped(tree, native);
    }

    EngineTestStartup startup;
    RecordingGraphicsDevice* device = nullptr;
    std::vector<Mesh*> made;
};
