/*
 * Decodes a JPEG picture with libjpeg, pulling the compressed bytes through a read callback and
 * writing rows in one of five pixel layouts. Open allocates the state, creates the library object,
 * attaches the callback as its source and reads the header. Decode then writes the pixels and
 * tears the state down, so one Open serves one Decode. A library error jumps back to the setjmp of
 * the helper that is running, which returns false; the member functions turn that into the
 * decoder's error state and release everything through Destroy.
 */
#include <cstddef>
#include <cstdio>

#include <jpeglib.h>

#include <csetjmp>
#include <cstdint>
#include <cstring>

#include "core/memory/memory_manager.h"
#include "graphics/image/image_decoder.h"
#include "graphics/image/jpeg_error_manager.h"

// The library objects of one open JPEG decoder. As with PNG, the functions that call libjpeg
// set the jump point first and hold no object with a destructor across the calls.
struct JpegDecoderState {
    jpeg_decompress_struct decompressor;
    JpegErrorManager errors;
    // Set once the library object exists, so that Destroy knows whether there is one to destroy.
    uint8_t created = 0;
};

namespace {

struct JpegSource {
    // Must stay the first member: the callbacks cast the library's src pointer straight back to
    // JpegSource.
    jpeg_source_mgr manager;
    ImageDecoder::ReadCallback read;
    void* context;
    JOCTET* buffer;
};

constexpr JOCTET EndOfImage[2] = {0xFF, 0xD9};

// Nothing to prepare, since JpegSetMemorySource has filled the buffer already, but the library
// calls both hooks and needs them present.
void JpegInitSource(j_decompress_ptr) {}
void JpegTermSource(j_decompress_ptr) {}

// The reader never runs dry: a short read ends with an end-of-image marker, for which the
// buffer keeps two bytes beyond the read size (a read one byte short would otherwise write
// the marker past the buffer's end).
boolean JpegFillInputBuffer(j_decompress_ptr decompressor)
{
    auto* source = reinterpret_cast<JpegSource*>(decompressor->src);
    uint32_t got = source->read(source->context, source->buffer, JpegImageDecoder::SourceBufferSize);
    // A callback that claims more than it was asked for is held to the buffer's size, as the count
    // goes to the library unchecked.
    if (got > JpegImageDecoder::SourceBufferSize)
        got = JpegImageDecoder::SourceBufferSize;
    // A read of 0 bytes puts the marker at positions 0 and 1 and reports 2 bytes, so the library
    // always gets something to consume.
    if (got < JpegImageDecoder::SourceBufferSize) {
        source->buffer[got] = EndOfImage[0];
        source->buffer[got + 1] = EndOfImage[1];
        got += 2;
    }
    source->manager.next_input_byte = source->buffer;
    source->manager.bytes_in_buffer = got;
    return TRUE;
}

void JpegSkipInputData(j_decompress_ptr decompressor, long count)
{
    auto* source = reinterpret_cast<JpegSource*>(decompressor->src);
    if (count <= 0)
        return;
    size_t remaining = size_t(count);
    // Whole buffers are dropped until the rest lies inside the current one: skipping 300 with 100
    // buffered refills with 200 still to go. Past the end of the data a refill still brings the
    // two marker bytes, so the loop ends.
    while (remaining > source->manager.bytes_in_buffer) {
        remaining -= source->manager.bytes_in_buffer;
        JpegFillInputBuffer(decompressor);
    }
    source->manager.next_input_byte += remaining;
    source->manager.bytes_in_buffer -= remaining;
}

// The source manager and its buffer come from the library's pool and go with the object.
void JpegSetMemorySource(j_decompress_ptr decompressor, ImageDecoder::ReadCallback read, void* context)
{
    auto* source = static_cast<JpegSource*>((*decompressor->mem->alloc_small)(
        reinterpret_cast<j_common_ptr>(decompressor), JPOOL_PERMANENT, sizeof(JpegSource)));
    source->read = read;
    source->context = context;
    source->buffer = static_cast<JOCTET*>((*decompressor->mem->alloc_small)(
        reinterpret_cast<j_common_ptr>(decompressor), JPOOL_PERMANENT,
        JpegImageDecoder::SourceBufferSize + sizeof(EndOfImage)));
    source->manager.init_source = &JpegInitSource;
    source->manager.fill_input_buffer = &JpegFillInputBuffer;
    source->manager.skip_input_data = &JpegSkipInputData;
    source->manager.resync_to_restart = &jpeg_resync_to_restart;
    source->manager.term_source = &JpegTermSource;
    decompressor->src = &source->manager;
    JpegFillInputBuffer(decompressor);
}

bool OpenJpeg(JpegDecoderState& state, ImageDecoder::ReadCallback read, void* context)
{
    // The error manager and the jump point must both be ready before the create call, which can
    // itself fail through the error exit, for instance when the interface number or struct size
    // does not match the library's.
    state.decompressor.err = InstallJpegErrorManager(state.errors);
    if (setjmp(state.errors.jump) != 0)
        return false;
    jpeg_CreateDecompress(&state.decompressor, 62, sizeof(jpeg_decompress_struct));
    state.created = 1;
    JpegSetMemorySource(&state.decompressor, read, context);
    // TRUE demands a picture: a stream holding tables alone is a library error.
    return jpeg_read_header(&state.decompressor, TRUE) == JPEG_HEADER_OK && state.decompressor.image_height != 0;
}

// The extended colour spaces name the channels in memory order, and the library fills the alpha
// byte with 255. JCS_UNKNOWN marks a format this decoder does not write.
J_COLOR_SPACE OutputSpaceFor(TextureFormatCode format)
{
    switch (format) {
    case 3: return JCS_RGB;
    case 4: return JCS_EXT_RGBA;
    case 5: return JCS_EXT_ARGB;
    case 8: return JCS_EXT_BGR;
    case 14: return JCS_EXT_BGRA;
    default: return JCS_UNKNOWN;
    }
}

bool DecodeJpeg(JpegDecoderState& state, uint8_t* destination, int32_t rowBytes, bool bottomUp,
                TextureFormatCode format, int32_t width, int32_t height)
{
    // The jump point set in OpenJpeg died with that function's frame, so this call needs its own
    // before it touches the library.
    if (setjmp(state.errors.jump) != 0)
        return false;
    const J_COLOR_SPACE space = OutputSpaceFor(format);
    if (space == JCS_UNKNOWN)
        return false;
    jpeg_decompress_struct& decompressor = state.decompressor;
    decompressor.out_color_space = space;
    if (!jpeg_start_decompress(&decompressor))
        return false;
    // The library's output must be exactly the header's picture in rows that fit.
    if (int64_t(decompressor.output_width) != width || int64_t(decompressor.output_height) != height ||
        uint64_t(decompressor.output_width) * uint64_t(decompressor.output_components) > uint64_t(rowBytes))
        return false;
    while (decompressor.output_scanline < decompressor.output_height) {
        // With height 3 and bottomUp, scanline 0 goes to row 2 and scanline 2 to row 0. The
        // library advances output_scanline as it delivers a row, which also ends the loop.
        const size_t row = bottomUp ? size_t(height) - 1 - decompressor.output_scanline : decompressor.output_scanline;
        JSAMPROW target = destination + row * size_t(rowBytes);
        if (jpeg_read_scanlines(&decompressor, &target, 1) != 1)
            return false;
    }
    jpeg_finish_decompress(&decompressor);
    return true;
}

}  // namespace

