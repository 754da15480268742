#pragma once
// The operation table of GraphicsDevice: slots 1 to 237 in slot order (slot 0 is the
// destructor), listed once. Each entry is
//   X(slot, kind, result, name, (parameters), (argument names))
// and kind says who gives the slot its behaviour:
//   Base  the device base implements it (transform state, render-target queries, texture
//         ids, the write jobs, immediate mode, the second flag byte, the stereo mode);
//   Null  the base reports it unsupported; the null device answers it with a defined value
//         (readiness, status, fresh handles, CPU-backed buffers and surfaces, the
//         viewport, device skinning run by the CPU kernels into those buffers);
//   Open  the base reports it unsupported; the null device accepts it and does nothing.
// GraphicsDevice declares one virtual member per entry, in this order, so the slot number of
// an operation is its place in the table; the recording device logs every entry by number.
// The ReservedOperation entries keep the numbering: no engine code calls them.
//
// The native buffer queries (179, 180) answer a value that names the buffer to the back end's own
// API (the GL buffer name; an opaque token on the null devices), never a memory address: scripts
// receive it.
//
// The device event operation (214) hands each event, on the calling thread and in the order sent,
// to the device event receiver (graphics/device_event_receiver.h) between BeginPluginEvent and
// EndPluginEvent; without a receiver it does nothing.
//
// The base stencil reference (236) is what the stencil values the passes write are added to:
// bits a back end keeps for itself stay out of the passes' way. Every back end here keeps none.
//
// Adopting an external texture (237) takes a native texture name that a script hands in for a
// device texture id, as a 2D texture: the back end answers the name it adopted, or 0 with one
// error report when the name is not a texture of its own context or another engine texture holds
// it. The null devices adopt nothing.
//
// An entry whose name is OperationN is one that no caller gives a role yet (91 takes one out
// pointer; 134 is what ForwardOperation134 calls); it gets its name and its parameter types
// when its first caller lands. Every other entry is named for what its callers ask of it; where
// the callers fix only the call shape, the back end decides what the operation does.

