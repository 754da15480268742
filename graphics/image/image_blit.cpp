/*
 * Copies, converts and scales images row by row between pixel formats. BlitImage picks the
 * cheapest route: a plain row copy, a conversion through a RowConversionPlan, or scaling with a
 * row kernel in one working format, with conversions before or after it as needed. Pairs involving
 * a float format go to BlitFloatImage, which scales on the float side. Plans hold a lazily
 * allocated intermediate row, so whoever runs one must release it when the pass ends. Scaling
 * positions are 16.16 fixed point, with the source row in the upper half and the blend fraction in
 * the lower.
 */
#include "graphics/image/image_blit.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "core/log/report.h"
#include "core/memory/memory_manager.h"
#include "graphics/image/pixel_row_converters.h"
#include "graphics/image/row_scaling_kernels.h"

namespace {

using namespace PixelRowConverters;

// Negative sizes count as empty as well. The blit and float scaling entry points test this first,
// which keeps zero sizes away from the divisions that compute the steps.
bool IsEmpty(const ImageReference& image)
{
    return image.width <= 0 || image.height <= 0 || image.data == nullptr;
}

// Grey is answered here with one byte; the row buffers and copy lengths below are sized from this
// result.
uint32_t PixelBytes(TextureFormatCode format)
{
    return format == GreyFormat ? 1 : TextureFormat::BytesPerPixel(format);
}

void ReportMissingConverter(TextureFormatCode from, TextureFormatCode to)
{
    char message[128];
    std::snprintf(message, sizeof(message), "Cannot convert pixels from format %d to format %d", int(from), int(to));
    Report(message, 0, "", 0, ReportMode::Error, 0, 0, 0);
}

RowConversionPlan DirectPlan(PixelRowFunction function)
{
    RowConversionPlan plan;
    plan.first = function;
    return plan;
}

// Either function may be null when a converter is missing, which is why plans are tested with
// IsComplete before a row is converted.
RowConversionPlan TwoStepPlan(PixelRowFunction first, PixelRowFunction second, TextureFormatCode intermediate)
{
    RowConversionPlan plan;
    plan.twoStep = 1;
    plan.first = first;
    plan.second = second;
    plan.intermediateBytes = PixelBytes(intermediate);
    return plan;
}

// The offset is computed in 64 bits so that large images do not overflow it.
uint8_t* RowAt(const ImageReference& image, int64_t row)
{
    return image.data + row * int64_t(image.rowBytes);
}

// Nearest stepping for one axis: the centre of every destination pixel.
BilinearStepping NearestStepping(int32_t sourceSize, int32_t destinationSize)
{
    // Starting half a step in samples the middle of each destination pixel: 8 to 4 has step 2.0
    // and start 1.0, reading 1, 3, 5 and 7. As the step is rounded down, the last position stays
    // below sourceSize. destinationSize must not be 0.
    const uint64_t step = (uint64_t(sourceSize) << 16) / uint64_t(destinationSize);
    return {uint32_t(step / 2), uint32_t(step)};
}

}  // namespace

// ---- Plans -------------------------------------------------------------------------------

RowConversionPlan RowConversionPlan::ForByteFormats(TextureFormatCode from, TextureFormatCode to)
{
    // A single converter saves a pass and the intermediate row; otherwise the pair meets in
    // ByteHub, and the plan is incomplete if either half is missing.
    if (PixelRowFunction direct = ByteConverter(from, to))
        return DirectPlan(direct);
    return TwoStepPlan(ByteConverter(from, ByteHub), ByteConverter(ByteHub, to), ByteHub);
}

RowConversionPlan RowConversionPlan::ForFloatFormats(TextureFormatCode from, TextureFormatCode to)
{
    if (HasDirectFloatConverter(from, to))
        return DirectPlan(FloatConverter(from, to));
    return TwoStepPlan(FloatConverter(from, FloatHub), FloatConverter(FloatHub, to), FloatHub);
}

RowConversionPlan RowConversionPlan::FromByteToFloat(TextureFormatCode from, TextureFormatCode to)
{
    // Only converters out of the hub lead from bytes to floats, so any other byte format first
    // becomes ByteHub. If the hub has no converter to the target, the two-step plan carries a null
    // second step.
    if (from == ByteHub && FromByteHub(to) != nullptr)
        return DirectPlan(FromByteHub(to));
    return TwoStepPlan(ByteConverter(from, ByteHub), FromByteHub(to), ByteHub);
}

