#pragma once
// GraphicsCaps: the process-wide record of what the current graphics device can do. The device
// fills it when it is created; FinishSetup then derives the two rendering-path flags and raises
// GlobalCallbacks list 14, and ClearTexts empties the five texts when the device is destroyed.
// The engine reads capabilities from these fields, never from the device's type.
//
// Written on the main thread while the device is created (and by tests); read-only afterwards,
// so any thread may read it.

#include <cstdint>

#include "core/containers/core_string.h"

// The per-texture-format support table covers format codes 0 to this - 1.
constexpr int32_t GraphicsCapsTextureFormatCount = 62;

// The most program types the record lists.
constexpr int32_t GraphicsCapsMaxProgramTypes = 10;

// The bytes of blendSupport: a separate alpha blend per target, the subtract operations (codes 1
// and 2), min and max (3 and 4), the logical operations (5 to 20), the advanced operations (21 to
// 35), and blending that differs per target.
constexpr int32_t BlendSupportSeparateAlpha = 0;
constexpr int32_t BlendSupportSubtract = 1;
constexpr int32_t BlendSupportMinMax = 2;
constexpr int32_t BlendSupportLogical = 3;
constexpr int32_t BlendSupportAdvanced = 4;
constexpr int32_t BlendSupportPerTarget = 5;

// What the device can do with render textures. Sample masks hold bit n when n samples work
// (bit 1 for single-sampled surfaces), per render-texture colour format (plain and sRGB) and per
// depth format. Until a device measures its own, the record holds the null device's profile:
// every format and kind up to 16384 pixels a side and 8 samples, multisampled surfaces and
// depth sampled as they are.
struct RenderTextureCaps {
    static constexpr int32_t FormatCount = 23;
    static constexpr int32_t DepthFormatCount = 3;
    static constexpr uint32_t UpToEightSamples = (1u << 1) | (1u << 2) | (1u << 4) | (1u << 8);

    RenderTextureCaps();

    // The largest side the device renders into; CanCreateRenderSurface compares against it.
    int32_t maxSize = 16384;
    uint8_t supportsFormat[FormatCount];
    uint8_t supportsExtendedUsage[FormatCount];
    uint32_t colorSampleMasks[FormatCount];
    uint32_t sRGBColorSampleMasks[FormatCount];
    uint32_t depthSampleMasks[DepthFormatCount];
    uint8_t supportsMipmaps = 1;
    uint8_t forbidsVolumeMips = 0;
    uint8_t supportsNonPowerOfTwo = 1;
    uint8_t supportsCube = 1;
    uint8_t supportsVolume = 1;
    uint8_t supportsVolumeWithoutExtendedUsage = 1;
    uint8_t supports2DArray = 1;
    uint8_t supportsCubeArray = 1;
    uint8_t supportsMultisample = 1;
    // Multisampled surfaces can be sampled as they are; without it they get a resolved copy.
    uint8_t samplesMultisampled = 1;
    // The depth surface of a colour texture can be sampled under its own texture id.
    uint8_t samplesDepthBesideColor = 1;
    // Colour formats 1 and 3 can be sampled as depth textures.
    uint8_t samplesDepthFormat = 1;
    uint8_t samplesShadowmapFormat = 1;
    // Rendering into a texture turns the image upside down unless the projection is flipped.
    uint8_t needsFlip = 0;
    // Clears go through the clear quad.
    uint8_t needsQuadClear = 0;
    // Native clears of a viewport smaller than the target work.
    uint8_t clearsPartialViewport = 1;
    // Depth format of the back buffer.
    int32_t backBufferDepthFormat = 2;
};

struct GraphicsCaps {
    // The five texts that describe the device; deviceName is named in requirement messages.
    CoreString deviceName;
    CoreString vendorName;
    CoreString versionText;
    CoreString driverText;
    CoreString extensionsText;

