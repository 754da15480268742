#pragma once
// The realtime global-illumination library: a small deterministic solver of our own behind the
// interface the engine's lighting data manager drives. The engine includes only this header.
//
// What it owns: the typed records it reads (their layouts are below; the engine's readers fill
// them), the images, runtime objects, systems, probe sets and backends it builds. Every block
// comes from GIAllocate and goes back through GIFree; the allocator counts live blocks so that
// tests can prove each failure path freed what it took.
//
// The fixed rule of an update (so that tests can compute results by hand):
// - every attached output texel = mean of the environment texels (per channel) x the system's
//   albedo input at that texel + its emission input at that texel;
// - every probe record gets 27 floats: coefficient 0 of each channel (floats 0, 9 and 18) is
//   the environment mean of that channel times GIProbeCoefficientFactor, the rest 0;
// - the changed flags of the outputs and probe sets are raised after each update that wrote;
//   an update with nothing changed writes nothing.
//
// Modes: a synchronous backend runs commands at once on the caller's thread and updates on it;
// an asynchronous one has one consumer thread that takes committed commands in order, and its
// updates run on that thread after every command committed before them.
//
// Refusals: GISetRefusal makes one creating or adding call answer null or false until cleared.
//
// Threads: the globals (hooks, allocator counts, refusals) are safe on any thread. A backend
// and its objects are driven from one thread at a time (the main thread); an asynchronous
// backend's consumer thread touches them only while it runs a command or an update, and the
// main thread waits (GIBackendBase::WaitForPendingWork) before it reads what they wrote.

#include <atomic>
#include <cstddef>
#include <cstdint>

#include "core/hash/hash128.h"

// ===== Globals =====================================================================

// The program's side of the library's reports. Registered once; null unregisters.
class GIHooks {
public:
    virtual ~GIHooks() = default;
    // A report of the given level (16: error) with the formatted text.
    virtual void Report(int32_t level, const char* text) = 0;
};

constexpr int32_t GIErrorLevel = 16;

void GIRegisterHooks(GIHooks* hooks);
GIHooks* GIRegisteredHooks();

// Size, alignment (a power of two; below 8 counts as 8), source tag, line and name. Null when
// out of memory, when refused (GIRefusal::Allocate) or when the size is 0.
void* GIAllocate(size_t size, size_t alignment, const char* tag, int32_t line, const char* name);
// Null allowed.
void GIFree(void* pointer, const char* tag, int32_t line, const char* name);
// Blocks allocated and not yet freed, over all threads.
int64_t GILiveBlockCount();

// printf-style report through the registered hooks; without hooks it is dropped.
void GIReportError(int32_t level, const char* format, ...) __attribute__((format(printf, 2, 3)));

// One switch per creating or adding call of the library.
enum class GIRefusal : int32_t {
    Allocate = 0,         // GIAllocate
    CreateOutputs = 1,    // GIBackendBase::CreateSystemOutputs
    CreateSystem = 2,     // GIBackendBase::CreateSystemObject
    CreateProbeSet = 3,   // GIBackendBase::CreateProbeSetObject
    AddSystem = 4,        // GIBackendBase::AddSystem
    AddProbeSet = 5,      // GIBackendBase::AddProbeSet
    BuildRuntime = 6,     // GIBuildRuntimeObjects
    ReadImage = 7,        // GIReadImage
    Count = 8,
};
void GISetRefusal(GIRefusal call, bool refuse);
bool GIIsRefused(GIRefusal call);
void GIClearRefusals();

// ===== Streams and typed records ====================================================

// What the library reads its data through; the engine's buffered file reader derives from it.
class GIStream {
public:
    virtual ~GIStream() = default;
    virtual bool IsOk() const = 0;
    // Whole elements read; a short read clears the ok state.
    virtual uint64_t Read(void* destination, uint64_t elementSize, uint64_t count) = 0;
    virtual uint64_t Write(const void* source, uint64_t elementSize, uint64_t count) = 0;
    virtual bool Seek(uint64_t position) = 0;
    virtual uint64_t Position() const = 0;
    // Bytes between the position and the end of the data (0 past the end): readers check
    // every stored count against it before they allocate.
    virtual uint64_t Remaining() const = 0;
};

constexpr uint32_t GIRecordMagic = 0xAD105174u;

enum class GIRecordType : uint32_t {
    SystemLayout = 12,
    SystemRecord = 16,
    SystemDescriptor = 37,
    ProbeSetRecord = 30,
};