RowConversionPlan RowConversionPlan::FromFloatToByte(TextureFormatCode from, TextureFormatCode to)
{
    // The mirror case: floats reach bytes only at the hub, and a second converter takes them to
    // other byte formats.
    if (to == ByteHub && ToByteHub(from) != nullptr)
        return DirectPlan(ToByteHub(from));
    return TwoStepPlan(ToByteHub(from), ByteConverter(ByteHub, to), ByteHub);
}

// Runs one row, through the plan's own buffer when two steps are needed. The buffer is kept
// between calls, so an image with rows of equal length allocates once.
void RowConversionPlan::ConvertRow(const PixelRowJob& job)
{
    if (twoStep == 0) {
        first(job);
        return;
    }
    // Capacity is counted in pixels. The old contents are never needed, so the buffer is freed and
    // replaced rather than grown with a copy.
    if (capacity < job.count) {
        OperatorDelete(buffer);
        const size_t bytes = (size_t(job.count) + 1) * intermediateBytes;
        buffer = static_cast<uint8_t*>(OperatorNewArray(bytes));
        // One pixel beyond the row is allocated and cleared, so a read just past the count finds
        // zeros inside the buffer.
        std::memset(buffer + size_t(job.count) * intermediateBytes, 0, intermediateBytes);
        capacity = job.count;
    }
    // Copying the job keeps its count and other settings; only the meeting point is redirected, so
    // the second step still writes to the caller's destination.
    PixelRowJob into = job;
    into.destination = buffer;
    first(into);
    PixelRowJob out = job;
    out.source = buffer;
    second(out);
}

// Clearing both members makes a second release harmless to the old buffer, which matters because
// BlitFloatImage releases a plan that ConvertImageRows has already released. It also makes a later
// ConvertRow allocate again.
void RowConversionPlan::Release()
{
    OperatorDelete(buffer);
    buffer = nullptr;
    capacity = 0;
}

// ---- Kernels and formats -----------------------------------------------------------------

bool HasDirectFloatConverter(TextureFormatCode from, TextureFormatCode to)
{
    return FloatConverter(from, to) != nullptr;
}

// Filter 0 converts between the two formats. Filters 1 and 2 scale within one format and ignore
// the target, so callers pass the working format twice. Null means no kernel, on which BlitImage
// falls back to ByteHub.
PixelRowFunction GetRowKernel(TextureFormatCode from, TextureFormatCode to, int32_t filterMode)
{
    switch (filterMode) {
    case 0: return ByteConverter(from, to);
    case 1: return IsByteFamily(from) ? RowScalingKernels::Nearest(PixelBytes(from)) : nullptr;
    case 2: return RowScalingKernels::ByteBilinear(from);
    default: return nullptr;
    }
}

TextureFormatCode ChooseScaleWorkingFormat(const ImageReference& source, const ImageReference& destination,
                                           int32_t filterMode)
{
    if (source.format == destination.format)
        return source.format;
    // Nearest scaling converts on the narrower side: going from 800 to 200 pixels it works in the
    // source format and converts only 200 per output row. Equal widths choose the destination
    // format.
    if (filterMode == 1)
        return source.width > destination.width ? source.format : destination.format;
    // The first entry matching either side wins, so formats 3 and 14 are scaled in 14. With no
    // match the result is -1, and BlitImage takes ByteHub.
    static constexpr TextureFormatCode Preferred[] = {5, 1000, 14, 4, 3, 8, 7, 2, 13, 1, GreyFormat};
    for (TextureFormatCode format : Preferred)
        if (format == source.format || format == destination.format)
            return format;
    return -1;
}

BilinearStepping ComputeBilinearStepping(int32_t sourceSize, int32_t destinationSize)
{
    // Shrinking aligns pixel centres, hence the half pixel (32768) subtracted from half a step. 8
    // to 4 gives step 2.0 and start 0.5, blending 0 with 1, then 2 with 3. The step is at least
    // 1.0 here, so the start cannot go negative.
    if (destinationSize < sourceSize) {
        const int64_t step = (int64_t(sourceSize) << 16) / destinationSize;
        return {uint32_t(step / 2 - 32768), uint32_t(step)};
    }
    // Otherwise the first and last pixels of both sides are aligned: 4 to 8 steps by 3 / 7, or
    // 28086, and ends at 196602, just under row 3. The lower bound on the divisor covers a
    // destination of one pixel.
    const uint64_t step = (uint64_t(std::max(sourceSize - 1, 0)) << 16) / uint64_t(std::max(destinationSize - 1, 1));
    return {0, uint32_t(step)};
}

