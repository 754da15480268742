/*
 * Lays out source textures as leaves of a rectangle tree, then copies their pixels into one atlas
 * texture. Texture2D::PackTextures drops nulls and duplicates and hands the rest to
 * PackTexturesIntoAtlas, which picks a copy mode, sorts by area and retries TryLayout with a
 * larger atlas or smaller textures until each item has a leaf. The leaves then give both the
 * normalised rectangles and the copy positions, so the tree must stay alive until the copy is
 * done. Compressed modes move whole 4x4 blocks and need aligned leaves; the uncompressed mode
 * blits and can rescale.
 */
#include "graphics/texture/texture_atlas.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "core/log/report.h"
#include "core/memory/labelled_new.h"
#include "core/text/format_string.h"
#include "graphics/graphics_caps.h"
#include "graphics/image/image_passes.h"
#include "graphics/image/image_reference.h"
#include "graphics/texture/texture2d.h"
#include "graphics/texture/texture_image_data.h"

namespace {

// The root's margin inside the atlas (pixels), the tolerances under which a leaf is taken as
// it is (absolute, and as a share of the padding) and the leftover below which an aligned
// request takes the whole leaf.
constexpr float RootMargin = 0.0f;
constexpr float TakeTolerance = 0.5f;
constexpr float TakePaddingShare = 1.0f;
constexpr float AlignedTakeThreshold = 4.0f;
constexpr int32_t MinimumAtlasSize = 8;
constexpr int32_t MaximumShrinkSteps = 100;
// Sides below this are never halved nor shrunk.
constexpr int32_t SmallestScaledSide = 5;

constexpr TextureFormatCode DXT1 = 10;
constexpr TextureFormatCode DXT5 = 12;
constexpr TextureFormatCode RGBA32 = 4;

// Within one packing call the mode moves only from DXT1 towards DXT5 or Uncompressed, never back,
// so one unsuitable texture decides for the whole atlas.
enum class AtlasMode { Uncompressed, DXT1, DXT5 };

// The sizes are those to be packed, which may be smaller than the texture's own. The index is the
// slot in the caller's arrays and survives the sort. The leaf points into the tree and dangles
// once DeleteChildren has run.
struct PackedTexture {
    Texture2D* texture = nullptr;
    int32_t index = 0;
    int32_t width = 0;
    int32_t height = 0;
    AtlasNode* leaf = nullptr;
};

// Values of 1 or less give 1, 90 gives 128 and 128 stays 128. The 64-bit power lets the loop pass
// 2^31 without overflow before the result is capped to int32_t.
int32_t NextPowerOfTwo(int64_t value)
{
    int64_t power = 1;
    while (power < value)
        power *= 2;
    return int32_t(std::min<int64_t>(power, INT32_MAX));
}

// Rounds up to a block boundary: 66 becomes (66 + 3) / 4 * 4 = 68.
float AlignedTo4(float value) { return float((int32_t(value) + 3) / 4 * 4); }

// One layout attempt of every texture in order into a fresh W x H root.
bool TryLayout(AtlasNode& root, std::vector<PackedTexture>& packed, int32_t width, int32_t height, float padding,
               bool alignTo4)
{
    // This overwrites the child pointers without freeing them, so the caller must run
    // DeleteChildren on the root between attempts.
    root = AtlasNode{};
    root.width = float(width) - RootMargin;
    root.height = float(height) - RootMargin;
    for (PackedTexture& item : packed) {
        // The request points at these per-item copies, so whatever Insert does to the sizes leaves
        // the item unchanged.
        float requestWidth = float(item.width);
        float requestHeight = float(item.height);
        AtlasPackRequest request;
        request.width = &requestWidth;
        request.height = &requestHeight;
        request.paddingX = padding;
        request.paddingY = padding;
        request.alignTo4 = alignTo4 ? 1 : 0;
        item.leaf = AtlasNode::Insert(&root, request);
        // A failure leaves a partly filled tree, and later items keep leaf pointers from an
        // earlier attempt. Leaves may be read only after a successful attempt.
        if (item.leaf == nullptr)
            return false;
    }
    return true;
}

// One block row at a time, so that each copy's bounds are checked against what remains of the
// atlas level.
void CopyBlocksIntoAtlas(TextureFormatCode sourceFormat, TextureFormatCode atlasFormat, const uint8_t* source,
                         int32_t sourceWidth, int32_t sourceHeight, uint8_t* atlasLevel, uint64_t atlasLevelBytes,
                         int32_t atlasLevelWidth, int32_t x, int32_t y)
{
    // Offsets count blocks, not pixels, so x and y must be multiples of 4. In a DXT5 atlas 256
    // pixels wide a block row is 64 * 16 = 1024 bytes, so x = 8, y = 4 starts at 2 * 16 + 1 * 1024
    // = 1056.
    const uint32_t atlasBlockBytes = CompressedBlockBytes(atlasFormat);
    const uint32_t sourceBlockBytes = CompressedBlockBytes(sourceFormat);
    const uint64_t atlasPitch = uint64_t(atlasLevelWidth / 4) * atlasBlockBytes;
    const uint64_t sourcePitch = uint64_t((sourceWidth + 3) / 4) * sourceBlockBytes;
    const int32_t rows = (sourceHeight + 3) / 4;
    const uint64_t start = uint64_t(x / 4) * atlasBlockBytes + uint64_t(y / 4) * atlasPitch;
    for (int32_t row = 0; row < rows; ++row) {
        const uint64_t at = start + uint64_t(row) * atlasPitch;
        // Must come before the subtraction below: the remaining size is unsigned and would wrap to
        // a huge value once the offset passes the end of the level.
        if (at >= atlasLevelBytes)
            return;
        uint8_t* target = atlasLevel + at;
        const uint8_t* from = source + uint64_t(row) * sourcePitch;
        // Equal formats copy block for block. The other branch takes DXT1 into DXT5 for granted,
        // the one mixed pair that the mode choice in PackTexturesIntoAtlas admits.
        if (sourceFormat == atlasFormat)
            CopyCompressedBlocks(sourceFormat, from, size_t(sourcePitch), sourceWidth, 4, target,
                                 size_t(atlasLevelBytes - at), sourceWidth, 4, false);
        else
            ExpandDXT1ToDXT5(from, size_t(sourcePitch), sourceWidth, 4, target, size_t(atlasLevelBytes - at),
                             sourceWidth);
    }
}

void CopyCompressed(Texture2D& atlas, const std::vector<PackedTexture>& packed, TextureFormatCode atlasFormat)
{
    TextureImageData* atlasBlock = atlas.GetPixelData();
    for (const PackedTexture& item : packed) {
        TextureImageData* sourceBlock = item.texture->GetPixelData();
        if (sourceBlock == nullptr || !sourceBlock->HasBytes()) {
            ReportAt(FormatString("Texture '%s' has no pixels on the CPU and stays empty in the atlas",
                                  item.texture->GetName())
                         .c_str(),
                     ReportMode::Error, item.texture->GetInstanceId());
            continue;
        }
        const TextureFormatCode sourceFormat = sourceBlock->GetFormat();
        // The smallest of the three counts keeps the level offsets below valid in both the atlas
        // and the source.
        const int32_t levels = std::min({atlasBlock->GetMipCount(), item.texture->GetDataMipCount(),
                                         sourceBlock->GetMipCount()});
        int32_t x = int32_t(item.leaf->x), y = int32_t(item.leaf->y);
        int32_t leafWidth = int32_t(item.leaf->width), leafHeight = int32_t(item.leaf->height);
        int32_t atlasWidth = atlasBlock->GetWidth();
        // The block's own size serves here instead of the packed size, because halving or
        // shrinking any item switches the mode to Uncompressed.
        int32_t sourceWidth = sourceBlock->GetWidth(), sourceHeight = sourceBlock->GetHeight();
        for (int32_t level = 0; level < levels; ++level) {
            // A block cannot start inside another block, so copying ends at the first level whose
            // position is no longer a multiple of 4. A leaf at x = 8 is copied at 8 and 4 and
            // stops at 2; its smaller levels are not written here.
            if (x % 4 != 0 || y % 4 != 0 || leafWidth < 4 || leafHeight < 4)
                break;
            CopyBlocksIntoAtlas(sourceFormat, atlasFormat, sourceBlock->GetData() + sourceBlock->LevelOffset(0, level),
                                sourceWidth, sourceHeight, atlasBlock->GetData() + atlasBlock->LevelOffset(0, level),
                                atlasBlock->LevelSize(level), std::max(atlasWidth, 4), x, y);
            x /= 2;
            y /= 2;
            leafWidth /= 2;
            leafHeight /= 2;
            // A level narrower than 4 pixels still occupies a whole block, so the sizes stop
            // halving at 4.
            atlasWidth = std::max(atlasWidth / 2, 4);
            sourceWidth = std::max(sourceWidth / 2, 4);
            sourceHeight = std::max(sourceHeight / 2, 4);
        }
    }
}

void CopyUncompressed(Texture2D& atlas, const std::vector<PackedTexture>& packed, int32_t padding)
{
    // One scratch image serves every level that needs conversion and is freed once after the
    // loops.
    ImageReference temporary;
    const int32_t atlasLevels = atlas.GetPixelData()->GetMipCount();
    for (const PackedTexture& item : packed) {
        TextureImageData* sourceBlock = item.texture->GetPixelData();
        const int32_t levels = std::min(atlasLevels, item.texture->GetMipmapCount());
        int32_t x = int32_t(item.leaf->x), y = int32_t(item.leaf->y);
        int32_t leafWidth = int32_t(item.leaf->width), leafHeight = int32_t(item.leaf->height);
        int32_t width = item.width, height = item.height;
        for (int32_t level = 0; level < levels; ++level) {
            ImageReference atlasLevel;
            if (!atlas.GetWritableImage(atlasLevel, 0, level))
                break;
            // The leaf includes the padding, which is not halved per level, so the target can
            // become smaller than the source. A leaf of 102 with padding 2 and an item width of
            // 100 gives 100 at level 0, but min(51 - 2, 50) = 49 at level 1. The lower bound of 1
            // keeps small leaves from giving an empty target.
            const ImageReference target =
                atlasLevel.SubImage(x, y, std::min(std::max(leafWidth - padding, 1), width),
                                    std::min(std::max(leafHeight - padding, 1), height));
            ImageReference source;
            if (sourceBlock == nullptr || !sourceBlock->GetImage(source, 0, level)) {
                // When GetImage refuses a level, the pixels are extracted into an RGBA32 scratch
                // image of the item's size at this level.
                temporary.Reallocate(width, height, RGBA32, false);
                if (sourceBlock != nullptr && temporary.data != nullptr)
                    TextureImageData::ExtractImage(*sourceBlock, temporary, 2, true, 0);
                source = temporary;
            }
            // Mode 0 is used only when both sizes match; a shrunk item or a target narrowed by
            // padding takes mode 2.
            ImageReference::BlitWithMode(target, source,
                                         source.width == target.width && source.height == target.height ? 0 : 2);
            x /= 2;
            y /= 2;
            leafWidth /= 2;
            leafHeight /= 2;
            width = std::max(width / 2, 1);
            height = std::max(height / 2, 1);
        }
    }
    ImageReference::FreePixels(temporary.data);
}

}  // namespace

