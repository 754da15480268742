#pragma once
// The operation table of GraphicsDevice: slots 1 to 230 in slot order (slot 0 is the
// destructor), listed once. Each entry is
//   X(slot, kind, result, name, (parameters), (argument names))
// and kind says who gives the slot its behaviour:
//   Base  the device base implements it (transform state, render-target queries, texture
//         ids, the write jobs, immediate mode, the second flag byte, the stereo mode);
//   Null  the base reports it unsupported; the null device answers it with a defined value
//         (readiness, status, fresh handles, CPU-backed buffers and surfaces);
//   Open  the base reports it unsupported; the null device accepts it and does nothing.
// GraphicsDevice declares one virtual member per entry, in this order, so the slot number of
// an operation is its place in the table; the recording device logs every entry by number.
// The ReservedOperation entries keep the numbering: no engine code calls them.
//
// An entry whose name is OperationN is one whose callers fix only its call shape; the back end
// decides what it does.

// clang-format off
#define GRAPHICS_DEVICE_OPERATIONS(X) \
    X(1, Open, void, InvalidateState, (), ()) \
    X(2, Open, void, BeginPluginEvent, (), ()) \
    X(3, Open, void, EndPluginEvent, (), ()) \
    X(4, Open, void, ReservedOperation4, (), ()) \
    X(5, Open, int32_t, Operation5, (int32_t value), (value)) \
    X(6, Open, int32_t, Operation6, (int32_t value), (value)) \
    X(7, Open, void, Clear, (uint32_t clearFlags, const ColorRGBAf* color, float depth, int32_t stencil), (clearFlags, color, depth, stencil)) \
    X(8, Open, void, Operation8, (bool value), (value)) \
    X(9, Open, int32_t, Operation9, (), ()) \
    X(10, Null, DeviceStateHandle, CreateBlendState, (const BlendStateDescriptor* descriptor), (descriptor)) \
    X(11, Null, DeviceStateHandle, CreateDepthState, (const DepthStateDescriptor* descriptor), (descriptor)) \
    X(12, Null, DeviceStateHandle, CreateStencilState, (const StencilStateDescriptor* descriptor), (descriptor)) \
    X(13, Null, DeviceStateHandle, CreateRasterState, (const RasterStateDescriptor* descriptor), (descriptor)) \
    X(14, Open, void, SetBlendState, (DeviceStateHandle state), (state)) \
    X(15, Open, void, SetRasterState, (DeviceStateHandle state), (state)) \
    X(16, Open, void, SetDepthState, (DeviceStateHandle state), (state)) \
    X(17, Open, void, SetStencilState, (DeviceStateHandle state, int32_t reference), (state, reference)) \
    X(18, Open, void, SetStencilReference, (int32_t reference), (reference)) \
    X(19, Open, void, Operation19, (bool value), (value)) \
    X(20, Open, bool, Operation20, (), ()) \
    X(21, Base, void, Operation21, (bool value), (value)) \
    X(22, Open, void, Operation22, (uint32_t mask), (mask)) \
    X(23, Open, void, Operation23, (bool value), (value)) \
    X(24, Open, bool, Operation24, (), ()) \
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
    X(39, Open, Matrix4x4f, Operation39, (), ()) \
    X(40, Base, const Matrix4x4f&, GetWorldMatrix, (), ()) \
    X(41, Base, const Matrix4x4f&, GetViewMatrix, (), ()) \
    X(42, Base, const Matrix4x4f&, GetProjectionMatrix, (), ()) \
    X(43, Base, const Matrix4x4f&, GetDeviceProjectionMatrix, (), ()) \
    X(44, Open, void, CalculateDeviceProjectionMatrix, (Matrix4x4f& matrix, bool capabilityFlag, bool invertProjection), (matrix, capabilityFlag, invertProjection)) \
    X(45, Base, void, SetInvertProjection, (bool invert), (invert)) \
    X(46, Open, void, SetViewport, (const RectInt& rect), (rect)) \
    X(47, Open, void, GetViewport, (RectInt* out), (out)) \
    X(48, Open, void, SetScissorRect, (const RectInt& rect), (rect)) \
    X(49, Open, void, DisableScissor, (), ()) \
    X(50, Open, bool, IsScissorEnabled, (), ()) \
    X(51, Open, void, GetScissorRect, (RectInt* out), (out)) \
    X(52, Open, void, BindTextures, (int32_t stage, int32_t stageAgain, int32_t textureCount, const DeviceTextureBinding* bindings), (stage, stageAgain, textureCount, bindings)) \
    X(53, Open, void, UploadTexture, (uint32_t textureId, int32_t dimension, const void* data, uint32_t dataSize, int32_t width, int32_t height, int32_t format, int32_t mipCount, uint32_t flags, int32_t usageMode, int32_t sRGB), (textureId, dimension, data, dataSize, width, height, format, mipCount, flags, usageMode, sRGB)) \
    X(54, Open, void, ApplyPropertySheetValues, (const void* values), (values)) \
    X(55, Open, void, ApplyPropertySheet, (const PropertySheet* sheet), (sheet)) \
    X(56, Base, GpuProgram*, CreateGpuProgram, (int32_t programType, const void* source, uint32_t sourceSize), (programType, source, sourceSize)) \
    X(57, Open, void, ApplyShaderParameters, (const void* first, const void* second, const void* third), (first, second, third)) \
    X(58, Null, bool, QueryDeviceFeature, (int32_t feature), (feature)) \
    X(59, Open, void, Operation59, (void* heldObject), (heldObject)) \
    X(60, Open, void, DestroyGpuProgram, (GpuProgram* program), (program)) \
    X(61, Open, void, Operation61, (uint32_t word0, uint32_t word1, uint32_t zero), (word0, word1, zero)) \
    X(62, Null, GraphicsBuffer*, CreateIndexBuffer, (), ()) \
    X(63, Null, GraphicsBuffer*, CreateVertexBuffer, (), ()) \
    X(64, Null, void, UpdateBuffer, (GraphicsBuffer* buffer, int32_t usage, int32_t mode, uint32_t byteCount, const void* data, uint32_t flags), (buffer, usage, mode, byteCount, data, flags)) \
    X(65, Null, void*, BeginBufferWrite, (GraphicsBuffer* buffer, uint32_t offset, uint32_t size), (buffer, offset, size)) \
    X(66, Null, void, EndBufferWrite, (GraphicsBuffer* buffer, uint32_t bytesWritten), (buffer, bytesWritten)) \
    X(67, Null, void, DeleteBuffer, (GraphicsBuffer* buffer), (buffer)) \
    X(68, Open, VertexDeclaration*, CreateVertexDeclaration, (const ChannelInfo* channels), (channels)) \
    X(69, Open, void, DrawBuffers, (GraphicsBuffer* indexBuffer, const VertexStreamSource* streams, int32_t streamCount, const DeviceDrawRange* ranges, int32_t rangeCount, const VertexDeclaration* declaration, int32_t instanceCount), (indexBuffer, streams, streamCount, ranges, rangeCount, declaration, instanceCount)) \
    X(70, Base, void, ScheduleBufferWriteJobs, (BufferWriteJobFunction job, BufferWriteEntry* entries, int32_t entryCount), (job, entries, entryCount)) \
    X(71, Base, void, ScheduleGeometryWriteJobs, (GeometryWriteJobFunction job, GeometryWriteCompletionFunction completion, DynamicGeometryBatch* header, int32_t entryCount, int32_t topology, DynamicGeometryChunk* outChunk), (job, completion, header, entryCount, topology, outChunk)) \
    X(72, Base, void, FinishGeometryWriteJob, (uint32_t handleId), (handleId)) \
    X(73, Base, void, FinishAllWriteJobs, (), ()) \
    X(74, Open, void, FinishCommands, (), ()) \
    X(75, Open, void, ReservedOperation75, (), ()) \
    X(76, Open, void, ReservedOperation76, (), ()) \
    X(77, Open, void, ReservedOperation77, (), ()) \
    X(78, Open, void, Operation78, (), ()) \
    X(79, Base, void, ReleaseSharedMeshData, (void* meshData), (meshData)) \
    X(80, Open, void, Operation80, (uint32_t textureId), (textureId)) \
    X(81, Open, int32_t, Operation81, (void* renderer), (renderer)) \
    X(82, Open, void*, Operation82, (), ()) \
    X(83, Open, void, Operation83, (void* rendererObject), (rendererObject)) \
    X(84, Open, void, Operation84, (void* rendererObject, uintptr_t prepared0, uintptr_t prepared1), (rendererObject, prepared0, prepared1)) \
    X(85, Open, void, Operation85, (const void* drawBuffers, uintptr_t prepared0, void* rendererObject, GraphicsBuffer* vertexBuffer, uint32_t vertexCount, uintptr_t prepared1, uint32_t word0, uint32_t word1), (drawBuffers, prepared0, rendererObject, vertexBuffer, vertexCount, prepared1, word0, word1)) \
    X(86, Base, RenderSurface*, CreateRenderColorSurface, (uint32_t textureId, int32_t width, int32_t height, int32_t samples, int32_t fourthWord, int32_t dimension, intptr_t creationArgument, uint32_t flags), (textureId, width, height, samples, fourthWord, dimension, creationArgument, flags)) \
    X(87, Base, RenderSurface*, CreateRenderDepthSurface, (uint32_t textureId, int32_t width, int32_t height, int32_t samples, int32_t dimension, intptr_t creationArgument, uint32_t flags), (textureId, width, height, samples, dimension, creationArgument, flags)) \
    X(88, Base, void, DestroyRenderSurface, (RenderSurface** surface), (surface)) \
    X(89, Open, void, ResolveRenderSurface, (RenderSurface* color, RenderSurface* resolve), (color, resolve)) \
    X(90, Open, void, Operation90, (RenderSurface* color, RenderSurface* depth), (color, depth)) \
    X(91, Open, void, Operation91, (void** out), (out)) \
    X(92, Open, void, Operation92, (), ()) \
    X(93, Open, void, Operation93, (RenderSurface* surface), (surface)) \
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
    X(111, Open, void, Operation111, (RenderSurface* surface, int32_t value0, int32_t value1), (surface, value0, value1)) \
    X(112, Base, void, NewTextureId, (uint32_t* outId), (outId)) \
    X(113, Open, void, FreeTextureId, (uint32_t textureId), (textureId)) \
    X(114, Null, void, AttachNativeTexture, (uint32_t textureId, uintptr_t nativeTexture, int32_t kind), (textureId, nativeTexture, kind)) \
    X(115, Null, void, DetachNativeTexture, (uint32_t textureId), (textureId)) \
    X(116, Open, void, Operation116, (uint32_t textureId, int32_t dimension, const void* data, uint32_t byteCount, int32_t width, int32_t height, int32_t format), (textureId, dimension, data, byteCount, width, height, format)) \
    X(117, Open, void, Operation117, (uint32_t textureId, const void* data, uint32_t dataSize, uint32_t sizeWord, int32_t x, int32_t y, int32_t width, int32_t height, uint32_t word0, uint32_t word1), (textureId, data, dataSize, sizeWord, x, y, width, height, word0, word1)) \
    X(118, Open, void, ReservedOperation118, (), ()) \
    X(119, Open, void, Operation119, (uint32_t textureId, const void* data, uint32_t dataSize, int32_t width, int32_t height, int32_t format, uint32_t formatWord, uint32_t flags), (textureId, data, dataSize, width, height, format, formatWord, flags)) \
    X(120, Open, void, DeleteTexture, (uint32_t textureId), (textureId)) \
    X(121, Open, void, Operation121, (uint32_t textureId, const void* data, uint32_t dataSize, int32_t width, int32_t height, int32_t depth, int32_t format, int32_t zero, int32_t mipValue, uint32_t flags), (textureId, data, dataSize, width, height, depth, format, zero, mipValue, flags)) \
    X(122, Open, void, Operation122, (uint32_t textureId, const void* data, uint32_t dataSize, int32_t width, int32_t height, int32_t format, int32_t zero, int32_t mipValue, uint32_t flags), (textureId, data, dataSize, width, height, format, zero, mipValue, flags)) \
    X(123, Open, intptr_t, Operation123, (RenderSurface* colorSurface), (colorSurface)) \
    X(124, Open, void, CopyTextureRegion, (uint32_t sourceId, int32_t sourceElement, int32_t sourceMip, uint32_t sourceProperty, int32_t x, int32_t y, int32_t width, int32_t height, uint32_t destinationId, int32_t destinationElement, int32_t destinationMip, uint32_t destinationProperty, int32_t destinationX, int32_t destinationY), (sourceId, sourceElement, sourceMip, sourceProperty, x, y, width, height, destinationId, destinationElement, destinationMip, destinationProperty, destinationX, destinationY)) \
    X(125, Open, void, CopyTextureElement, (uint32_t sourceId, int32_t sourceElement, int32_t sourceMip, uint32_t sourceProperty, uint32_t destinationId, int32_t destinationElement, int32_t destinationMip, uint32_t destinationProperty), (sourceId, sourceElement, sourceMip, sourceProperty, destinationId, destinationElement, destinationMip, destinationProperty)) \
    X(126, Open, void, CopyTexture, (uint32_t sourceId, uint32_t destinationId), (sourceId, destinationId)) \
    X(127, Open, void, Operation127, (uint32_t* outPair, uint32_t textureId, int32_t width, int32_t height, int32_t format, int32_t mipCount, uint32_t word), (outPair, textureId, width, height, format, mipCount, word)) \
    X(128, Open, void, Operation128, (uint32_t textureId, int32_t x, int32_t y, int32_t mipLevel, const void* data, uint32_t dataSize, uint32_t rowSize), (textureId, x, y, mipLevel, data, dataSize, rowSize)) \
    X(129, Null, int32_t, GetDeviceStatus, (), ()) \
    X(130, Open, void, Operation130, (), ()) \
    X(131, Open, void, BeginFrameRendering, (), ()) \
    X(132, Open, void, PresentFrame, (), ()) \
    X(133, Open, void, Operation133, (void* texture), (texture)) \
    X(134, Open, void, Operation134, (), ()) \
    X(135, Open, void, DynamicGeometryFrameEnded, (uint32_t endedFrame), (endedFrame)) \
    X(136, Null, bool, IsDeviceReady, (), ()) \
    X(137, Null, bool, RestoreDevice, (), ()) \
    X(138, Open, void, ReservedOperation138, (), ()) \
    X(139, Open, int32_t, Operation139, (), ()) \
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
    X(158, Open, void, GrabScreenRect, (void* texture, RenderSurface* surface, const RectInt& rect), (texture, surface, rect)) \
    X(159, Open, void, ReservedOperation159, (), ()) \
    X(160, Open, void, ReservedOperation160, (), ()) \
    X(161, Open, void, ReservedOperation161, (), ()) \
    X(162, Null, int32_t, Operation162, (), ()) \
    X(163, Open, void, ReservedOperation163, (), ()) \
    X(164, Open, void, ReservedOperation164, (), ()) \
    X(165, Open, void, ReservedOperation165, (), ()) \
    X(166, Open, void, ReservedOperation166, (), ()) \
    X(167, Open, void, ReservedOperation167, (), ()) \
    X(168, Open, void, Operation168, (float value, int32_t zero), (value, zero)) \
    X(169, Open, void, SetTextureName, (uint32_t textureId, const char* name), (textureId, name)) \
    X(170, Open, void, SetRenderSurfaceName, (RenderSurface* surface, const char* name), (surface, name)) \
    X(171, Open, void, SetBufferName, (GraphicsBuffer* buffer, const char* name), (buffer, name)) \
    X(172, Open, void, SetGpuProgramName, (GpuProgram* program, const char* name), (program, name)) \
    X(173, Open, void, SetBatchDrawState, (int32_t state), (state)) \
    X(174, Open, void, ReservedOperation174, (), ()) \
    X(175, Open, int32_t, GetDefaultRenderTextureFormat, (), ()) \
    X(176, Open, int32_t, GetDefaultHighPrecisionFormat, (), ()) \
    X(177, Open, void*, GetPluginDeviceValue, (), ()) \
    X(178, Null, void*, GetNativeTexture, (uint32_t textureId), (textureId)) \
    X(179, Open, void*, GetNativeVertexBuffer, (GraphicsBuffer* buffer), (buffer)) \
    X(180, Open, void*, GetNativeIndexBuffer, (GraphicsBuffer* buffer), (buffer)) \
    X(181, Open, void*, GetNativeComputeBuffer, (uint32_t bufferId), (bufferId)) \
    X(182, Open, int32_t, Operation182, (int32_t value), (value)) \
    X(183, Open, void, Operation183, (int32_t value), (value)) \
    X(184, Open, void, DeviceCallbackEvent, (uint32_t word0, uint32_t word1), (word0, word1)) \
    X(185, Null, uint32_t, NewComputeBufferId, (), ()) \
    X(186, Open, void, FreeComputeBufferId, (uint32_t bufferId), (bufferId)) \
    X(187, Open, void, SetComputeBufferData, (uint32_t bufferId, const void* data, uint32_t byteCount), (bufferId, data, byteCount)) \
    X(188, Open, void, GetComputeBufferData, (uint32_t bufferId, void* data, uint32_t byteCount), (bufferId, data, byteCount)) \
    X(189, Open, void, SetComputeBufferCounter, (uint32_t bufferId, uint32_t counter), (bufferId, counter)) \
    X(190, Open, void, CopyComputeBufferCounter, (uint32_t sourceId, uint32_t destinationId, uint32_t byteOffset), (sourceId, destinationId, byteOffset)) \
    X(191, Open, void, SetRandomWriteTexture, (int32_t index, uint32_t textureId), (index, textureId)) \
    X(192, Open, void, SetRandomWriteBuffer, (int32_t index, uint32_t bufferId), (index, bufferId)) \
    X(193, Open, void, ClearRandomWriteTargets, (), ()) \
    X(194, Open, bool, Operation194, (), ()) \
    X(195, Open, void*, Operation195, (void* out, uintptr_t word0, uintptr_t word1), (out, word0, word1)) \
    X(196, Open, void, Operation196, (const void* pointer), (pointer)) \
    X(197, Open, void, Operation197, (uintptr_t value0, uintptr_t value1, uintptr_t value2, uintptr_t value3, uintptr_t value4), (value0, value1, value2, value3, value4)) \
    X(198, Open, void, Operation198, (int32_t count, const void* const* pointers), (count, pointers)) \
    X(199, Open, void, Operation199, (int32_t count, const void* const* pointers), (count, pointers)) \
    X(200, Open, void, CreateComputeBuffer, (uint32_t bufferId, uint32_t elementCount, uint32_t stride, uint32_t type), (bufferId, elementCount, stride, type)) \
    X(201, Open, void, DestroyComputeBuffer, (uint32_t bufferId), (bufferId)) \
    X(202, Open, void, Operation202, (GpuProgram* program, uint32_t offset, uintptr_t word0, uintptr_t word1), (program, offset, word0, word1)) \
    X(203, Open, void, Operation203, (uintptr_t value0, uintptr_t value1, uintptr_t value2, uintptr_t value3, uintptr_t value4, uintptr_t value5, uintptr_t value6, uintptr_t value7), (value0, value1, value2, value3, value4, value5, value6, value7)) \
    X(204, Open, void, Operation204, (uint32_t count0, const void* list0, uint32_t count1, const void* list1, uint32_t count2, const void* list2, uintptr_t value6, uintptr_t value7, uintptr_t value8, uintptr_t value9, uintptr_t value10, uintptr_t value11, uintptr_t value12, uintptr_t value13, uintptr_t value14, uintptr_t value15), (count0, list0, count1, list1, count2, list2, value6, value7, value8, value9, value10, value11, value12, value13, value14, value15)) \
    X(205, Open, void, Operation205, (uint32_t programWord, uintptr_t value0, uintptr_t value1, uintptr_t value2), (programWord, value0, value1, value2)) \
    X(206, Open, void, Operation206, (uint32_t programWord, uintptr_t value0, uintptr_t value1, uintptr_t value2), (programWord, value0, value1, value2)) \
    X(207, Open, void, Operation207, (uint32_t programWord, uintptr_t value0, uintptr_t value1, uintptr_t value2), (programWord, value0, value1, value2)) \
    X(208, Open, void, DrawProceduralGeometry, (int32_t topology, int32_t vertexCount, int32_t instanceCount), (topology, vertexCount, instanceCount)) \
    X(209, Open, void, DrawProceduralGeometryIndirect, (int32_t topology, uint32_t argumentBuffer, uint32_t argumentOffset), (topology, argumentBuffer, argumentOffset)) \
    X(210, Open, void, ReservedOperation210, (), ()) \
    X(211, Open, void, ReservedOperation211, (), ()) \
    X(212, Open, void, SetActiveEye, (int32_t eye), (eye)) \
    X(213, Base, void, SetStereoRenderingMode, (int32_t mode), (mode)) \
    X(214, Open, void, HandleDeviceEvent, (int32_t code, intptr_t value), (code, value)) \
    X(215, Open, void, ReservedOperation215, (), ()) \
    X(216, Open, uint32_t, Operation216, (), ()) \
    X(217, Open, void, ReservedOperation217, (), ()) \
    X(218, Open, void, SelectDisplay, (int32_t displayIndex), (displayIndex)) \
    X(219, Open, void, Operation219, (int32_t setting0, int32_t setting1, int32_t zero), (setting0, setting1, zero)) \
    X(220, Open, void, Operation220, (uint32_t textureId, const void* streamRecord, uint32_t recordWord, int32_t setting), (textureId, streamRecord, recordWord, setting)) \
    X(221, Null, bool, IsThreadedDevice, (), ()) \
    X(222, Null, bool, AdvancesFrameAtRenderEnd, (), ()) \
    X(223, Open, void, ReservedOperation223, (), ()) \
    X(224, Open, void, ScheduleRenderJob, (void* jobData, RenderJobFunction callback, void* userData, void* owner, JobFence* outFence), (jobData, callback, userData, owner, outFence)) \
    X(225, Null, DynamicGeometryBuffer*, CreateDynamicGeometryBuffer, (), ()) \
    X(226, Base, void, BindRenderTargets, (const RenderTargetSetup& setup), (setup)) \
    X(227, Open, void, ReservedOperation227, (), ()) \
    X(228, Open, void, ApplyShaderParameterBuffer, (const void* valueBuffer, uint32_t word, void* out), (valueBuffer, word, out)) \
    X(229, Open, void, SetTextureParams, (uint32_t textureId, int32_t dimension, int32_t filterMode, int32_t wrapMode, int32_t anisoLevel, float mipBias, bool hasMips, int32_t sRGB, int32_t samplerHint), (textureId, dimension, filterMode, wrapMode, anisoLevel, mipBias, hasMips, sRGB, samplerHint)) \
    X(230, Base, void, NoteUploadedPixels, (TextureImageData* pixels), (pixels))
// clang-format on
