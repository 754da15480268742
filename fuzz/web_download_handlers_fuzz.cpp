// Fuzz target of the web module's download handlers as a response feeds them: announced
// content lengths and body pieces into a buffer, media-clip or texture handler, then the
// completion, which decodes the texture kind's bytes (within its pixel budget) into a texture
// that is registered and uploaded on the null device.
//
// Input: the first byte picks the kind (modulo 3: buffer, media clip, texture). Then records:
// "L" and eight bytes, a little-endian announced length (taken modulo 1 MiB); "B", one
// length byte and that many body bytes. Other bytes are skipped.
//
// Must hold: the handler holds exactly the accepted bytes in order, its capacity never exceeds
// the reservation cap or twice the bytes received, progress stays within [0, 1], and a completed
// texture handler answers a texture only when it received bytes.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "fuzz/fuzz_input_reader.h"
#include "fuzz/fuzz_log_capture.h"
#include "fuzz/graphics_classes_startup.h"
#include "modules/web/buffer_download_handler.h"
#include "modules/web/media_clip_download_handler.h"
#include "modules/web/texture_download_handler.h"
#include "objects/native_object.h"

namespace {

void Check(bool holds)
{
    if (!holds)
        std::abort();
}

BufferDownloadHandler* Make(uint8_t kind)
{
    switch (kind % 3) {
    case 0: return BufferDownloadHandler::Create();
    case 1: return MediaClipDownloadHandler::Create("http://127.0.0.1/a.ogg", 0);
    default: return TextureDownloadHandler::Create(kind % 2 == 0);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    GraphicsClassesStartup::StartOnce();
    FuzzLog::Capture();
    FuzzInputReader input{data, size};
    uint8_t kind = 0;
    if (!input.Byte(kind))
        return 0;
    BufferDownloadHandler* handler = Make(kind);
    std::string accepted;
    uint8_t record = 0;
    while (input.Byte(record)) {
        if (record == 'L' && input.Remaining() >= 8) {
            uint64_t length = 0;
            std::memcpy(&length, data + input.at, 8);
            input.at += 8;
            // Below 1 MiB: a reservation of the full cap costs a quarter of a second under the
            // sanitizers, and the cap itself is a plain minimum that the handler's tests cover.
            handler->ReceiveContentLength(length % (uint64_t(1) << 20));
        } else if (record == 'B') {
            uint8_t count = 0;
            std::string_view piece;
            if (!input.Byte(count) || !input.Text(count, piece))
                break;
            const size_t taken = handler->ReceiveData(reinterpret_cast<const uint8_t*>(piece.data()), piece.size());
            Check(taken == piece.size() || taken == 0);
            if (taken != 0)
                accepted.append(piece);
        } else {
            continue;
        }
        Check(handler->DataSize() == accepted.size());
        Check(handler->Capacity() <= std::max<uint64_t>(BufferDownloadHandler::ReservationCap, 2 * accepted.size()));
        const float progress = handler->Progress();
        Check(progress >= 0.0f && progress <= 1.0f);
    }
    Check(accepted.empty() || std::memcmp(handler->Data(), accepted.data(), accepted.size()) == 0);
    handler->Complete();
    if (kind % 3 == 2) {
        const int32_t texture = static_cast<TextureDownloadHandler*>(handler)->TextureId();
        Check(accepted.empty() ? texture == 0 : true);
        DestroyObjectById(texture);
    }
    handler->Release();
    return 0;
}