// One sub-array of a typed record: its bytes (16-byte aligned, GIAllocate; null when empty).
struct GIDataSubArray {
    void* data;
    uint32_t reserved;  // 0
    int32_t byteCount;
    uint16_t tag;
    uint16_t variantCode;
};

// A typed record in memory: the header block as stored, then one sub-array per stored one.
template <size_t HeaderBytes, size_t SubArrays, size_t Alignment>
struct alignas(Alignment) GITypedRecord {
    static constexpr size_t HeaderSize = HeaderBytes;
    static constexpr size_t SubArrayCount = SubArrays;
    uint8_t header[HeaderBytes];
    GIDataSubArray subArrays[SubArrays];
};
using GILayoutRecord = GITypedRecord<16, 2, 8>;
using GISystemRecord = GITypedRecord<16, 4, 8>;
using GIDescriptorRecord = GITypedRecord<48, 3, 8>;
using GIProbeSetRecord = GITypedRecord<128, 5, 16>;

// Header fields the library reads (little-endian in the block):
// descriptor: system id (16 bytes) at 0, output width (i32) at 16, output height (i32) at 20;
// probe-set record: probe-set id (16 bytes) at 0, probe count (i32) at 16.
namespace GIHeader {
constexpr size_t DescriptorSystemId = 0;
constexpr size_t DescriptorOutputWidth = 16;
constexpr size_t DescriptorOutputHeight = 20;
constexpr size_t ProbeSetId = 0;
constexpr size_t ProbeSetProbeCount = 16;
}  // namespace GIHeader

// The record hooks a reader calls (Part of the registration below): the constructor of the
// record types 37 and 30 (initialises the header), the header hook after the header was read
// (37, 16, 30), and the completion hook once every sub-array was read (all four types).
void GIInitialiseRecord(GIRecordType type, void* record);
void GIRecordHeaderRead(GIRecordType type, void* record);
void GIRecordComplete(GIRecordType type, void* record);
// The block hook of a length-prefixed block that was read whole.
void GIBlobComplete(void* block, int32_t byteCount);
// Frees a record's sub-array buffers and the record itself.
void GIDestroyRecord(GIRecordType type, void* record);

// The program's readers, which the library uses where it reads nested records itself; a
// type without a reader answers null. Registration replaces; null unregisters.
using GIRecordReader = void* (*)(GIStream& stream);
void GIRegisterRecordReader(GIRecordType type, GIRecordReader reader);
GIRecordReader GIRegisteredRecordReader(GIRecordType type);

// ===== Images and runtime objects ===================================================

// Image file: u32 magic GIImageMagic, i32 width, i32 height, then width x height RGBA8 texels.
constexpr uint32_t GIImageMagic = 0x474D4947u;  // "GIMG"
struct GIImage {
    int32_t width;
    int32_t height;
    uint8_t* texels;  // width x height x 4 bytes; null when empty
};
// Null on bad data (reported at level 16), refusal or allocation failure; frees what it took.
GIImage* GIReadImage(GIStream& stream);
void GIDestroyImage(GIImage* image);

// Element counts and the three runtime objects built from a system record and its layout.
struct GIRuntimeObjects {
    void* objects[3];
};
// Sizes of the three runtime objects, from the sub-array sizes of the record and layout.
void GIRuntimeObjectSizes(const GISystemRecord& record, const GILayoutRecord& layout, size_t sizes[3]);
// Builds the three objects; false (and nothing kept) on refusal or allocation failure.
bool GIBuildRuntimeObjects(const GISystemRecord& record, const GILayoutRecord& layout, GIRuntimeObjects& out);
void GIDestroyRuntimeObjects(GIRuntimeObjects& objects);

// Input size (bytes per texel x texels, argument 1 = one RGBA8 input) and output size (RGBA
// float texels) of a descriptor.
int32_t GIDescriptorOutputWidth(const GIDescriptorRecord& descriptor);
int32_t GIDescriptorOutputHeight(const GIDescriptorRecord& descriptor);
size_t GIDescriptorInputSize(const GIDescriptorRecord& descriptor, int32_t inputs);
size_t GIDescriptorOutputSize(const GIDescriptorRecord& descriptor);

// Debug elements of a system record: one per 16 bytes of its first sub-array.
int32_t GISystemElementCount(const GISystemRecord& record);
struct GIDebugElement {
    int32_t index;
    int32_t chart;
    float colour[4];
};
bool GISystemElement(const GISystemRecord& record, int32_t index, GIDebugElement& element);