// ---- Row passes --------------------------------------------------------------------------

void ConvertImageRows(const ImageReference& source, const ImageReference& destination, RowConversionPlan& plan)
{
    // The plan is released on this path as well as after the loop, so callers get it back without
    // a buffer either way.
    if (!plan.IsComplete()) {
        ReportMissingConverter(source.format, destination.format);
        plan.Release();
        return;
    }
    // Sizes may differ, but nothing is scaled: only the common top-left area is converted and the
    // rest of the destination keeps its pixels.
    const int32_t rows = std::min(source.height, destination.height);
    PixelRowJob job;
    job.count = uint32_t(std::min(source.width, destination.width));
    for (int32_t row = 0; row < rows; ++row) {
        job.source = RowAt(source, row);
        job.destination = RowAt(destination, row);
        plan.ConvertRow(job);
    }
    plan.Release();
}

// Scales in the working format, converting source rows on the way in and finished rows on the way
// out only where asked. It releases both plans, so the caller must not expect their buffers to
// survive.
void ScaleByteImage(const ImageReference& source, const ImageReference& destination, int32_t filterMode,
                    TextureFormatCode working, PixelRowFunction kernel, bool convertIn, RowConversionPlan& inPlan,
                    bool convertOut, RowConversionPlan& outPlan)
{
    const BilinearStepping x = filterMode == 2 ? ComputeBilinearStepping(source.width, destination.width)
                                               : NearestStepping(source.width, destination.width);
    const BilinearStepping y = filterMode == 2 ? ComputeBilinearStepping(source.height, destination.height)
                                               : NearestStepping(source.height, destination.height);
    // One block for every row buffer: input rows A (and B for bilinear), then the output row.
    const size_t bytesPerPixel = PixelBytes(working);
    // One row size serves input and output buffers, so it follows the wider side that needs
    // converting, plus one spare pixel.
    const size_t pixels = size_t(std::max(convertIn ? source.width : 0, convertOut ? destination.width : 0)) + 1;
    const size_t rowSize = pixels * bytesPerPixel;
    const int32_t inputRows = convertIn ? (filterMode == 2 ? 2 : 1) : 0;
    uint8_t* block = nullptr;
    if (convertIn || convertOut)
        block = static_cast<uint8_t*>(OperatorNewArray(rowSize * size_t(inputRows + (convertOut ? 1 : 0))));
    // Without any conversion there is no block, and the row pointers stay null: the kernel
    // then reads and writes the images' own rows.
    uint8_t* rowA = block;
    // Only the convertIn path uses the input row pointers. For nearest, B is the same memory as A
    // and is never filled separately.
    uint8_t* rowB = block != nullptr && filterMode == 2 ? block + rowSize : block;
    uint8_t* output = block != nullptr ? block + rowSize * size_t(inputRows) : nullptr;
    // Source row numbers currently converted in A and B; -1 matches no row, so the first pass
    // always converts.
    int64_t heldA = -1, heldB = -1;

    PixelRowJob convert;
    // Whole source rows are converted, since the kernel picks its columns from across the full
    // width.
    convert.count = uint32_t(source.width);
    PixelRowJob job;
    job.count = uint32_t(destination.width);
    job.xStart = x.start;
    job.xStep = x.step;
    PixelRowJob out;
    out.source = output;
    out.count = uint32_t(destination.width);
    uint32_t position = y.start;
    for (int32_t i = 0; i < destination.height; ++i, position += y.step) {
        const int64_t row0 = position >> 16;
        // The lower row is clamped at the last source row, so blending there uses the same row
        // twice.
        const int64_t row1 = row0 + 1 < source.height ? row0 + 1 : row0;
        if (convertIn) {
            if (row0 != heldA) {
                // When the position moves down one source row, the old lower row becomes the upper
                // one. Swapping the buffers with their row numbers reuses it, so enlarging
                // converts a source row once instead of for every output row. Nearest leaves heldB
                // at -1 and never gets here.
                if (row0 == heldB) {
                    std::swap(rowA, rowB);
                    std::swap(heldA, heldB);
                } else {
                    convert.source = RowAt(source, row0);
                    convert.destination = rowA;
                    inPlan.ConvertRow(convert);
                    heldA = row0;
                }
            }
            // At the bottom edge the lower row is the upper one, already held in A.
            const bool lowerInA = row1 == heldA;
            if (filterMode == 2 && !lowerInA && row1 != heldB) {
                convert.source = RowAt(source, row1);
                convert.destination = rowB;
                inPlan.ConvertRow(convert);
                heldB = row1;
            }
            // The pointers are set anew for each row because a swap may have exchanged the
            // buffers.
            job.source = rowA;
            job.nextSource = filterMode == 2 && !lowerInA ? rowB : rowA;
        } else {
            job.source = RowAt(source, row0);
            job.nextSource = RowAt(source, row1);
        }
        job.destination = convertOut ? output : RowAt(destination, i);
        // The low 16 bits are how far the position lies between the two rows: 0x8000 is halfway.
        job.yFraction = position & 0xFFFF;
        kernel(job);
        if (convertOut) {
            out.destination = RowAt(destination, i);
            outPlan.ConvertRow(out);
        }
    }
    OperatorDelete(block);
    inPlan.Release();
    outPlan.Release();
}