    int32_t shaderLevel = 20;
    // Programs built for another tier below AnyTier are skipped on this device.
    int32_t tier = 2;
    // The most texture and read-write bindings one program may use.
    int32_t maxTextureParameters = 8;
    int32_t maxUAVParameters = 0;
    int32_t maxRenderTargets = 1;
    int32_t maxTextureSize = 0;
    // The texture kinds beyond 2D and cube textures the device holds, and their limits; nothing
    // is claimed until a device reports.
    uint8_t supports3DTextures = 0;
    uint8_t supports2DArrayTextures = 0;
    uint8_t supportsCubeArrayTextures = 0;
    // Tiled textures whose tiles are filled one at a time.
    uint8_t supportsSparseTextures = 0;
    int32_t maxCubeMapSize = 0;
    // The most slices of a 2D array texture; a cube array spends six per cube.
    int32_t maxTextureArraySlices = 0;
    // The first flag goes to CalculateDeviceProjectionMatrix; the second chooses the reversed
    // depth scale of AdjustProjectionForDevice.
    uint8_t projectionFlag = 0;
    uint8_t reversedDepthFlag = 0;
    // The program types the device can run, the first programTypeCount of the list.
    int32_t programTypes[GraphicsCapsMaxProgramTypes] = {};
    int32_t programTypeCount = 0;
    // 1: vertex colours are stored with red and blue exchanged (bytes b, g, r, a).
    uint8_t needsSwappedVertexColors = 0;
    // Whether vertex channels may be stored as Float16 and SNorm8 components; meshes convert the
    // formats the device lacks to Float before upload. Back ends set what they take.
    uint8_t hasFloat16VertexChannels = 0;
    uint8_t hasSNorm8VertexChannels = 0;

    int32_t maxSwapInterval = 0;
    // Frames are drawn into an intermediate texture and then shown.
    uint8_t usesIntermediateTexture = 0;
    uint8_t supportsInstancing = 0;
    uint8_t supportsIndirectArguments = 0;
    uint8_t supportsMultisample = 0;
    // Quads draw as they are; without it dynamic geometry rewrites them as triangles.
    uint8_t supportsNativeQuads = 0;
    // Textures edited at run time (the font atlas) are written into their CPU-side pixel block,
    // which is then applied whole, instead of uploading each changed region to the device.
    uint8_t editsTexturesOnCpu = 0;
    // CopyTextureRegion copies texels between textures of one format on the device as they are;
    // without it, a copy whose result must be seen there is drawn.
    uint8_t copiesTextureRegions = 0;
    // The vertex channels (bit i channel i) the device must be fed even when a mesh lacks them;
    // dynamic batches generate them in their vertices.
    uint32_t requiredChannels = 0;
    // The vertex channels the device can feed from its default streams when a draw lacks them
    // (GraphicsDevice::GetDefaultVertexStream); only channels both required and defaultable are.
    uint32_t defaultableChannels = 0;

    // Blend features a pass's render state is checked against; BlendSupportSeparateAlpha says
    // whether each target's alpha may blend with another operation than its colour.
    uint8_t blendSupport[6] = {};
    // Renderer kind 1 fails its requirements without it.
    uint8_t requiredProgramFlag = 0;
    // Required for rendering path 2, with shaderLevel 30 or more.
    uint8_t pathTwoFlag = 0;
    // Grab passes run when above 0.
    int32_t grabSupport = 0;
    // Render textures can be made and drawn into (depth textures need them).
    uint8_t supportsRenderTextures = 1;
    // A target whose sky covers every pixel still has its colour cleared (tiled GPUs lose time
    // reloading a colour buffer they were not told to clear).
    uint8_t needsFullClear = 0;
    uint8_t supportsLinearColorSpace = 0;
    uint8_t supportsComputePrograms = 0;

