#include "graphics/vertex_format.h"

#include "graphics/graphics_device.h"
#include "graphics/graphics_device_access.h"

VertexFormat::VertexFormat(const ChannelInfo (&source)[VertexChannel::Count], bool useMain)
    : useMainDevice(useMain ? 1 : 0)
{
    for (int32_t index = 0; index < VertexChannel::Count; ++index) {
        channels[index] = source[index];
        if (source[index].dimension != 0)
            channelMask |= 1u << index;
    }
}

void VertexFormat::BuildDeclarationChannels(uint32_t mask, ChannelInfo (&out)[VertexChannel::Count]) const
{
    ChannelInfo remembered{};
    bool haveRemembered = false;
    for (int32_t index = 0; index < VertexChannel::Count; ++index) {
        out[index] = ChannelInfo{};
        const ChannelInfo& channel = channels[index];
        const bool isTexCoord = index >= VertexChannel::TexCoord0 && index <= VertexChannel::TexCoord3;
        if (isTexCoord && channel.dimension != 0) {
            remembered = channel;
            haveRemembered = true;
        }
        if ((mask & (1u << index)) == 0)
            continue;
        if (channel.dimension != 0)
            out[index] = channel;
        else if (isTexCoord && haveRemembered)
            out[index] = remembered;
    }
}

VertexDeclaration* VertexFormat::GetDeclaration(uint32_t mask)
{
    GraphicsDevice* device = useMainDevice != 0 ? GetMainGraphicsDevice() : GetThreadGraphicsDevice();
    if (device == nullptr)
        return nullptr;
    mask &= channelMask | VertexChannel::TexCoordMask;
    const uint32_t serial = device->GetSerialNumber();
    {
        MutexLock held(lock);
        for (uint32_t index = 0; index < declarationCount; ++index)
            if (declarations[index].mask == mask && declarations[index].deviceSerial == serial)
                return declarations[index].declaration;
    }
    ChannelInfo declared[VertexChannel::Count];
    BuildDeclarationChannels(mask, declared);
    VertexDeclaration* declaration = device->CreateVertexDeclaration(declared);
    MutexLock held(lock);
    for (uint32_t index = 0; index < declarationCount; ++index)
        if (declarations[index].mask == mask && declarations[index].deviceSerial == serial)
            return declarations[index].declaration;  // another thread made one meanwhile; the device keeps both
    if (declarationCount < CachedDeclarationCount) {
        declarations[declarationCount++] = Entry{mask, serial, declaration};
    } else {
        declarations[nextReplaced] = Entry{mask, serial, declaration};
        nextReplaced = (nextReplaced + 1) % CachedDeclarationCount;
    }
    return declaration;
}