// ---- Entry points ------------------------------------------------------------------------

void BlitImage(const ImageReference& source, const ImageReference& destination, int32_t filterMode)
{
    if (IsEmpty(source) || IsEmpty(destination))
        return;
    // A size difference alone does not cause scaling; with any filter other than 1 or 2 the common
    // area is copied or converted unscaled.
    const bool sizesDiffer = source.width != destination.width || source.height != destination.height;
    const bool scaling = sizesDiffer && (filterMode == 1 || filterMode == 2);
    // Equal formats need no converter. Only pixel bytes are moved, leaving row padding alone, and
    // memmove permits the two ranges of a row to overlap.
    if (source.format == destination.format && !scaling) {
        const int32_t rows = std::min(source.height, destination.height);
        const size_t bytes = size_t(std::min(source.width, destination.width)) * PixelBytes(source.format);
        for (int32_t row = 0; row < rows; ++row)
            std::memmove(RowAt(destination, row), RowAt(source, row), bytes);
        return;
    }
    if (IsFloatFamily(source.format) || IsFloatFamily(destination.format)) {
        BlitFloatImage(source, destination, filterMode);
        return;
    }
    if (!scaling) {
        RowConversionPlan plan = RowConversionPlan::ForByteFormats(source.format, destination.format);
        ConvertImageRows(source, destination, plan);
        return;
    }
    TextureFormatCode working = ChooseScaleWorkingFormat(source, destination, filterMode);
    PixelRowFunction kernel = working < 0 ? nullptr : GetRowKernel(working, working, filterMode);
    // Reached when no preferred format matched or the chosen one has no kernel. The conversion
    // flags must be computed after this, as the working format may have changed.
    if (kernel == nullptr) {
        working = ByteHub;
        kernel = GetRowKernel(working, working, filterMode);
    }
    const bool convertIn = source.format != working;
    const bool convertOut = working != destination.format;
    RowConversionPlan inPlan = convertIn ? RowConversionPlan::ForByteFormats(source.format, working) : RowConversionPlan{};
    RowConversionPlan outPlan =
        convertOut ? RowConversionPlan::ForByteFormats(working, destination.format) : RowConversionPlan{};
    // Only the plans that will be used are tested. No row has run yet, so there is no buffer to
    // release on this return.
    if ((convertIn && !inPlan.IsComplete()) || (convertOut && !outPlan.IsComplete())) {
        ReportMissingConverter(source.format, destination.format);
        return;
    }
    ScaleByteImage(source, destination, filterMode, working, kernel, convertIn, inPlan, convertOut, outPlan);
}