    // ---- Shadows ----
    // Shadow maps can be rendered and sampled at all.
    uint8_t supportsShadows = 0;
    // Depth maps sample with a comparison against the reference depth (render-texture format
    // 3, Shadowmap); without it maps are plain depth (format 1) compared in the program.
    uint8_t supportsNativeShadowComparison = 0;
    // A Shadowmap-format map samples with comparison whatever the light's shadow type.
    uint8_t forcesShadowComparison = 0;
    // Point lights' cube maps: with cubeShadowsInColor the distance is encoded into an ARGB32
    // cube when supportsColorCubeShadows is set; otherwise the first float cube format of
    // RFloat, RGFloat and RHalf the device renders. None of them: point lights cast no shadow.
    uint8_t cubeShadowsInColor = 0;
    uint8_t supportsColorCubeShadows = 0;
    uint8_t supportsRFloatCubeShadows = 0;
    uint8_t supportsRGFloatCubeShadows = 0;
    uint8_t supportsRHalfCubeShadows = 0;
    // The device's class for shadow map sizes: from 2 on, maps get the larger size limits.
    int32_t largerShadowMapsValue = 0;
    // Directional shadows can be gathered into a screen-space mask by programs of at least
    // shadowShaderLevel (0: none); soft masks are blocked where the last flag is set.
    uint8_t supportsScreenSpaceShadows = 0;
    int32_t shadowShaderLevel = 0;
    uint8_t blocksSoftScreenSpaceShadows = 0;
    // Clip-space depth runs from -1 to 1 (OpenGL) rather than 0 to 1: a depth bias spans half
    // as much of the range, so local lights' shadow bias is doubled.
    uint8_t clipDepthMinusOneToOne = 0;
    // Derived by FinishSetup.
    // Vertex-lit lightmapped passes use the second lightmap encoding: with a device level above
    // 2, when this is set.
    uint8_t lightmapSecondEncoding = 0;
    uint8_t supportsRenderingPath2 = 0;
    uint8_t supportsRenderingPath3 = 0;
    // ChooseMultisampleCount fits sample counts into a share of videoMemoryMB only while this
    // is set; back ends that cannot report their memory leave it clear (no multisampling then).
    uint8_t budgetsMultisampleMemory = 0;
    // The device's video memory in megabytes, as the back end reports it.
    float videoMemoryMB = 0.0f;
    // The back buffer cannot be multisampled (cameras then draw it with one sample).
    uint8_t multisampleUnusableForBackBuffer = 0;
    // The single-pass stereo mode the device draws both eyes with when a target asks for it: 0
    // none, 1 side by side in one target, 2 instanced into the slices of an array target.
    int32_t singlePassStereoMode = 0;
    // Every blit binds its destination again, even one already bound.
    uint8_t alwaysRebindsTargets = 0;
    // Intermediate targets of image effects may be multisampled.
    uint8_t supportsMultisampledIntermediates = 0;
    // Rendering path 3 may render into an HDR target.
    uint8_t supportsDeferredWithHdr = 0;
    // The device skins meshes itself (CreateSkinState, SkinOnDevice); without it skinned
    // renderers ask for no skin state and deform on CPU jobs.
    uint8_t supportsDeviceSkinning = 0;
    // Renderer kind 1 needs bit 2 of A, bit 8 of B and bit 8 of C.
    uint32_t capabilityBitsA = 0;
    uint32_t capabilityBitsB = 0;
    uint32_t capabilityBitsC = 0;
    // Program model versions of renderer kind 1: major in the high byte, minor in the low byte.
    uint16_t firstProgramVersion = 0;
    uint16_t secondProgramVersion = 0;
    // Renderer kind 2: below 3 selects the lower program platform.
    int32_t featureLevel = 0;
    // Renderer kinds 8, 11 and 17: the device family level (1 to 4).
    int32_t deviceLevel = 0;
    int32_t apiVersionMajor = 0;
    int32_t apiVersionMinor = 0;
    // The word GraphicsDevice::SetCapsValue stores.
    int32_t deviceWord = 0;

    // 1 where the device can take textures of the format code; the device fills it.
    uint8_t supportsTextureFormat[GraphicsCapsTextureFormatCount] = {};
    // How far textures may keep sizes that are not powers of two: 0 never, 1 without mipmaps
    // (restricted), 2 always (full).
    int32_t npotLevel = 0;
    // Block-compressed textures need power-of-two sizes (read while npotLevel is below 2).
    uint8_t compressedTexturesNeedPowerOfTwo = 0;
    // Textures of the half formats (15 to 17) and of the float formats (6, 18 to 20, 23) can be
    // sampled with filtering.
    uint8_t supportsHalfFiltering = 0;
    uint8_t supportsFloatFiltering = 0;

    RenderTextureCaps renderTextures;

    // True when the record lists the program type.
    bool SupportsProgramType(int32_t programType) const;
    // False for a code outside the table.
    bool SupportsTextureFormat(int32_t format) const;

    // Path 2: shaderLevel at least 30, pathTwoFlag set, and the platform's version number 0
    // (none, as on Linux) or at least 450; path 3: path 2 and more than 3 render targets.
    // Then raises GlobalCallbacks list 14.
    void FinishSetup();
    // FinishSetup with the platform's version number given (0: none).
    void FinishSetupWithVersion(int32_t platformVersion);
    // Empty when the main device (renderer kind rendererKind for the second form) meets the
    // minimum requirements, else the reason, naming the device. Reads the active colour space.
    CoreString CheckMinimumRequirements() const;
    CoreString CheckMinimumRequirementsFor(int32_t rendererKind) const;
    // Empties the five texts.
    void ClearTexts();
};

// The one record.
GraphicsCaps& GetGraphicsCaps();
