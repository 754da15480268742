#pragma once
// The conversion engine: moves pixels from one image view into another, copying, converting
// between formats and rescaling a row at a time through the row converters and the row
// scaling kernels. Conversions between the byte and float families pass through ARGB32
// (format 5); float data is always scaled in a float format, bilinearly.
//
// Refusals: a pair without a converter or kernel (a compressed format, an unknown code) is
// reported once per blit, naming both formats, and nothing is written. Scaling between two
// different float formats is refused the same way. Empty images do nothing, silently.
//
// Fixed point: positions are 16.16; the stepping is computed in 64 bits, so views wider than
// 32767 pixels step as narrow ones do.
//
// Any thread; images are not locked and must not be written by another thread meanwhile.

#include <cstdint>

#include "graphics/image/image_reference.h"
#include "graphics/image/pixel_row_job.h"

// One blit's route from one format to another: directly, or into an intermediate row buffer
// and out of it. The plan owns its buffer; Release frees it.
struct RowConversionPlan {
    uint8_t twoStep = 0;
    PixelRowFunction first = nullptr;
    // Intermediate to destination; unused when twoStep is 0.
    PixelRowFunction second = nullptr;
    uint8_t* buffer = nullptr;
    // Pixels the buffer holds, not counting its zeroed guard pixel.
    uint32_t capacity = 0;
    uint32_t intermediateBytes = 0;

    static RowConversionPlan ForByteFormats(TextureFormatCode from, TextureFormatCode to);
    static RowConversionPlan ForFloatFormats(TextureFormatCode from, TextureFormatCode to);
    static RowConversionPlan FromByteToFloat(TextureFormatCode from, TextureFormatCode to);
    static RowConversionPlan FromFloatToByte(TextureFormatCode from, TextureFormatCode to);

    // Whether every function the plan calls exists.
    bool IsComplete() const { return first != nullptr && (twoStep == 0 || second != nullptr); }
    // Converts job.count pixels from job.source to job.destination.
    void ConvertRow(const PixelRowJob& job);
    void Release();
};

struct BilinearStepping {
    // 16.16 source position of the first destination pixel, and the advance per pixel.
    uint32_t start;
    uint32_t step;
};

// Mode 0 copies or converts the overlap, 1 scales with nearest, 2 with bilinear sampling;
// other modes act like 0.
void BlitImage(const ImageReference& source, const ImageReference& destination, int32_t filterMode);
// The whole source into the destination with its pixel (0, 0) at (x, y), clipped; mode 0.
void BlitImageAt(const ImageReference& source, const ImageReference& destination, int32_t x, int32_t y);
void BlitFloatImage(const ImageReference& source, const ImageReference& destination, int32_t filterMode);
// Bilinear scaling between two images of one float-family format.
void ScaleFloatImage(const ImageReference& source, const ImageReference& destination);
// Converts the overlap of the two images row by row with the plan, then releases it. An
// incomplete plan writes nothing and reports the pair.
void ConvertImageRows(const ImageReference& source, const ImageReference& destination, RowConversionPlan& plan);

bool HasDirectFloatConverter(TextureFormatCode from, TextureFormatCode to);
// Mode 0: the byte converter of the pair; 1: the nearest kernel for from's pixel size; 2: the
// bilinear kernel of from; null otherwise.
PixelRowFunction GetRowKernel(TextureFormatCode from, TextureFormatCode to, int32_t filterMode);
// The format scaling happens in; -1 when none. Nearest scaling works in the format of the
// narrower row, so that conversion runs on the fewer pixels.
TextureFormatCode ChooseScaleWorkingFormat(const ImageReference& source, const ImageReference& destination,
                                           int32_t filterMode);
BilinearStepping ComputeBilinearStepping(int32_t sourceSize, int32_t destinationSize);

// The byte-family scaling of BlitImage with its two plans given (modes 1 and 2): convertIn
// and convertOut say whether inPlan and outPlan are used. Both plans are released.
void ScaleByteImage(const ImageReference& source, const ImageReference& destination, int32_t filterMode,
                    TextureFormatCode working, PixelRowFunction kernel, bool convertIn, RowConversionPlan& inPlan,
                    bool convertOut, RowConversionPlan& outPlan);