JpegImageDecoder::~JpegImageDecoder() { Destroy(); }

void JpegImageDecoder::Destroy()
{
    if (state == nullptr)
        return;
    // The library object lives inside the state block and has to go first; its pools hold the
    // source manager and the read buffer.
    if (state->created != 0)
        jpeg_destroy_decompress(&state->decompressor);
    MemFree(state, LabelTempThread);
    state = nullptr;
}

void JpegImageDecoder::Open()
{
    Destroy();
    state = static_cast<JpegDecoderState*>(MemAlloc(sizeof(JpegDecoderState), 16, LabelTempThread, 0));
    // Zeroing clears created, which Destroy reads if opening fails before the library object
    // exists.
    std::memset(static_cast<void*>(state), 0, sizeof(JpegDecoderState));
    // The order matters: the header's sides are valid once OpenJpeg has succeeded.
    if (read == nullptr || !OpenJpeg(*state, read, readerContext) ||
        !AcceptSides(state->decompressor.image_width, state->decompressor.image_height)) {
        Fail();
        Destroy();
    }
}

void JpegImageDecoder::Decode(uint8_t* destination, int32_t rowBytes, bool bottomUp, TextureFormatCode format)
{
    if (errorFlag != 0 || state == nullptr)
        return;
    if (destination == nullptr || rowBytes <= 0 ||
        !DecodeJpeg(*state, destination, rowBytes, bottomUp, format, width, height))
        errorFlag = 1;
    // The state goes after success and failure alike, so a second Decode without Open returns at
    // the null test. After a failure the destination may hold some of the rows.
    Destroy();
}
