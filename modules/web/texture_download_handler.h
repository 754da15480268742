#pragma once
// TextureDownloadHandler: collects the response body like the buffer handler, then decodes it
// into a new 2D texture when the request completes.
//
// The picture is decoded on the request's job thread into a texture that has no instance id
// yet; a main-thread job then registers and uploads it while the job thread waits, so the
// request ends only once the texture is usable. Decoding refuses pictures of more than
// PixelBudget pixels before anything is allocated: a small file cannot ask for a huge image.
// Bytes that do not decode leave the texture's placeholder picture, with one warning. A
// handler that received no bytes never becomes done.
//
// Threads: Complete on the job thread (waiting for the main thread); TextureId on the main
// thread once the request is done.

#include <atomic>
#include <cstdint>

#include "modules/web/buffer_download_handler.h"

class TextureDownloadHandler final : public BufferDownloadHandler {
public:
    // 64 megapixels: an 8192 x 8192 picture.
    static constexpr uint64_t PixelBudget = uint64_t(64) << 20;

    // readable false makes the texture give up its CPU pixels after the upload. One reference.
    static TextureDownloadHandler* Create(bool readable);

    void Complete() override;

    // The instance id of the decoded texture, 0 before Complete made one.
    int32_t TextureId() const { return textureId.load(std::memory_order_acquire); }
    bool MakesUnreadable() const { return decodeFlag; }

private:
    explicit TextureDownloadHandler(bool makeUnreadable) : decodeFlag(makeUnreadable) {}
    ~TextureDownloadHandler() override = default;

    const bool decodeFlag;
    std::atomic<int32_t> textureId{0};
};