// ---- Tree ------------------------------------------------------------------------------------------

AtlasNode* AtlasNode::Insert(AtlasNode* node, Request& request)
{
    // Searches depth first: recursion covers the first child and the loop moves on to the second,
    // so a request tries the first side before the rest. At a free leaf that is large enough, the
    // loop splits and descends into the new first child until the leaf is close enough to the
    // request to be taken.
    while (node != nullptr) {
        if (node->first != nullptr) {
            if (AtlasNode* found = Insert(node->first, request))
                return found;
            node = node->second;
            continue;
        }
        if (node->used != 0)
            return nullptr;
        float& requestWidth = *request.width;
        float& requestHeight = *request.height;
        if (request.scaleToFit != 0) {
            float factorX = 1.0f, factorY = 1.0f;
            if ((node->edges & (EdgeLeft | EdgeRight)) == (EdgeLeft | EdgeRight) && requestWidth > node->width)
                factorX = node->width / requestWidth;
            if ((node->edges & (EdgeTop | EdgeBottom)) == (EdgeTop | EdgeBottom) && requestHeight > node->height)
                factorY = node->height / requestHeight;
            const float factor = std::min(factorX, factorY);
            requestWidth *= factor;
            requestHeight *= factor;
        }
        float paddingX = request.paddingX, paddingY = request.paddingY;
        // The half pixel absorbs float rounding, so a leaf cut to exactly request plus padding
        // still passes when the loop reaches it.
        bool fitsAcross = requestWidth <= node->width - paddingX + 0.5f;
        bool fitsDown = requestHeight <= node->height - paddingY + 0.5f;
        // At the atlas's edge the padding may fall outside it.
        if (!fitsAcross && (node->edges & EdgeRight) != 0 && node->width >= requestWidth) {
            paddingX = node->width - requestWidth;
            fitsAcross = true;
        }
        if (!fitsDown && (node->edges & EdgeBottom) != 0 && node->height >= requestHeight) {
            paddingY = node->height - requestHeight;
            fitsDown = true;
        }
        // Refusing before any split leaves the tree as it was, and the caller's loop goes on with
        // the sibling.
        if (!fitsAcross || !fitsDown)
            return nullptr;
        const float leftWidth = node->width - requestWidth;
        const float leftHeight = node->height - requestHeight;
        // The leaf's excess may be as large as the padding, since a leaf is cut to request plus
        // padding: 102 x 52 is taken for 100 x 50 with padding 2. With no padding the half-pixel
        // tolerance decides.
        const bool closeEnough = leftWidth <= std::max(TakeTolerance, paddingX * TakePaddingShare) &&
                                 leftHeight <= std::max(TakeTolerance, paddingY * TakePaddingShare);
        // Rounding to 4 can leave more excess than the padding. A request of 10 without padding
        // gets a leaf of 12; splitting that again at 12 would only recreate the same leaf, so it
        // is taken whole.
        const bool alignedTake =
            request.alignTo4 != 0 && leftWidth < AlignedTakeThreshold && leftHeight < AlignedTakeThreshold;
        if (closeEnough || alignedTake) {
            node->used = 1;
            return node;
        }
        AtlasNode* first = NewLabelled<AtlasNode>(LabelNewDelete);
        AtlasNode* second = NewLabelled<AtlasNode>(LabelNewDelete);
        // Cutting across the larger leftover first keeps the biggest free area in one piece. For
        // 100 x 50 with padding 2 in 256 x 256 the leftovers are 156 and 206, so the first cut is
        // at y = 52 and the next at x = 102, leaving 154 x 52 and 256 x 204 free.
        if (leftWidth > leftHeight) {
            float split = requestWidth + paddingX;
            if (request.alignTo4 != 0)
                split = AlignedTo4(split);
            *first = AtlasNode{nullptr, nullptr, node->x, node->y, split, node->height, 0,
                               node->edges & (EdgeTop | EdgeBottom | EdgeLeft)};
            *second = AtlasNode{nullptr, nullptr, node->x + split, node->y, node->width - split, node->height, 0,
                                node->edges & (EdgeTop | EdgeBottom | EdgeRight)};
        } else {
            float split = requestHeight + paddingY;
            if (request.alignTo4 != 0)
                split = AlignedTo4(split);
            *first = AtlasNode{nullptr, nullptr, node->x, node->y, node->width, split, 0,
                               node->edges & (EdgeLeft | EdgeRight | EdgeTop)};
            *second = AtlasNode{nullptr, nullptr, node->x, node->y + split, node->width, node->height - split, 0,
                                node->edges & (EdgeLeft | EdgeRight | EdgeBottom)};
        }
        node->first = first;
        node->second = second;
        node = first;
    }
    return nullptr;
}

