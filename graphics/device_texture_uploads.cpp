// The device base's texture upload queue operations: every device runs the queue's step where
// it executes its commands, and a wait for one request steps the queue until it is done.

#include "graphics/graphics_device.h"
#include "graphics/texture/texture_upload_queue.h"

void GraphicsDevice::RunTextureUploadStep(int32_t timeSlice, int32_t bufferSizeMB, uint32_t stopAtId)
{
    if (TextureUploadQueue* queue = TextureUploadQueue::Get())
        queue->Step(*this, timeSlice, bufferSizeMB, stopAtId);
}

void GraphicsDevice::CompleteAsyncTextureUpload(uint32_t textureId, const void* request, uint32_t version,
                                                int32_t bufferSizeMB)
{
    (void)textureId;
    if (TextureUploadQueue* queue = TextureUploadQueue::Get())
        queue->Wait(*this, {reinterpret_cast<uintptr_t>(request), version}, bufferSizeMB);
}
