#pragma once
// Upload planes: one image level taken out of a plain plane description instead of a pixel
// block, with crunched data decompressed on the way, and written into another plane as raw
// compressed blocks or through an image blit. The rules are those of
// TextureImageData::ExtractImage, which is built on them.
//
// Layout of a plane: image i at i x bytesPerImage, level m of an image at TotalSizeInBytes
// (width, height, format, m). byteCount is what the data really holds; every level read or
// written must lie inside it (a description that claims more is refused, not trusted).
//
// No state; any thread, on memory the caller owns.

#include <cstddef>
#include <cstdint>

#include "graphics/image/texture_format.h"

struct ImageReference;

struct UploadPlane {
    uint8_t* data = nullptr;
    uint64_t byteCount = 0;
    uint32_t bytesPerImage = 0;
    int32_t width = 0;
    int32_t height = 0;
    int32_t imageCount = 0;
    TextureFormatCode format = 0;
    int32_t mipCount = 1;

    // Level m of image i: its offset, and whether its bytes lie inside the data.
    uint64_t LevelOffset(int32_t image, int32_t mip) const;
    bool HoldsLevel(int32_t image, int32_t mip) const;
};

// The sides of level mip of a plane: each halved per level, never below 1.
int32_t PlaneLevelSide(int32_t side, int32_t mip);

// Image `image` of the source into the destination view: level 0, or with fit the level closest
// to the destination's size; a block-compressed level is decoded through a temporary image
// with sides raised to multiples of 4 and viewed at its true size; then blitted with blitMode,
// and with mode 0 the rest of the destination repeats the copy's edges. False when nothing was
// written (a crunch failure is reported; a decoding failure is not).
bool ExtractPlaneImage(const UploadPlane& source, const ImageReference& destination, int32_t blitMode, bool fit,
                       int32_t image);
// The plain DXT plane of a crunched one (same sides, image and mip counts), its data owned
// (LabelTempThread, free with FreePlaneData); false after one error report.
bool DecompressCrunchedPlane(const UploadPlane& source, UploadPlane& out);
void FreePlaneData(UploadPlane& plane);

// Level mip of image `image` of the destination plane, filled from the source: block by block
// from the source level that fits (keepCompressed and a compressed destination), else through
// ExtractPlaneImage with the fit flag (mode 2 when filtered, else 0). Nothing for a source
// without sides.
void CopyPlaneLevel(const UploadPlane& source, const UploadPlane& destination, int32_t image, int32_t mip,
                    bool keepCompressed, bool filtered);
// The blocks of the source level that fits width x height into destination (destinationBytes
// long), the rest zero; false when nothing fits.
bool CopyCompressedPlaneLevel(const UploadPlane& source, uint8_t* destination, size_t destinationBytes, int32_t width,
                              int32_t height, int32_t image);
