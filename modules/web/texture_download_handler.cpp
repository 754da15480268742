#include "modules/web/texture_download_handler.h"

#include <new>

#include "core/base/semaphore.h"
#include "core/memory/memory_manager.h"
#include "core/threads/job_queue.h"
#include "graphics/texture/texture2d.h"

namespace {

// What the main-thread half of a decode needs, on the waiting job thread's stack.
struct FinishJob {
    Texture2D* texture = nullptr;
    int32_t instanceId = 0;
    Semaphore finished;
};

// Gives the decoded texture its instance id and uploads it; only the main thread may.
void FinishDecoded(void* userData)
{
    auto* job = static_cast<FinishJob*>(userData);
    job->texture->RegisterAndApply();
    job->instanceId = job->texture->GetInstanceId();
    if (job->instanceId == 0) {
        // Run-time ids used up: the texture could never be found again.
        NativeObject::DestroyWithoutStore(job->texture);
    }
    job->finished.Release();
}

}  // namespace

TextureDownloadHandler* TextureDownloadHandler::Create(bool readable)
{
    void* storage = MemAlloc(sizeof(TextureDownloadHandler), alignof(TextureDownloadHandler), Label86, 0);
    return new (storage) TextureDownloadHandler(!readable);
}

void TextureDownloadHandler::Complete()
{
    const uint64_t size = DataSize();
    if (TextureId() != 0 || size == 0)
        return;
    // Made by the class factory alone: the instance id is handed out on the main thread.
    auto* texture = static_cast<Texture2D*>(Texture2D::typeRecord.factory(Label50, CreateMode::ForLoading));
    if (texture != nullptr && !texture->LoadImage(Data(), uint32_t(size), 0, decodeFlag, PixelBudget)) {
        NativeObject::DestroyWithoutStore(texture);
        texture = nullptr;
    }
    if (texture != nullptr) {
        FinishJob job;
        job.texture = texture;
        if (JobQueue* main = JobQueue::Get()) {
            main->ScheduleOnMainThread(&FinishDecoded, &job, JobFence());
            WaitForEventAlertable(job.finished);
        } else {
            // No main queue (tools and tests): this thread is the only one.
            FinishDecoded(&job);
        }
        textureId.store(job.instanceId, std::memory_order_release);
    }
    done.store(1);
}
