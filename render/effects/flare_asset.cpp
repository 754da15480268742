/*
 * Fills in a flare asset's defaults and turns an image number into a texture rectangle.
 * FlareAtlasRect picks the cell by layout: 0 and 1 have hand-placed cells of mixed sizes, any
 * other value means a uniform grid, and halfTexel pulls edges inwards so that filtering does not
 * bleed in from a neighbouring image.
 */
#include "render/effects/flare_asset.h"

#include "objects/native_class_registration.h"

void FlareAsset::RegisterClass() { RegisterNativeClass<FlareAsset, NamedObject>("Flare"); }

void FlareAsset::Reset()
{
    NamedObject::Reset();
    elements.assign(1, FlareElement{0, 0.0f, DefaultElementSize, ColorRGBAf{1, 1, 1, 0}, 1, 0, 1, 1});
    useFog = 1;
    layout = 0;
}

FlareAtlasCorners FlareAtlasRect(uint32_t image, const Vector2f& halfTexel, int32_t layout)
{
    const float hx = halfTexel.x;
    const float hy = halfTexel.y;
    using namespace FlareLayout;
    if (layout == 0) {
        if (image == 0)
            return {{hx + LargeImageOffset, hy + LargeImageOffset}, {1.0f - hx, 0.5f - hy}};
        // Small cells sit two to a row in the half above v = 0.5: image 4 gives j = 3, column 1,
        // row 1, so u 0.5 to 1 and v 0.75 to 1 before the inset.
        const uint32_t j = image - 1;
        const float column = float(j & 1u);
        const float row = float(j >> 1);
        return {{hx + column * 0.5f, hy + row * 0.25f + 0.5f},
                {(column + 1.0f) * 0.5f - hx, (row + 1.0f) * 0.25f + 0.5f - hy}};
    }
    if (layout == 1) {
        if (image == 0)
            return {{0.0f, 0.0f}, {1.0f - hx, 0.5f - hy}};
        if (image == 1)
            return {{0.0f, MediumFirstBottom}, {0.5f - hx, MediumFirstTop - hy}};
        if (image == 2)
            return {{0.0f, MediumSecondBottom}, {0.5f - hx, 1.0f - hy}};
        const uint32_t j = image - 3;
        const float column = float(j & 1u);
        const float row = float(j >> 1);
        const float w = SmallCellWidth;
        return {{hx + column * w + 0.5f, hy + row * w * 0.5f + 0.5f},
                {(column + 1.0f) * w + 0.5f - hx, (row + 1.0f) * w * 0.5f + 0.5f - hy}};
    }
    // In 64 bits: a stored layout near INT32_MIN must not wrap.
    const int64_t n = int64_t(layout) - 1;
    // Layouts 0 and 1 have returned, so n is not 0. Layout 5 is a 4 by 4 grid, where image 6 lands
    // in column 2, row 1.
    const float cell = 1.0f / float(n);
    const int64_t signedImage = int32_t(image);
    const float column = float(signedImage % n);
    const float row = float(signedImage / n);
    return {{hx + column * cell, hy + row * cell}, {(column + 1.0f) * cell - hx, (row + 1.0f) * cell - hy}};
}
