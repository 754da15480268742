// The device buffers of the two sky meshes (skybox.h).

#include <vector>

#include "graphics/graphics_device.h"
#include "graphics/graphics_device_access.h"
#include "graphics/mesh/vertex_format_cache.h"
#include "graphics/vertex_format.h"
#include "render/sky/skybox.h"
#include "render/sky/skybox_meshes.h"

namespace {

constexpr int32_t StaticUsage = 0;

// One mesh's buffer and the device that made it (by serial number: a buffer of a device that
// is gone is never handed to another).
struct SkyMeshBuffer {
    GraphicsBuffer* buffer = nullptr;
    uint32_t deviceSerial = 0;
    // Recorded when the buffer is made; the sphere's draws read their vertex count from here.
    uint32_t vertexCount = 0;
};

SkyMeshBuffer cubeBuffer;
SkyMeshBuffer sphereBuffer;

GraphicsBuffer* EnsureBuffer(SkyMeshBuffer& mesh, const void* vertices, uint32_t vertexCount, uint32_t stride)
{
    GraphicsDevice* device = GetThreadGraphicsDevice();
    if (device == nullptr)
        return nullptr;
    // The serial number is compared before IsLost, so a buffer left by another device is not
    // touched: it is neither asked nor deleted, and its pointer is simply overwritten below.
    const bool sameDevice = mesh.buffer != nullptr && mesh.deviceSerial == device->GetSerialNumber();
    if (sameDevice && !mesh.buffer->IsLost())
        return mesh.buffer;
    if (sameDevice)
        device->DeleteBuffer(mesh.buffer);
    // If creation fails, buffer stays null, so the next call finds no match and tries again.
    mesh.buffer = device->CreateVertexBuffer();
    mesh.deviceSerial = device->GetSerialNumber();
    mesh.vertexCount = vertexCount;
    if (mesh.buffer != nullptr)
        device->UpdateBuffer(mesh.buffer, StaticUsage, StaticUsage, vertexCount * stride, vertices, 0);
    return mesh.buffer;
}

void Release(SkyMeshBuffer& mesh)
{
    GraphicsDevice* device = GetThreadGraphicsDevice();
    if (mesh.buffer != nullptr && device != nullptr && mesh.deviceSerial == device->GetSerialNumber())
        device->DeleteBuffer(mesh.buffer);
    // Cleared even when nothing was deleted, so the next request builds a new buffer.
    mesh = SkyMeshBuffer{};
}

VertexFormat* MakeFormat(uint8_t texCoordDimension)
{
    // Position fills bytes 0 to 11, colour 12 to 15, and the texture coordinate starts at 16: two
    // floats end at 24, three at 28, the two strides of skybox.h.
    ChannelInfo channels[VertexChannel::Count] = {};
    channels[VertexChannel::Position] = {0, 0, VertexChannelFormat::Float32, 3};
    channels[VertexChannel::Color] = {0, 12, VertexChannelFormat::UNorm8, 4};
    channels[VertexChannel::TexCoord0] = {0, 16, VertexChannelFormat::Float32, texCoordDimension};
    return GetVertexFormatCache().GetFormat(channels);
}

}  // namespace

GraphicsBuffer* GetSkyboxCubeMesh()
{
    return EnsureBuffer(cubeBuffer, GetSkyboxCubeVertices(), Skybox::CubeVertexCount, Skybox::CubeVertexStride);
}

GraphicsBuffer* GetSkyboxSphereMesh()
{
    // EnsureBuffer would make the same check, but only after its vertices exist. The sphere's are
    // built anew on each call, unlike the cube's static array, so this early return spares the
    // whole subdivision on later draws.
    GraphicsDevice* device = GetThreadGraphicsDevice();
    if (device != nullptr && sphereBuffer.buffer != nullptr && sphereBuffer.deviceSerial == device->GetSerialNumber() &&
        !sphereBuffer.buffer->IsLost())
        return sphereBuffer.buffer;
    const std::vector<SkyboxSphereVertex> vertices = BuildSkyboxSphereVertices();
    return EnsureBuffer(sphereBuffer, vertices.data(), uint32_t(vertices.size()), Skybox::SphereVertexStride);
}

uint32_t GetSkyboxSphereVertexCount() { return sphereBuffer.vertexCount; }

VertexFormat* GetSkyboxSphereVertexFormat() { return MakeFormat(3); }

VertexFormat* GetSkyboxCubeVertexFormat() { return MakeFormat(2); }

void ReleaseSkyboxMeshes()
{
    Release(cubeBuffer);
    Release(sphereBuffer);
}