// ===== Object emission ==============================================================

// A system's objects, as the first sub-array of its layout lists them: 48 bytes each, the object hash (16 bytes), its rectangle in the system's input
// texels (x, y, width, height, int32 each), a flags word and a linear colour (three floats);
// the second runtime object (GIRuntimeObjects::objects[1]) is their working copy.
// An object whose flags carry GIObjectEmissionOverride emits its colour over its whole
// rectangle, whatever was drawn there.
constexpr size_t GIObjectRecordBytes = 48;
constexpr uint32_t GIObjectEmissionOverride = 1u;
int32_t GIObjectCount(const GILayoutRecord& layout);
// The scratch block the two object-emission calls need.
size_t GIObjectEmissionScratchSize(const GILayoutRecord& layout);
// The object's emission becomes black (clear) or the colour (set), held in the objects; false
// for an object the layout does not list, a missing block or a version pair not (1, 0).
bool GIClearObjectEmission(void* objects, const GILayoutRecord& layout, const Hash128& objectHash, int32_t major,
                           int32_t minor, void* scratch);
bool GISetObjectEmission(void* objects, const GILayoutRecord& layout, const Hash128& objectHash, int32_t major,
                         int32_t minor, const float colour[3], void* scratch);
// The version pair the object-emission calls understand.
constexpr int32_t GIObjectEmissionMajor = 1;
constexpr int32_t GIObjectEmissionMinor = 0;

// An RGBA8 input image the program owns.
struct GIInputImage {
    uint8_t* texels;
    int32_t width;
    int32_t height;
    int32_t rowBytes;
};
// Writes every overriding object's colour x scale (clamped to [0, 1], rounded to bytes, alpha
// 255) over its rectangle of the emission image, clipped to the image; false for a missing
// image or block, or an input count other than 1.
bool GIApplyEmissionInput(const void* objects, const GILayoutRecord& layout, const GIInputImage& image, float scale,
                          int32_t inputs, void* emissionObject);

// ===== Work step and the program's worker pool =====================================

// The library's work context: a number of steps shared by every worker of a batch. Each call
// of GIRunWorkStep takes one step (when any is left), runs the context's step function on its
// index (when there is one) and answers whether more remain; the argument, when not null, is an
// int64 counter of the steps that call's caller took.
struct GIWorkContext {
    std::atomic<int64_t> stepsLeft{0};
    std::atomic<int64_t> stepsTaken{0};
    void (*step)(void* user, int64_t index) = nullptr;
    void* user = nullptr;
};
bool GIRunWorkStep(void* context, void* argument);

// An object that may end a work item early.
class GICancel {
public:
    virtual ~GICancel() = default;
    virtual bool ShouldStop() = 0;
};

// One worker's share of a batch; the library owns it.
struct GIWorkItem {
    void* context;
    GICancel* cancel;  // may be null
    void* argument;
};

// The program's pool of worker threads that the library runs its batches on (the program
// makes it and hands it over at backend creation). The destructor comes first and the thread
// count fifth in the operation table.
class GIWorkerPoolInterface {
public:
    virtual ~GIWorkerPoolInterface() = default;
    virtual void Start() = 0;
    virtual void Stop() = 0;
    // One item per worker; returns when every worker is done.
    virtual void RunBatch(GIWorkItem* items) = 0;
    virtual int32_t GetThreadCount() const = 0;
    // The item's loop on the calling thread; true unless its cancel object stopped it.
    virtual bool RunWorkItemInline(GIWorkItem& item) = 0;
};

// ===== Backend ======================================================================

// The creation record: fifteen 32-bit words and a byte; the tenth word is the program's worker
// pool (pointer-sized here). The byte selects the asynchronous mode (1) or the synchronous (0).
struct GIBackendCreation {
    int32_t leading[9];
    GIWorkerPoolInterface* pool;
    int32_t trailing[5];
    uint8_t asynchronous;
};
// {0, 0, 6, 6, 1, 1, 4, 0, 0, pool, 0, 0, -1, -1, 0, byte 0}.
GIBackendCreation GIDefaultBackendCreation(GIWorkerPoolInterface* pool);

struct GIBackendSettings {
    int32_t mode;
    float indirectScale;
    float bounceScale;
    float albedoScale;
    int32_t constantField;
    uint8_t settingsDirty;
};