// clang-format off
#define GRAPHICS_DEVICE_OPERATIONS(X) \
    X(1, Open, void, InvalidateState, (), ()) \
    X(2, Open, void, BeginPluginEvent, (), ()) \
    X(3, Open, void, EndPluginEvent, (), ()) \
    X(4, Open, void, ReservedOperation4, (), ()) \
    X(5, Open, int32_t, DeviceOption, (int32_t option), (option)) \
    X(6, Open, int32_t, SetFrameQueueLimit, (int32_t limit), (limit)) \
    X(7, Open, void, Clear, (uint32_t clearFlags, const ColorRGBAf* color, float depth, int32_t stencil), (clearFlags, color, depth, stencil)) \
    X(8, Open, void, SetSRGBWrite, (bool enable), (enable)) \
    X(9, Open, int32_t, Flush, (), ()) \
    X(10, Null, DeviceStateHandle, CreateBlendState, (const BlendStateDescriptor* descriptor), (descriptor)) \
    X(11, Null, DeviceStateHandle, CreateDepthState, (const DepthStateDescriptor* descriptor), (descriptor)) \
    X(12, Null, DeviceStateHandle, CreateStencilState, (const StencilStateDescriptor* descriptor), (descriptor)) \
    X(13, Null, DeviceStateHandle, CreateRasterState, (const RasterStateDescriptor* descriptor), (descriptor)) \
    X(14, Open, void, SetBlendState, (DeviceStateHandle state), (state)) \
    X(15, Open, void, SetRasterState, (DeviceStateHandle state), (state)) \
    X(16, Open, void, SetDepthState, (DeviceStateHandle state), (state)) \
    X(17, Open, void, SetStencilState, (DeviceStateHandle state, int32_t reference), (state, reference)) \
    X(18, Open, void, SetStencilReference, (int32_t reference), (reference)) \
    X(19, Open, void, SetLinearWrite, (bool enable), (enable)) \
    X(20, Open, bool, GetLinearWrite, (), ()) \
    X(21, Base, void, SetCubeFaceRendering, (bool enable), (enable)) \
    X(22, Open, void, SetObjectDrawMask, (uint32_t mask), (mask)) \
    X(23, Open, void, SetWireframe, (bool enable), (enable)) \
    X(24, Open, bool, GetWireframe, (), ()) \
    X(25, Open, void, SetWorldMatrixWithType, (const Matrix4x4f* matrix, int32_t transformType), (matrix, transformType)) \
    X(26, Base, void, SetWorldMatrix, (const Matrix4x4f& matrix), (matrix)) \
    X(27, Base, void, SetViewMatrix, (const Matrix4x4f& matrix), (matrix)) \
    X(28, Base, void, SetProjectionMatrix, (const Matrix4x4f& matrix), (matrix)) \
    X(29, Base, void, UpdateViewProjection, (), ()) \
    X(30, Base, void, SetStereoMatrix, (int32_t eye, int32_t kind, const Matrix4x4f& matrix), (eye, kind, matrix)) \
    X(31, Base, void, GetStereoMatrix, (int32_t eye, int32_t kind, Matrix4x4f* out), (eye, kind, out)) \
    X(32, Open, void, SetStereoViewport, (int32_t eye, const RectInt& rect), (eye, rect)) \
    X(33, Open, void, SetStereoScissorRects, (const RectInt* rects), (rects)) \
    X(34, Open, void, ReservedOperation34, (), ()) \
    X(35, Open, void, SetStereoEyeMask, (uint32_t eyeMask), (eyeMask)) \
    X(36, Open, void, BeginPerEyeRendering, (), ()) \
    X(37, Open, void, EndPerEyeRendering, (), ()) \
    X(38, Open, void, ReservedOperation38, (), ()) \
    X(39, Open, Matrix4x4f, ReadWorldViewMatrix, (), ()) \
    X(40, Base, const Matrix4x4f&, GetWorldMatrix, (), ()) \
    X(41, Base, const Matrix4x4f&, GetViewMatrix, (), ()) \
    X(42, Base, const Matrix4x4f&, GetProjectionMatrix, (), ()) \
    X(43, Base, const Matrix4x4f&, GetDeviceProjectionMatrix, (), ()) \
    X(44, Open, void, CalculateDeviceProjectionMatrix, (Matrix4x4f& matrix, bool capabilityFlag, bool invertProjection), (matrix, capabilityFlag, invertProjection)) \
    X(45, Base, void, SetInvertProjection, (bool invert), (invert)) \
    X(46, Null, void, SetViewport, (const RectInt& rect), (rect)) \
    X(47, Null, void, GetViewport, (RectInt* out), (out)) \
    X(48, Open, void, SetScissorRect, (const RectInt& rect), (rect)) \
    X(49, Open, void, DisableScissor, (), ()) \
    X(50, Open, bool, IsScissorEnabled, (), ()) \
    X(51, Open, void, GetScissorRect, (RectInt* out), (out)) \
    X(52, Open, void, BindTextures, (int32_t stage, int32_t stageAgain, int32_t textureCount, const DeviceTextureBinding* bindings), (stage, stageAgain, textureCount, bindings)) \
    X(53, Open, void, UploadTexture, (uint32_t textureId, int32_t dimension, const void* data, uint32_t dataSize, int32_t width, int32_t height, int32_t format, int32_t mipCount, uint32_t flags, int32_t usageMode, int32_t sRGB), (textureId, dimension, data, dataSize, width, height, format, mipCount, flags, usageMode, sRGB)) \
    X(54, Open, void, ApplyPropertySheetValues, (const void* values), (values)) \
    X(55, Open, void, ApplyPropertySheet, (const PropertySheet* sheet), (sheet)) \
    X(56, Base, GpuProgram*, CreateGpuProgram, (int32_t programType, const void* source, uint32_t sourceSize, GpuProgramCreation* result), (programType, source, sourceSize, result)) \
    X(57, Open, void, ApplyShaderParameters, (const void* first, const void* second, const void* third), (first, second, third)) \
    X(58, Null, bool, QueryDeviceFeature, (int32_t feature), (feature)) \
    X(59, Open, void, ReleaseJobData, (void* heldObject), (heldObject)) \
    X(60, Open, void, DestroyGpuProgram, (GpuProgram* program), (program)) \
    X(61, Open, void, RegisterConstantBuffer, (uint32_t nameId, uint32_t byteSize, uint32_t flags), (nameId, byteSize, flags)) \
    X(62, Null, GraphicsBuffer*, CreateIndexBuffer, (), ()) \
    X(63, Null, GraphicsBuffer*, CreateVertexBuffer, (), ()) \
    X(64, Null, void, UpdateBuffer, (GraphicsBuffer* buffer, int32_t usage, int32_t mode, uint32_t byteCount, const void* data, uint32_t flags), (buffer, usage, mode, byteCount, data, flags)) \
    X(65, Null, void*, BeginBufferWrite, (GraphicsBuffer* buffer, uint32_t offset, uint32_t size), (buffer, offset, size)) \
    X(66, Null, void, EndBufferWrite, (GraphicsBuffer* buffer, uint32_t bytesWritten), (buffer, bytesWritten)) \
    X(67, Null, void, DeleteBuffer, (GraphicsBuffer* buffer), (buffer)) \
    X(68, Open, VertexDeclaration*, CreateVertexDeclaration, (const ChannelInfo* channels), (channels)) \
    X(69, Open, void, DrawBuffers, (GraphicsBuffer* indexBuffer, const VertexStreamSource* streams, int32_t streamCount, const DeviceDrawRange* ranges, int32_t rangeCount, const VertexDeclaration* declaration, int32_t instanceCount), (indexBuffer, streams, streamCount, ranges, rangeCount, declaration, instanceCount)) \
    X(70, Base, void, ScheduleBufferWriteJobs, (BufferWriteJobFunction job, BufferWriteEntry* entries, int32_t entryCount), (job, entries, entryCount)) \
    X(71, Base, void, ScheduleGeometryWriteJobs, (GeometryWriteJobFunction job, GeometryWriteCompletionFunction completion, DynamicGeometryBatch* header, int32_t entryCount, int32_t topology, ChunkHandle* outChunk), (job, completion, header, entryCount, topology, outChunk)) \
    X(72, Base, void, FinishGeometryWriteJob, (uint32_t handleId), (handleId)) \
    X(73, Base, void, FinishAllWriteJobs, (), ()) \
    X(74, Open, void, FinishCommands, (), ()) \
    X(75, Open, void, SetPassProgramsWithValues, (const GpuProgram* const* programs, const void* const* parameters, const void* valueBuffer, uint32_t byteCount), (programs, parameters, valueBuffer, byteCount)) \
    X(76, Open, void, ReservedOperation76, (), ()) \
    X(77, Open, void, ReservedOperation77, (), ()) \
    X(78, Open, void, BeforePassBind, (), ()) \
    X(79, Base, void, ReleaseSharedMeshData, (void* meshData), (meshData)) \
    X(80, Open, void, NoteTextureDecompressed, (uint32_t textureId), (textureId)) \
    X(81, Open, int32_t, GetRendererJobValue, (void* renderer), (renderer)) \
    X(82, Null, void*, CreateSkinState, (), ()) \
    X(83, Null, void, ReleaseSkinState, (void* skinState), (skinState)) \
    X(84, Null, void, SetSkinBoneMatrices, (void* skinState, const Matrix4x4f* boneMatrices, int32_t boneCount), (skinState, boneMatrices, boneCount)) \
    X(85, Null, void, SkinOnDevice, (const void* sourceStreams, const void* skinRecords, void* skinState, GraphicsBuffer* destination, uint32_t vertexCount, int32_t bonesPerVertex, uint32_t channelMask, bool lastInFrame), (sourceStreams, skinRecords, skinState, destination, vertexCount, bonesPerVertex, channelMask, lastInFrame)) \
    X(86, Base, RenderSurface*, CreateRenderColorSurface, (uint32_t textureId, int32_t width, int32_t height, int32_t samples, int32_t fourthWord, int32_t dimension, intptr_t creationArgument, uint32_t flags), (textureId, width, height, samples, fourthWord, dimension, creationArgument, flags)) \
    X(87, Base, RenderSurface*, CreateRenderDepthSurface, (uint32_t textureId, int32_t width, int32_t height, int32_t samples, int32_t dimension, intptr_t creationArgument, uint32_t flags), (textureId, width, height, samples, dimension, creationArgument, flags)) \
    X(88, Base, void, DestroyRenderSurface, (RenderSurface** surface), (surface)) \
    X(89, Open, void, ResolveRenderSurface, (RenderSurface* color, RenderSurface* resolve), (color, resolve)) \
    X(90, Open, void, CopyCurrentDepth, (RenderSurface* color, RenderSurface* depth), (color, depth)) \
    X(91, Open, void, Operation91, (void** out), (out)) \
    X(92, Open, void, ResetPassState, (), ()) \
    X(93, Open, void, DiscardSurfaceContents, (RenderSurface* surface), (surface)) \
    X(94, Base, RenderSurface**, GetActiveColorSurface, (RenderSurface** out, int32_t index), (out, index)) \
    X(95, Base, RenderSurface**, GetActiveDepthSurface, (RenderSurface** out), (out)) \
    X(96, Base, int32_t, GetActiveColorSurfaceCount, (), ()) \
    X(97, Base, int32_t, GetActiveRenderTargetWidth, (), ()) \
    X(98, Base, int32_t, GetActiveRenderTargetHeight, (), ()) \
    X(99, Base, RenderSurface**, GetBackBufferColorSurface, (RenderSurface** out), (out)) \
    X(100, Base, RenderSurface**, GetBackBufferDepthSurface, (RenderSurface** out), (out)) \
    X(101, Open, void, ReservedOperation101, (), ()) \
    X(102, Null, uint32_t, GetRenderSurfaceRecordSize, (int32_t kind), (kind)) \
    X(103, Null, RenderSurface*, AllocateRenderSurfaceRecord, (int32_t kind), (kind)) \
    X(104, Null, void, FreeRenderSurfaceRecord, (RenderSurface* record), (record)) \
    X(105, Null, bool, CreateColorSurfaceResource, (RenderSurface* record, intptr_t creationArgument), (record, creationArgument)) \
    X(106, Null, bool, CreateDepthSurfaceResource, (RenderSurface* record, intptr_t creationArgument), (record, creationArgument)) \
    X(107, Null, void, DestroySurfaceResource, (RenderSurface* record), (record)) \
    X(108, Null, void, CopyRenderSurfaceRecord, (RenderSurface* destination, const RenderSurface* source), (destination, source)) \
    X(109, Null, void, ReleaseRenderSurfaceRecord, (RenderSurface* record, uint32_t previousTextureId), (record, previousTextureId)) \
    X(110, Base, bool, IsTextureSizeSupported, (int32_t width, int32_t height, int32_t format, int32_t formatWord), (width, height, format, formatWord)) \
    X(111, Open, void, SetSurfaceState, (RenderSurface* surface, int32_t value, int32_t mask), (surface, value, mask)) \
    X(112, Base, void, NewTextureId, (uint32_t* outId), (outId)) \
    X(113, Open, void, FreeTextureId, (uint32_t textureId), (textureId)) \
    X(114, Null, void, AttachNativeTexture, (uint32_t textureId, uintptr_t nativeTexture, int32_t kind), (textureId, nativeTexture, kind)) \
    X(115, Null, void, DetachNativeTexture, (uint32_t textureId), (textureId)) \
    X(116, Open, void, UploadMovieTexture, (uint32_t textureId, int32_t dimension, const void* data, uint32_t byteCount, int32_t width, int32_t height, int32_t format), (textureId, dimension, data, byteCount, width, height, format)) \
    X(117, Open, void, UploadTextureRegion, (uint32_t textureId, const void* data, uint32_t dataSize, uint32_t sizeWord, int32_t x, int32_t y, int32_t width, int32_t height, uint32_t word0, uint32_t word1), (textureId, data, dataSize, sizeWord, x, y, width, height, word0, word1)) \
    X(118, Open, void, UploadTextureCubeArray, (uint32_t textureId, const void* data, uint32_t faceBytes, int32_t width, int32_t cubeCount, int32_t format, int32_t mipCount, uint32_t flags, int32_t sRGB), (textureId, data, faceBytes, width, cubeCount, format, mipCount, flags, sRGB)) \
    X(119, Open, void, UploadTextureData, (uint32_t textureId, const void* data, uint32_t dataSize, int32_t width, int32_t height, int32_t format, uint32_t formatWord, uint32_t flags), (textureId, data, dataSize, width, height, format, formatWord, flags)) \
    X(120, Open, void, DeleteTexture, (uint32_t textureId), (textureId)) \
    X(121, Open, void, UploadTexture2DArray, (uint32_t textureId, const void* data, uint32_t sliceSize, int32_t width, int32_t height, int32_t depth, int32_t format, int32_t mipCount, uint32_t flags, int32_t sRGB), (textureId, data, sliceSize, width, height, depth, format, mipCount, flags, sRGB)) \
    X(122, Open, void, UploadTexture3D, (uint32_t textureId, const void* data, uint32_t dataSize, int32_t width, int32_t height, int32_t depth, int32_t format, int32_t mipCount, uint32_t flags), (textureId, data, dataSize, width, height, depth, format, mipCount, flags)) \
    X(123, Open, intptr_t, GetNativeColorSurface, (RenderSurface* colorSurface), (colorSurface)) \
    X(124, Open, void, CopyTextureRegion, (uint32_t sourceId, int32_t sourceElement, int32_t sourceMip, uint32_t sourceProperty, int32_t x, int32_t y, int32_t width, int32_t height, uint32_t destinationId, int32_t destinationElement, int32_t destinationMip, uint32_t destinationProperty, int32_t destinationX, int32_t destinationY), (sourceId, sourceElement, sourceMip, sourceProperty, x, y, width, height, destinationId, destinationElement, destinationMip, destinationProperty, destinationX, destinationY)) \
    X(125, Open, void, CopyTextureElement, (uint32_t sourceId, int32_t sourceElement, int32_t sourceMip, uint32_t sourceProperty, uint32_t destinationId, int32_t destinationElement, int32_t destinationMip, uint32_t destinationProperty), (sourceId, sourceElement, sourceMip, sourceProperty, destinationId, destinationElement, destinationMip, destinationProperty)) \
    X(126, Open, void, CopyTexture, (uint32_t sourceId, uint32_t destinationId), (sourceId, destinationId)) \
    X(127, Null, void, CreateSparseTexture, (uint32_t* outTileSize, uint32_t textureId, int32_t width, int32_t height, int32_t format, int32_t mipCount, int32_t sRGB), (outTileSize, textureId, width, height, format, mipCount, sRGB)) \
    X(128, Open, void, UpdateSparseTile, (uint32_t textureId, int32_t tileX, int32_t tileY, int32_t mipLevel, const void* data, uint32_t dataSize, uint32_t rowPitch), (textureId, tileX, tileY, mipLevel, data, dataSize, rowPitch)) \
    X(129, Null, int32_t, GetDeviceStatus, (), ()) \
    X(130, Open, void, SyncJobBasedWork, (), ()) \
    X(131, Open, void, BeginFrameRendering, (), ()) \
    X(132, Open, void, PresentFrame, (), ()) \
    X(133, Open, void, NotifyFrameShown, (void* texture), (texture)) \
    X(134, Open, void, Operation134, (), ()) \
    X(135, Open, void, DynamicGeometryFrameEnded, (uint32_t endedFrame), (endedFrame)) \
    X(136, Null, bool, IsDeviceReady, (), ()) \
    X(137, Null, bool, RestoreDevice, (), ()) \
    X(138, Open, void, DeleteSparseTexture, (uint32_t textureId), (textureId)) \
    X(139, Open, int32_t, DeviceCall, (), ()) \
    X(140, Open, void, NotifyShutdown, (), ()) \
    X(141, Null, DeviceFence, CreateDeviceFence, (), ()) \
    X(142, Open, void, ReservedOperation142, (), ()) \
    X(143, Open, void, WaitDeviceFence, (DeviceFence fence), (fence)) \
    X(144, Open, void, AcquireDeviceForThread, (), ()) \
    X(145, Open, void, ReleaseDeviceForThread, (), ()) \
    X(146, Open, void, ReservedOperation146, (), ()) \
    X(147, Base, void, ImmediateVertex, (float x, float y, float z), (x, y, z)) \
    X(148, Base, void, ImmediateNormal, (float x, float y, float z), (x, y, z)) \
    X(149, Base, void, ImmediateColor, (float r, float g, float b, float a), (r, g, b, a)) \
    X(150, Base, void, ImmediateTexCoordAll, (float x, float y, float z), (x, y, z)) \
    X(151, Base, void, ImmediateTexCoord, (int32_t unit, float x, float y, float z), (unit, x, y, z)) \
    X(152, Base, void, ImmediateBegin, (int32_t topology, uint32_t channelMask), (topology, channelMask)) \
    X(153, Base, void, ImmediateEnd, (), ()) \
    X(154, Open, bool, BeginBindingCapture, (), ()) \
    X(155, Open, bool, EndBindingCapture, (uintptr_t* outHandle, int32_t value), (outHandle, value)) \
    X(156, Null, bool, ReadPixels, (int32_t x, int32_t y, int32_t width, int32_t height, void* destination), (x, y, width, height, destination)) \
    X(157, Open, bool, CopyToTexture, (void* texture, int32_t sourceX, int32_t sourceY, int32_t width, int32_t height, int32_t destinationX, int32_t destinationY), (texture, sourceX, sourceY, width, height, destinationX, destinationY)) \
    X(158, Open, void, GrabScreenRect, (uint32_t textureId, int32_t textureWidth, int32_t textureHeight, const RectInt& rect), (textureId, textureWidth, textureHeight, rect)) \
    X(159, Open, void, ReservedOperation159, (), ()) \
    X(160, Open, void, ReservedOperation160, (), ()) \
    X(161, Open, void, ReservedOperation161, (), ()) \
    X(162, Null, int32_t, GetAlternateStatus, (), ()) \
    X(163, Open, void, ReservedOperation163, (), ()) \
    X(164, Open, void, ReservedOperation164, (), ()) \
    X(165, Open, void, ReservedOperation165, (), ()) \
    X(166, Open, void, ReservedOperation166, (), ()) \
    X(167, Open, void, ReservedOperation167, (), ()) \
    X(168, Open, void, SetDepthBias, (float depthBias, float slopeBias), (depthBias, slopeBias)) \
    X(169, Open, void, SetTextureName, (uint32_t textureId, const char* name), (textureId, name)) \
    X(170, Open, void, SetRenderSurfaceName, (RenderSurface* surface, const char* name), (surface, name)) \
    X(171, Open, void, SetBufferName, (GraphicsBuffer* buffer, const char* name), (buffer, name)) \
    X(172, Open, void, SetGpuProgramName, (GpuProgram* program, const char* name), (program, name)) \
    X(173, Open, void, SetBatchDrawState, (int32_t state), (state)) \
    X(174, Open, void, ReservedOperation174, (), ()) \
    X(175, Null, int32_t, GetDefaultRenderTextureFormat, (), ()) \
    X(176, Null, int32_t, GetDefaultHighPrecisionFormat, (), ()) \
    X(177, Open, void*, GetPluginDeviceValue, (), ()) \
    X(178, Null, void*, GetNativeTexture, (uint32_t textureId), (textureId)) \
    X(179, Null, uintptr_t, GetNativeVertexBuffer, (GraphicsBuffer* buffer), (buffer)) \
    X(180, Null, uintptr_t, GetNativeIndexBuffer, (GraphicsBuffer* buffer), (buffer)) \
    X(181, Open, void*, GetNativeComputeBuffer, (uint32_t bufferId), (bufferId)) \
    X(182, Open, int32_t, QueryValue, (int32_t query), (query)) \
    X(183, Open, void, IssuePluginEvent, (int32_t eventId), (eventId)) \
    X(184, Open, void, DeviceCallbackEvent, (uint32_t word0, uint32_t word1), (word0, word1)) \
    X(185, Null, uint32_t, NewComputeBufferId, (), ()) \
    X(186, Open, void, FreeComputeBufferId, (uint32_t bufferId), (bufferId)) \
    X(187, Null, void, SetComputeBufferData, (uint32_t bufferId, const void* data, uint32_t byteCount), (bufferId, data, byteCount)) \
    X(188, Null, void, GetComputeBufferData, (uint32_t bufferId, void* data, uint32_t byteCount), (bufferId, data, byteCount)) \
    X(189, Null, void, SetComputeBufferCounter, (uint32_t bufferId, uint32_t counter), (bufferId, counter)) \
    X(190, Null, void, CopyComputeBufferCounter, (uint32_t sourceId, uint32_t destinationId, uint32_t byteOffset), (sourceId, destinationId, byteOffset)) \
    X(191, Open, void, SetRandomWriteTexture, (int32_t index, uint32_t textureId), (index, textureId)) \
    X(192, Open, void, SetRandomWriteBuffer, (int32_t index, uint32_t bufferId), (index, bufferId)) \
    X(193, Open, void, ClearRandomWriteTargets, (), ()) \
    X(194, Open, bool, UsesBlitPassFlip, (), ()) \
    X(195, Null, DeviceComputeKernel*, CreateComputeKernel, (const void* code, uint32_t codeSize), (code, codeSize)) \
    X(196, Null, void, DestroyComputeKernel, (DeviceComputeKernel** kernel), (kernel)) \
    X(197, Open, void, SetUpComputeKernel, (DeviceComputeKernel* kernel, const ComputeKernel* kernelRecord, std::vector<ComputeConstantBuffer>* constantBuffers, std::vector<ComputeConstantParam>* deviceParameters, bool flag), (kernel, kernelRecord, constantBuffers, deviceParameters, flag)) \
    X(198, Null, int32_t, CreateComputeConstantBuffers, (int32_t count, const uint32_t* sizes, uint32_t* outHandles), (count, sizes, outHandles)) \
    X(199, Open, void, DestroyComputeConstantBuffers, (int32_t count, const uint32_t* handles), (count, handles)) \
    X(200, Null, void, CreateComputeBuffer, (uint32_t bufferId, uint32_t elementCount, uint32_t stride, uint32_t type), (bufferId, elementCount, stride, type)) \
    X(201, Null, void, DestroyComputeBuffer, (uint32_t bufferId), (bufferId)) \
    X(202, Open, void, SetComputeKernelValue, (DeviceComputeKernel* kernel, const ComputeConstantParam* parameter, uint32_t byteCount, const void* source), (kernel, parameter, byteCount, source)) \
    X(203, Open, void, SetComputeConstantBuffers, (int32_t count, const uint32_t* handles, uint32_t dirtyMask, uint32_t totalSize, const void* staging, const uint32_t* sizes, const uint32_t* offsets, const int32_t* bindPoints), (count, handles, dirtyMask, totalSize, staging, sizes, offsets, bindPoints)) \
    X(204, Open, void, SetComputeResources, (int32_t textureCount, const uint32_t* textureIds, const int32_t* textureDimensions, const int32_t* textureBindPoints, int32_t samplerCount, const uint32_t* samplers, int32_t inputCount, const uint32_t* inputBuffers, const int32_t* inputBindPoints, const int32_t* inputExtras, int32_t outputCount, const uint32_t* outputBuffers, const uint32_t* outputTextureIds, const int32_t* outputTextureDimensions, const int32_t* outputBindPoints, const int32_t* outputExtras), (textureCount, textureIds, textureDimensions, textureBindPoints, samplerCount, samplers, inputCount, inputBuffers, inputBindPoints, inputExtras, outputCount, outputBuffers, outputTextureIds, outputTextureDimensions, outputBindPoints, outputExtras)) \
    X(205, Open, void, BindComputeKernel, (DeviceComputeKernel* kernel), (kernel)) \
    X(206, Open, void, DispatchCompute, (DeviceComputeKernel* kernel, uint32_t groupsX, uint32_t groupsY, uint32_t groupsZ), (kernel, groupsX, groupsY, groupsZ)) \
    X(207, Open, void, DispatchComputeIndirect, (DeviceComputeKernel* kernel, uint32_t argumentBuffer, uint32_t argumentOffset), (kernel, argumentBuffer, argumentOffset)) \
    X(208, Open, void, DrawProceduralGeometry, (int32_t topology, int32_t vertexCount, int32_t instanceCount), (topology, vertexCount, instanceCount)) \
    X(209, Open, void, DrawProceduralGeometryIndirect, (int32_t topology, uint32_t argumentBuffer, uint32_t argumentOffset), (topology, argumentBuffer, argumentOffset)) \
    X(210, Open, void, ReservedOperation210, (), ()) \
    X(211, Open, void, ReservedOperation211, (), ()) \
    X(212, Open, void, SetActiveEye, (int32_t eye), (eye)) \
    X(213, Base, void, SetStereoRenderingMode, (int32_t mode), (mode)) \
    X(214, Base, void, HandleDeviceEvent, (int32_t code, intptr_t value), (code, value)) \
    X(215, Open, void, ReservedOperation215, (), ()) \
    X(216, Open, uint32_t, GetDeviceValue, (), ()) \
    X(217, Open, void, ReservedOperation217, (), ()) \
    X(218, Open, void, SelectDisplay, (int32_t displayIndex), (displayIndex)) \
    X(219, Base, void, RunTextureUploadStep, (int32_t timeSlice, int32_t bufferSizeMB, uint32_t stopAtId), (timeSlice, bufferSizeMB, stopAtId)) \
    X(220, Base, void, CompleteAsyncTextureUpload, (uint32_t textureId, const void* request, uint32_t version, int32_t bufferSizeMB), (textureId, request, version, bufferSizeMB)) \
    X(221, Null, bool, IsThreadedDevice, (), ()) \
    X(222, Null, bool, AdvancesFrameAtRenderEnd, (), ()) \
    X(223, Open, void, ReservedOperation223, (), ()) \
    X(224, Open, void, ScheduleRenderJob, (void* jobData, RenderJobFunction callback, void* userData, void* owner, JobFence* outFence), (jobData, callback, userData, owner, outFence)) \
    X(225, Null, DynamicGeometryBuffer*, CreateDynamicGeometryBuffer, (), ()) \
    X(226, Base, void, BindRenderTargets, (const RenderTargetSetup& setup), (setup)) \
    X(227, Open, void, ReservedOperation227, (), ()) \
    X(228, Open, void, ApplyShaderParameterBuffer, (const void* valueBuffer, uint32_t word, void* out), (valueBuffer, word, out)) \
    X(229, Open, void, SetTextureParams, (uint32_t textureId, int32_t dimension, int32_t filterMode, int32_t wrapMode, int32_t anisoLevel, float mipBias, bool hasMips, int32_t sRGB, int32_t samplerHint), (textureId, dimension, filterMode, wrapMode, anisoLevel, mipBias, hasMips, sRGB, samplerHint)) \
    X(230, Base, void, NoteUploadedPixels, (TextureImageData* pixels), (pixels)) \
    X(231, Base, bool, CanCreateRenderSurface, (int32_t width, int32_t height, int32_t colorFormat, int32_t depthFormat), (width, height, colorFormat, depthFormat)) \
    X(232, Open, void, GenerateSurfaceMips, (RenderSurface* surface), (surface)) \
    X(233, Open, void, MarkSurface, (RenderSurface* surface), (surface)) \
    X(234, Open, void, CopyScreenRect, (RenderSurface* destination, RenderSurface* depth, const RectInt& rect), (destination, depth, rect)) \
    X(235, Base, void, SetRenderTargetFlip, (bool flip), (flip)) \
    X(236, Null, int32_t, GetBaseStencilReference, (), ()) \
    X(237, Null, uint32_t, AdoptExternalTexture, (uint32_t textureId, uintptr_t nativeTexture), (textureId, nativeTexture))
// clang-format on
