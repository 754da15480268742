/*
 * Compresses 3-byte RGB rows to JPEG and passes the output to a write callback in pieces.
 * EncodeJpegRows owns the state block and the output buffer, wires up the destination hooks and
 * runs CompressRows, which feeds the rows from last to first. Full buffers go out while the
 * library compresses, and the partly filled last one after it has finished. A library error or a
 * callback that answers false jumps back to the running helper, which returns false and leaves the
 * cleanup to EncodeJpegRows.
 */
#include <cstddef>
#include <cstdio>

#include <jpeglib.h>
#include <jerror.h>

#include <csetjmp>
#include <cstdint>
#include <cstring>

#include "core/memory/memory_manager.h"
#include "graphics/image/image_encoding.h"
#include "graphics/image/jpeg_error_manager.h"

namespace {

constexpr uint32_t OutputBufferSize = 65535;

struct JpegDestination {
    // Must stay the first member: the hooks cast the library's dest pointer back to
    // JpegDestination.
    jpeg_destination_mgr manager;
    JOCTET* buffer;
    uint32_t size;
    void* context;
    ImageWriteCallback callback;
    // Bytes the last flush left in the buffer.
    uint32_t bytesLeft;
};

// Everything of one encode that the jump back must find again.
struct JpegEncoderState {
    jpeg_compress_struct compressor;
    JpegErrorManager errors;
    JpegDestination destination;
};

void JpegInitDestination(j_compress_ptr compressor)
{
    auto* destination = reinterpret_cast<JpegDestination*>(compressor->dest);
    destination->manager.next_output_byte = destination->buffer;
    destination->manager.free_in_buffer = destination->size;
}

// A stopped callback is a library error, which jumps back to the encoder.
void CallWriteCallback(j_compress_ptr compressor, const JOCTET* bytes, uint32_t count)
{
    auto* destination = reinterpret_cast<JpegDestination*>(compressor->dest);
    // An empty piece never reaches the callback. The message code is set before the exit because
    // the exit formats its message from it, and the exit does not return.
    if (count != 0 && !destination->callback(destination->context, bytes, count)) {
        compressor->err->msg_code = JERR_FILE_WRITE;
        (*compressor->err->error_exit)(reinterpret_cast<j_common_ptr>(compressor));
    }
}

boolean JpegEmptyOutputBuffer(j_compress_ptr compressor)
{
    auto* destination = reinterpret_cast<JpegDestination*>(compressor->dest);
    // By the library's rule this hook writes the whole buffer and ignores free_in_buffer, which
    // need not be zero at this point.
    CallWriteCallback(compressor, destination->buffer, destination->size);
    destination->manager.next_output_byte = destination->buffer;
    destination->manager.free_in_buffer = destination->size;
    return TRUE;
}

void JpegTermDestination(j_compress_ptr compressor)
{
    auto* destination = reinterpret_cast<JpegDestination*>(compressor->dest);
    // Just records the count: with 60000 of 65535 bytes free, 5535 are left. CompressRows sends
    // them after jpeg_finish_compress has returned.
    destination->bytesLeft = destination->size - uint32_t(destination->manager.free_in_buffer);
}

bool CompressRows(JpegEncoderState& state, const uint8_t* pixels, int32_t width, int32_t height, int32_t rowBytes,
                  int32_t quality)
{
    jpeg_compress_struct& compressor = state.compressor;
    if (setjmp(state.errors.jump) != 0)
        return false;
    compressor.image_width = JDIMENSION(width);
    compressor.image_height = JDIMENSION(height);
    // The component count and colour space must be set before jpeg_set_defaults, which derives its
    // settings from the colour space.
    compressor.input_components = 3;
    compressor.in_color_space = JCS_RGB;
    jpeg_set_defaults(&compressor);
    // The library clamps quality to 1 to 100. FALSE lets quantisation entries exceed 255 at low
    // quality instead of forcing baseline tables.
    jpeg_set_quality(&compressor, quality, FALSE);
    jpeg_start_compress(&compressor, TRUE);
    // The last row in memory becomes the top of the picture: with height 3 the rows go in as 2, 1,
    // 0.
    for (int32_t row = height - 1; row >= 0; --row) {
        // The library reads rows without writing them; its row type is not const.
        JSAMPROW line = const_cast<JSAMPROW>(pixels + size_t(row) * size_t(rowBytes));
        jpeg_write_scanlines(&compressor, &line, 1);
    }
    jpeg_finish_compress(&compressor);
    // Has to follow the finish call, which sets bytesLeft through the term hook. The jump point
    // still stands, so a refusal here also returns false.
    CallWriteCallback(&compressor, state.destination.buffer, state.destination.bytesLeft);
    return true;
}

// Kept apart from the allocations: a jump point shares its frame with nothing it could clobber.
bool CreateCompressor(JpegEncoderState& state)
{
    state.compressor.err = InstallJpegErrorManager(state.errors);
    if (setjmp(state.errors.jump) != 0)
        return false;
    jpeg_CreateCompress(&state.compressor, 62, sizeof(jpeg_compress_struct));
    return true;
}

}  // namespace

bool EncodeJpegRows(const uint8_t* pixels, int32_t width, int32_t height, int32_t rowBytes, int32_t quality,
                    void* context, ImageWriteCallback callback)
{
    if (pixels == nullptr || width <= 0 || height <= 0 || callback == nullptr)
        return false;
    auto* state = static_cast<JpegEncoderState*>(MemAlloc(sizeof(JpegEncoderState), 16, LabelTempThread, 0));
    std::memset(static_cast<void*>(state), 0, sizeof(JpegEncoderState));
    bool written = false;
    if (CreateCompressor(*state)) {
        JpegDestination& destination = state->destination;
        // Short-lived and freed here; the label table has no separate label for it.
        destination.buffer = static_cast<JOCTET*>(MemAlloc(OutputBufferSize, 16, LabelNewDelete, 0));
        destination.size = OutputBufferSize;
        destination.context = context;
        destination.callback = callback;
        destination.manager.init_destination = &JpegInitDestination;
        destination.manager.empty_output_buffer = &JpegEmptyOutputBuffer;
        destination.manager.term_destination = &JpegTermDestination;
        // The create call clears the compressor, so the destination can be attached only after it.
        state->compressor.dest = &destination.manager;
        written = CompressRows(*state, pixels, width, height, rowBytes, quality);
        // Runs whether or not the rows were written, and before the state block that holds the
        // compressor is freed.
        jpeg_destroy_compress(&state->compressor);
        MemFree(destination.buffer, LabelNewDelete);
    }
    MemFree(state, LabelTempThread);
    return written;
}