// Where the library writes a system's output: width x height RGBA float texels owned by the
// program, valid from the output setup until the system is removed. Rows lie rowTexels apart,
// so that several systems can share one texture.
struct GIOutputDescription {
    float* texels;
    int32_t width;
    int32_t height;
    int32_t rowTexels;
};

class GIUpdateObject;

// A command record: the program's classes derive from it. In the asynchronous mode it is
// copy-constructed into the update object's buffer and run, then destroyed, on the consumer.
class GICommand {
public:
    virtual ~GICommand() = default;
    virtual bool Run(GIUpdateObject& update) = 0;
};

class GISystemBase;
class GIProbeSetBase;

// What a light command hands the update object: the light's key, its description (the
// program's record, read while the command runs) and the command's trailing values.
struct GILightBlock {
    Hash128 key;
    const void* description;
    int32_t first;
    int32_t second;
    uint8_t firstByte;
    uint8_t secondByte;
};

// The backend's update object: its mode, its command buffer and the sorted ids of the systems
// and probe sets it holds (ids in Hash128 order, each with the position of its object).
// Commands are reserved, constructed and committed on the main thread only.
class GIUpdateObject {
public:
    GIUpdateObject();
    ~GIUpdateObject();
    GIUpdateObject(const GIUpdateObject&) = delete;
    GIUpdateObject& operator=(const GIUpdateObject&) = delete;

    bool IsAsynchronous() const { return asynchronous; }
    // Reserve, construct the command there, then Commit; then Wake(1). Main thread.
    void* Reserve(size_t bytes);
    void Commit();
    void Wake(int32_t count);

    const Hash128* SystemIds() const;
    const int32_t* SystemPositions() const;
    int32_t SystemCount() const;
    const Hash128* ProbeSetIds() const;
    const int32_t* ProbeSetPositions() const;
    int32_t ProbeSetCount() const;
    // The object at a position of the arrays above, or null.
    GISystemBase* SystemAt(int32_t position) const;
    GIProbeSetBase* ProbeSetAt(int32_t position) const;
    // Holds the light under its key (a key held already is kept once). Run by the program's
    // light commands, which run with the backend's work held. The fixed rule of an update does
    // not read lights; the backend only keeps the set for the program to inspect.
    void SetLight(const GILightBlock& light);

    struct State;
    State* state = nullptr;
    bool asynchronous = false;
};

// A system object of the library. The program derives its own class (the backend's
// NewSystemObject makes it) to learn of output changes.
class GISystemBase {
public:
    GISystemBase(const Hash128& id, int32_t width, int32_t height);
    virtual ~GISystemBase() = default;
    // Called by the library (possibly on its threads) after an update wrote this system's output.
    virtual void OnOutputWritten() {}

    // Inputs: width x height RGBA8 albedo and emission texels, owned by the program. Under a
    // run-to-completion request the system reports pending work until an update writes them.
    void SetInputTexels(const uint8_t* albedo, const uint8_t* emission);

    // The run-to-completion request. GIRunToCompletion asks the library to bring the output to
    // its final state: from then on, and whenever new inputs arrive while it stands, the system
    // reports the updates that remain (the fixed rule settles in one, so 1; 0 without an
    // attached output, which no update writes). GIRunNormally withdraws it and drops the count.
    // Another value is reported (level 16) and changes nothing; the answer is false then.
    // Main thread; the count is safe to read on any thread.
    bool RequestRunToCompletion(int32_t request);
    int32_t PendingWorkCount() const { return pendingWork.load(std::memory_order_acquire); }
    bool IsRunningToCompletion() const { return runToCompletion.load(std::memory_order_acquire); }
    // Whether output changes are pending since the last acknowledge; the acknowledge clears it.
    bool OutputChanged() const { return outputChanged.load(std::memory_order_acquire); }
    void AcknowledgeOutputChange() { outputChanged.store(false, std::memory_order_release); }

    Hash128 id;
    int32_t width;
    int32_t height;
    uint64_t environmentId[2] = {0, 0};
    uint32_t flags = 0;  // bit 1: changes pending
    const uint8_t* albedo = nullptr;
    const uint8_t* emission = nullptr;
    GIOutputDescription* outputs = nullptr;  // attached output, or null
    std::atomic<bool> outputChanged{false};
    // Updates still needed before the output is final; each update takes one. Only a
    // run-to-completion request (or a test) makes it more than 0.
    std::atomic<int32_t> pendingWork{0};
    std::atomic<bool> runToCompletion{false};