void BlitFloatImage(const ImageReference& source, const ImageReference& destination, int32_t filterMode)
{
    const bool sizesDiffer = source.width != destination.width || source.height != destination.height;
    const bool scaling = sizesDiffer && (filterMode == 1 || filterMode == 2);
    const bool sourceFloat = IsFloatFamily(source.format);
    const bool destinationFloat = IsFloatFamily(destination.format);
    if (sourceFloat && destinationFloat) {
        // Scaling between float formats always uses the bilinear kernel, whichever filter was
        // asked for, and requires equal formats.
        if (scaling) {
            ScaleFloatImage(source, destination);
        } else {
            RowConversionPlan plan = RowConversionPlan::ForFloatFormats(source.format, destination.format);
            ConvertImageRows(source, destination, plan);
        }
        return;
    }
    RowConversionPlan plan = sourceFloat ? RowConversionPlan::FromFloatToByte(source.format, destination.format)
                                         : RowConversionPlan::FromByteToFloat(source.format, destination.format);
    // Testing here avoids allocating and scaling a temporary image that could not be converted.
    if (!plan.IsComplete()) {
        ReportMissingConverter(source.format, destination.format);
        return;
    }
    if (!scaling) {
        ConvertImageRows(source, destination, plan);
        return;
    }
    // Float data is scaled in its float format: before the conversion when the source is
    // float, after it otherwise.
    ImageReference temporary;
    // A float source is scaled to the destination size in its own format, then converted.
    if (sourceFloat) {
        temporary.Reset(destination.width, destination.height, source.format);
        if (temporary.data != nullptr) {
            ScaleFloatImage(source, temporary);
            ConvertImageRows(temporary, destination, plan);
        }
    } else {
        // A byte source is converted at its own size, so the temporary has the source dimensions
        // and the destination's float format.
        temporary.Reset(source.width, source.height, destination.format);
        if (temporary.data != nullptr) {
            ConvertImageRows(source, temporary, plan);
            ScaleFloatImage(temporary, destination);
        }
    }
    plan.Release();
    // The temporary's pixels belong to this function, so both scaling branches come together here
    // to free them.
    ImageReference::FreePixels(temporary.data);
}

void ScaleFloatImage(const ImageReference& source, const ImageReference& destination)
{
    // One kernel both reads and writes the rows, so a single format has to describe both images.
    if (source.format != destination.format) {
        Report("Scaling a float image needs equal source and destination formats", 0, "", 0, ReportMode::Error, 0,
               0, 0);
        return;
    }
    if (IsEmpty(source) || IsEmpty(destination))
        return;
    const PixelRowFunction kernel = RowScalingKernels::FloatBilinear(source.format);
    if (kernel == nullptr) {
        ReportMissingConverter(source.format, destination.format);
        return;
    }
    const BilinearStepping x = ComputeBilinearStepping(source.width, destination.width);
    const BilinearStepping y = ComputeBilinearStepping(source.height, destination.height);
    PixelRowJob job;
    job.count = uint32_t(destination.width);
    job.xStart = x.start;
    job.xStep = x.step;
    uint32_t position = y.start;
    for (int32_t i = 0; i < destination.height; ++i, position += y.step) {
        const int64_t row0 = position >> 16;
        const int64_t row1 = row0 + 1 < source.height ? row0 + 1 : row0;
        job.source = RowAt(source, row0);
        job.nextSource = RowAt(source, row1);
        // Float kernels take the row blend as a fraction from 0 to just below 1: 49152 becomes
        // 0.75.
        job.yWeight = float(position & 0xFFFF) / 65536.0f;
        job.destination = RowAt(destination, i);
        kernel(job);
    }
}

// Places the source with its top-left corner at (x, y), which may be negative, and clips it to the
// destination without scaling.
void BlitImageAt(const ImageReference& source, const ImageReference& destination, int32_t x, int32_t y)
{
    // Edges are in destination coordinates and 64 bits wide, so adding the offset cannot overflow.
    // A source 10 wide at x = -3 in a destination 8 wide gives right = 7, x0 = 0 and width 7, read
    // from source column 3.
    const int64_t right = std::min<int64_t>(int64_t(source.width) + x, destination.width);
    const int64_t bottom = std::min<int64_t>(int64_t(source.height) + y, destination.height);
    const int64_t x0 = std::max(x, 0), y0 = std::max(y, 0);
    const int64_t width = std::max<int64_t>(right - x0, 0), height = std::max<int64_t>(bottom - y0, 0);
    // An image wholly outside the destination ends with width or height 0 here, before any pointer
    // is formed.
    if (width == 0 || height == 0 || source.data == nullptr || destination.data == nullptr)
        return;
    // The views point into the callers' pixels and keep their row strides, so nothing is copied
    // before the blit.
    ImageReference destinationView, sourceView;
    destinationView.Init(int32_t(width), int32_t(height), destination.rowBytes, destination.format,
                         destination.data + y0 * destination.rowBytes +
                             x0 * int64_t(TextureFormat::BytesPerPixel(destination.format)));
    sourceView.Init(int32_t(width), int32_t(height), source.rowBytes, source.format,
                    source.data + (y0 - y) * source.rowBytes +
                        (x0 - x) * int64_t(TextureFormat::BytesPerPixel(source.format)));
    BlitImage(sourceView, destinationView, 0);
}
