// The asynchronous road of Texture2D: pixels that stay in a resource file are read and
// uploaded by the texture upload queue; the load's OnLoaded then completes the upload.

#include <algorithm>

#include "core/log/report.h"
#include "core/text/format_string.h"
#include "graphics/texture/streamed_resource_path.h"
#include "graphics/texture/texture2d.h"
#include "graphics/texture/texture_image_data.h"
#include "graphics/texture/texture_upload_queue.h"

bool Texture2D::RequestAsyncUpload()
{
    if (streamingInfo.path.empty())
        return false;
    if (!IsConfinedResourcePath(streamingInfo.path.c_str())) {
        ReportAt(FormatString("Texture '%s' streams its pixels from '%s', which lies outside the data; nothing is read",
                              GetName(), streamingInfo.path.c_str())
                     .c_str(),
                 ReportMode::Error, GetInstanceId());
        return false;
    }
    TextureUploadQueue* queue = TextureUploadQueue::Get();
    if (queue == nullptr || pixelData == nullptr)
        return false;
    TextureUploadRequest& request = *queue->AcquireRequest();
    request.format = pixelData->GetFormat();
    request.path = ResolveResourcePath(streamingInfo.path.c_str());
    request.name = GetName();
    request.fileOffset = streamingInfo.offset;
    request.streamSize = streamingInfo.size;
    request.dataMipCount = pixelData->GetMipCount();
    request.usageMode = usageMode;
    request.sRGB = GetDeviceSRGB();
    request.dimension = GetDimension();
    request.hasMips = pixelData->GetMipCount() > 1;
    request.texture = this;
    FillUploadRequest(request);
    request.settings = settings;
    request.textureId = textureId;
    uploaded = 1;
    asyncUpload = queue->Submit(&request);
    return true;
}

void Texture2D::FillUploadRequest(TextureUploadRequest& request)
{
    const TextureImageData& block = *pixelData;
    request.dataSize = block.GetImageSize();
    request.imageCount = block.GetImageCount();
    request.width = block.GetWidth();
    request.height = block.GetHeight();
    const int32_t alignment = TextureFormat::BlockAlignment(block.GetFormat());
    const bool fits = block.GetWidth() % alignment == 0 && block.GetHeight() % alignment == 0 &&
                      (isPowerOfTwo != 0 || IsNPOTAllowed());
    request.needsConversion = !fits;
    if (!fits) {
        const TextureFormatCode converted = TextureFormat::IsCompressed(block.GetFormat()) ? 4 : block.GetFormat();
        request.gpuWidth = GetGPUSize(block.GetWidth(), request.hasMips, converted);
        request.gpuHeight = GetGPUSize(block.GetHeight(), request.hasMips, converted);
        if (usageMode == UsageStoredSize) {
            glWidth = GetGPUSize(block.GetWidth(), request.hasMips, block.GetFormat());
            glHeight = GetGPUSize(block.GetHeight(), request.hasMips, block.GetFormat());
        }
    } else {
        request.gpuWidth = block.GetWidth();
        request.gpuHeight = block.GetHeight();
        texelWidth = 1.0f / float(block.GetWidth());
        texelHeight = 1.0f / float(block.GetHeight());
    }
    request.mipCount = HasMipMap() ? MipCountForSize(glWidth, glHeight, 1) : 1;
    if ((block.GetWidth() != glWidth || block.GetHeight() != glHeight) && usageMode != UsageStoredSize) {
        unscaledUploaded = 1;
        request.hasCompanion = true;
        request.secondTextureId = unscaledTextureId;
    }
    if (usageMode == UsageStoredSize) {
        texelWidth = 1.0f / float(glWidth);
        texelHeight = 1.0f / float(glHeight);
    }
}