    static constexpr uint32_t FlagChangesPending = 1u << 1;
};

// The arguments of GISystemBase::RequestRunToCompletion.
constexpr int32_t GIRunNormally = 0;
constexpr int32_t GIRunToCompletion = 1;

class GIProbeSetBase {
public:
    GIProbeSetBase(const Hash128& id, int32_t probes, float* coefficients);
    virtual ~GIProbeSetBase() = default;
    // Whether the coefficients changed since the last query; the query clears it.
    bool TakeCoefficientsChanged() { return coefficientsChanged.exchange(false); }

    Hash128 id;
    int32_t probeCount;
    float* coefficients;  // probeCount x 27 floats, owned by the program
    std::atomic<bool> coefficientsChanged{false};
};

// The factor of probe coefficient 0 per channel against the environment mean (the SH band-0
// constant of a uniform environment: 4pi x 0.282095).
constexpr float GIProbeCoefficientFactor = 3.5449077f;
constexpr int32_t GIProbeFloats = 27;

class GIBackendBase {
public:
    explicit GIBackendBase(const GIBackendCreation& creation);
    // Stops the consumer thread and frees every object still held.
    virtual ~GIBackendBase();

    // One update: in the synchronous mode at once, in the asynchronous one queued behind the
    // commands committed before it. True when it wrote anything (synchronous) or was queued.
    virtual bool Update();
    virtual void WaitForPendingWork();
    virtual void Stop();
    virtual bool IsBusy() const;
    virtual bool IsSystemInUse(const Hash128& id) const;
    // rowTexels 0 (or below the output width) packs the rows at the output width.
    virtual GIOutputDescription* CreateSystemOutputs(const GIDescriptorRecord& descriptor, float* texels, int32_t kind,
                                                     int32_t rowTexels = 0);
    virtual GISystemBase* CreateSystemObject(const GIDescriptorRecord& descriptor, const void* blob, int32_t kind);
    virtual GIProbeSetBase* CreateProbeSetObject(const GIProbeSetRecord& record, const void* probeRecords,
                                                 int32_t probes, float* coefficients);
    virtual void ApplySettings(const GIBackendSettings& settings);
    virtual bool AddSystem(GISystemBase* system);
    virtual bool AddProbeSet(GIProbeSetBase* probeSet);
    virtual void RemoveSystem(const Hash128& id);
    virtual void RemoveProbeSet(const Hash128& id);
    virtual void RemoveLight(const Hash128& key);
    virtual void ReleaseOutputs(GIOutputDescription* outputs);
    // faceSize x faceSize x 6 texels of four floats.
    virtual void SetEnvironment(uint64_t environmentSystemId, int32_t faceSize, const float* texels);
    virtual void ClearEnvironment(uint64_t environmentSystemId);
    // The mean of the environment (four floats).
    virtual void ReadEnvironmentResult(float mean[4]) const;
    // RequestUpdateAll's argument for every system.
    static constexpr int32_t EverySystem = -1;
    virtual void RequestUpdateAll(int32_t which);

    GIUpdateObject& UpdateObject() { return update; }
    int32_t UpdateCount() const { return updateCount.load(); }
    GIWorkerPoolInterface* Pool() const { return pool; }
    const GIBackendSettings& Settings() const { return settings; }

    int32_t RemovedLightCount() const { return removedLights; }
    int32_t LightCount() const;
    bool HoldsLight(const Hash128& key) const;
    // The body of a queued update, run by the consumer thread while it holds the work lock.
    bool RunQueuedUpdate();

    // Frees a system or probe-set object that was made and never added (or refused).
    static void DestroySystemObject(GISystemBase* system);
    static void DestroyProbeSetObject(GIProbeSetBase* probeSet);

protected:
    // The program's system class, made in GIAllocate memory; the default makes a GISystemBase.
    virtual GISystemBase* NewSystemObject(const Hash128& id, int32_t width, int32_t height);

private:
    friend class GIUpdateObject;
    bool RunUpdate();
    bool RunUpdateLocked();
    void ConsumerLoop();

    GIUpdateObject update;
    GIWorkerPoolInterface* pool;
    GIBackendSettings settings = {};
    std::atomic<int32_t> updateCount{0};
    float environmentMean[4] = {0, 0, 0, 0};
    bool everythingChanged = true;
    int32_t removedLights = 0;
};
