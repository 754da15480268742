#pragma once
// Decoders of PNG and JPEG files held in memory or behind a read callback, over libpng and
// libjpeg-turbo (API 62). A decoder is a short-lived local: construct, set the source (which
// opens the file and reads its header), Decode once, destroy.
//
// Library errors never escape: every libpng and libjpeg call runs under a jump point of the
// decoder, and an error sets the error flag and frees the library objects. Headers whose
// sides exceed MaximumSide (compared in 64 bits) are refused at Open, before anything of the
// picture is allocated. Decode writes rows of exactly width x bytes-per-pixel; a destination
// row shorter than what the library produces is refused.
//
// Rows: files store the top row first; with bottomUp the file's first row goes to the last
// destination row, as engine images store their bottom row first.
//
// No shared state; any thread, one decoder per thread.

#include <cstdint>

#include "graphics/image/texture_format.h"

class ImageDecoder {
public:
    // Delivers up to count bytes into buffer; answers how many came.
    using ReadCallback = uint32_t (*)(void* context, void* buffer, uint32_t count);

    // The largest side a header may declare.
    static constexpr int64_t MaximumSide = 16384;

    ImageDecoder() = default;
    ImageDecoder(const ImageDecoder&) = delete;
    ImageDecoder& operator=(const ImageDecoder&) = delete;
    virtual ~ImageDecoder() = default;

    // Reads from the bytes (which must outlive the decoder), then opens.
    void SetMemorySource(const void* bytes, uint32_t size);
    // Reads through the callback, then opens.
    void SetSource(void* context, ReadCallback callback);
    // Fills the destination (rowBytes apart) in the format: formats the decoder does not
    // produce set the error flag. Nothing once the error flag is set.
    virtual void Decode(uint8_t* destination, int32_t rowBytes, bool bottomUp, TextureFormatCode format) = 0;

    bool Failed() const { return errorFlag != 0; }
    int32_t GetWidth() const { return width; }
    int32_t GetHeight() const { return height; }

    // The read callback of a memory source.
    static uint32_t ReadFromMemory(void* context, void* buffer, uint32_t count);

protected:
    // Creates the library objects and reads the header; on failure sets the error flag, zeroes
    // the sides and frees the objects.
    virtual void Open() = 0;
    uint32_t Read(void* buffer, uint32_t count) { return read != nullptr ? read(readerContext, buffer, count) : 0; }
    // The sides of a header, or the error flag when they are 0 or above MaximumSide.
    bool AcceptSides(uint64_t headerWidth, uint64_t headerHeight);
    void Fail()
    {
        errorFlag = 1;
        width = 0;
        height = 0;
    }

    uint8_t errorFlag = 0;
    int32_t width = 0;
    int32_t height = 0;
    void* readerContext = nullptr;
    ReadCallback read = nullptr;

private:
    struct MemorySource {
        const uint8_t* bytes = nullptr;
        uint64_t remaining = 0;
    };
    MemorySource memory;
};

struct PngDecoderState;

class PngImageDecoder final : public ImageDecoder {
public:
    ~PngImageDecoder() override;
    // Formats 4 (RGBA), 5 (ARGB) and 14 (BGRA); a missing alpha is filled with 255.
    void Decode(uint8_t* destination, int32_t rowBytes, bool bottomUp, TextureFormatCode format) override;

    // Set (the default): libpng's own checksum policy, a bad checksum of a critical chunk is an
    // error. Clear: checksum errors are ignored and the data used. Set before the source.
    void SetKeepChecksumPolicy(bool keep) { keepChecksumPolicy = keep ? 1 : 0; }

    // The gamma decoded pixels are corrected to when the file states its own.
    static constexpr double ScreenGamma = 2.2;

protected:
    void Open() override;

private:
    void Destroy();

    PngDecoderState* state = nullptr;
    uint8_t keepChecksumPolicy = 1;
};

struct JpegDecoderState;

class JpegImageDecoder final : public ImageDecoder {
public:
    ~JpegImageDecoder() override;
    // Formats 3 (RGB), 4 (RGBA), 5 (ARGB), 8 (BGR) and 14 (BGRA).
    void Decode(uint8_t* destination, int32_t rowBytes, bool bottomUp, TextureFormatCode format) override;

    // Bytes the source manager asks the reader for at a time.
    static constexpr uint32_t SourceBufferSize = 65536;

protected:
    void Open() override;

private:
    void Destroy();

    JpegDecoderState* state = nullptr;
};