// Frees the whole subtree through mutual recursion with Destroy but keeps the node itself, which
// suits a root on the stack. Clearing the pointers makes a second call harmless.
void AtlasNode::DeleteChildren(AtlasNode* node)
{
    if (node == nullptr)
        return;
    Destroy(node->first, true);
    Destroy(node->second, true);
    node->first = nullptr;
    node->second = nullptr;
}

void AtlasNode::Destroy(AtlasNode* node, bool free)
{
    if (node == nullptr)
        return;
    DeleteChildren(node);
    if (free)
        DeleteLabelled(node, LabelNewDelete);
}

// ---- Packing ---------------------------------------------------------------------------------------

bool PackTexturesIntoAtlas(Texture2D& atlas, int32_t maximumSize, int32_t count, Texture2D* const* textures,
                           Rectf* rectangles, int32_t padding, bool mipmapped)
{
    const int32_t limit = std::max(maximumSize, MinimumAtlasSize);
    AtlasMode mode = AtlasMode::DXT1;
    bool all16 = true;
    bool anyMips = false, anyNoMips = false;
    std::vector<PackedTexture> packed(size_t(std::max(count, 0)));
    for (int32_t i = 0; i < count; ++i) {
        PackedTexture& item = packed[size_t(i)];
        item.texture = textures[i];
        item.index = i;
        item.width = item.texture->GetDataWidth();
        item.height = item.texture->GetDataHeight();
        // Both sides halve together to keep the proportions: 4096 x 512 under a limit of 1024
        // becomes 1024 x 128. Blocks cannot be rescaled by copying, hence the switch to
        // Uncompressed.
        while ((item.width > limit && item.width >= SmallestScaledSide) ||
               (item.height > limit && item.height >= SmallestScaledSide)) {
            item.width = std::max(item.width / 2, 1);
            item.height = std::max(item.height / 2, 1);
            mode = AtlasMode::Uncompressed;
        }
        const TextureFormatCode format = item.texture->GetEffectiveFormat();
        if (format != 2 && format != 13)
            all16 = false;
        if (format != DXT1 && format != DXT5)
            mode = AtlasMode::Uncompressed;
        else if (format == DXT5 && mode == AtlasMode::DXT1)
            mode = AtlasMode::DXT5;
        (item.texture->HasMipMap() ? anyMips : anyNoMips) = true;
    }
    // A texture without mips would leave its area of the smaller levels unfilled, and
    // RebuildAndNotify regenerates levels only for an uncompressed atlas.
    if (anyMips && anyNoMips)
        mode = AtlasMode::Uncompressed;
    // Large textures go first, while wide areas are still unbroken. The 64-bit product keeps big
    // areas from overflowing, and the stable sort keeps equal areas in input order.
    std::stable_sort(packed.begin(), packed.end(), [](const PackedTexture& a, const PackedTexture& b) {
        return int64_t(a.width) * a.height > int64_t(b.width) * b.height;
    });

    int64_t total = 0;
    for (const PackedTexture& item : packed)
        total += int64_t(item.width) * item.height;
    // The first guess is the smallest near-square that holds the bare area: two 64 x 64 textures
    // total 8192, so the side of 90 gives width 128 and height 8192 / 128 = 64. Padding is not
    // counted, so the first attempts may fail and grow.
    const int64_t side = int64_t(std::sqrt(double(total)));
    int32_t width = std::max(std::min(limit, NextPowerOfTwo(side)), 1);
    int32_t height = std::max(std::min(limit, NextPowerOfTwo(int64_t(std::ceil(double(total) / width)))), 1);

    AtlasNode root;
    int32_t shrinks = 0;
    while (!TryLayout(root, packed, width, height, float(padding), mode != AtlasMode::Uncompressed)) {
        AtlasNode::DeleteChildren(&root);
        // Growth doubles the shorter side, or the height when they are equal: 128 x 64 goes to 128
        // x 128, then 256 x 128. Once one side is at the limit only the other grows, and textures
        // shrink only when neither can.
        if (width < limit) {
            if (height == limit)
                width *= 2;
            else if (width >= height)
                height *= 2;
            else
                width *= 2;
        } else if (height < limit) {
            height *= 2;
        } else {
            for (PackedTexture& item : packed)
                if (item.width >= SmallestScaledSide && item.height >= SmallestScaledSide) {
                    // Integer arithmetic rounds down, so 100 goes to 75 and then 56. The atlas
                    // keeps its size from here on.
                    item.width = item.width * 3 / 4;
                    item.height = item.height * 3 / 4;
                }
            // Leaving the compressed modes also drops the alignment to 4 in the next layout
            // attempt.
            mode = AtlasMode::Uncompressed;
            // The tree is already freed at this point, so returning leaks nothing.
            if (++shrinks > MaximumShrinkSteps)
                return false;
        }
    }

    for (const PackedTexture& item : packed) {
        Rectf& rectangle = rectangles[item.index];
        rectangle.x = item.leaf->x / float(width);
        // Uses the item's width, not the leaf's, so the padding stays outside the rectangle. An
        // item 100 wide at x = 102 in an atlas of 256 gets x = 102 / 256 and width 100 / 256.
        rectangle.width = (item.leaf->x + float(item.width)) / float(width) - rectangle.x;
        rectangle.y = item.leaf->y / float(height);
        rectangle.height = (item.leaf->y + float(item.height)) / float(height) - rectangle.y;
    }

    TextureFormatCode atlasFormat = Texture2D::FallbackFormat;
    if (mode == AtlasMode::DXT1)
        atlasFormat = DXT1;
    else if (mode == AtlasMode::DXT5)
        atlasFormat = DXT5;
    else if (all16)
        atlasFormat = GetGraphicsCaps().SupportsTextureFormat(2)    ? 2
                      : GetGraphicsCaps().SupportsTextureFormat(13) ? 13
                                                                    : Texture2D::FallbackFormat;
    const bool made = atlas.InitTexture(width, height, atlasFormat,
                                        anyMips || mipmapped ? Texture2D::CreateMipmapped : 0u, 1, -1);
    if (!made || atlas.GetPixelData() == nullptr || !atlas.GetPixelData()->HasBytes()) {
        ReportAt(FormatString("The atlas of %d x %d in format %d could not be made", width, height, atlasFormat).c_str(),
                 ReportMode::Error, atlas.GetInstanceId());
        AtlasNode::DeleteChildren(&root);
        return false;
    }
    // The copies write only inside the leaves, so the gaps between textures would otherwise hold
    // whatever the new buffer contained.
    std::memset(atlas.GetPixelData()->GetData(), 0, atlas.GetPixelData()->GetImageSize());
    if (mode != AtlasMode::Uncompressed)
        CopyCompressed(atlas, packed, atlasFormat);
    else
        CopyUncompressed(atlas, packed, padding);
    AtlasNode::DeleteChildren(&root);
    return true;
}

// ---- Texture2D entry points -------------------------------------------------------------------------

bool Texture2D::PackTextures(Texture2D& atlas, int32_t maximumSize, int32_t count, Texture2D* const* textures,
                             Rectf* rectangles, int32_t padding, bool apply, bool makeUnreadable)
{
    const int32_t deviceMaximum = GetGraphicsCaps().maxTextureSize;
    // A device maximum of zero or less counts as unknown and leaves the caller's limit in force.
    if (deviceMaximum > 0)
        maximumSize = std::min(maximumSize, deviceMaximum);
    // Each distinct texture is packed once and shared by its duplicates. Inputs A, null, B, A give
    // indices 0, -1, 1, 0, so both entries for A receive the same rectangle and the null entry
    // gets a default one.
    std::vector<Texture2D*> unique;
    std::vector<int32_t> indices(size_t(std::max(count, 0)), -1);
    for (int32_t i = 0; i < count; ++i) {
        if (textures[i] == nullptr) {
            rectangles[i] = Rectf{};
            continue;
        }
        const auto found = std::find(unique.begin(), unique.end(), textures[i]);
        indices[size_t(i)] = int32_t(found - unique.begin());
        if (found == unique.end())
            unique.push_back(textures[i]);
    }
    if (!unique.empty()) {
        std::vector<Rectf> uniqueRectangles(unique.size());
        if (!PackTexturesIntoAtlas(atlas, maximumSize, int32_t(unique.size()), unique.data(), uniqueRectangles.data(),
                                   padding, false))
            return false;
        for (int32_t i = 0; i < count; ++i)
            if (indices[size_t(i)] >= 0)
                rectangles[i] = uniqueRectangles[size_t(indices[size_t(i)])];
    }
    // Also runs when every input was null, in which case the atlas is rebuilt with the content it
    // already had.
    if (apply)
        atlas.RebuildAndNotify(makeUnreadable);
    return true;
}

void Texture2D::RebuildAndNotify(bool makeUnreadable)
{
    // Compressed atlases keep the levels copied from their sources.
    if (!TextureFormat::IsCompressed(GetEffectiveFormat()))
        RebuildMipMap();
    if (makeUnreadable) {
        // The flags must change after the mipmaps are rebuilt and before OnLoaded, so that the
        // load step sees their new values.
        SetReadable(false);
        SetUnreloadable(false);
    }
    OnLoaded(LoadMode::InPlace);
}
