#pragma once
// AnimationClip (persistent id 74, base AnimationAsset): keyframed animation of one object
// hierarchy. Per transform path it holds rotation curves (quaternions, or in files optionally
// packed), Euler-angle, position and scale curves; per bound property float curves and
// object-reference curves; events sorted by time; the sample rate, wrap mode and animated
// bounds; the legacy flag (played by the legacy animation component); and two pieces
// prepared for the animation controller: the runtime blob (ClipRuntimeDefinition, in the
// clip's own BlobArena) and the binding tables (a curve binding record per curve, and the
// objects the object-reference bindings name).
//
// Stored form (version 6), in order: the name; legacy, compressed, auxiliaryFlag (one byte
// each), alignment; rotation curves; packed rotation curves; Euler, position, scale, float
// and object-reference curves; sampleRate; wrapMode; bounds (centre, extents); runtimeSize;
// the runtime blob; the binding tables; the events. A compressed clip stores an empty rotation
// array and its rotations packed, or, under the transfer option that leaves out optional data
// (0x2000000), no packed array at all. Read by name from older versions: version 5 or older
// takes legacy from `animationType` (1, or absent: legacy); version 4 or older renames the
// attributes of the animation controller's float curves (class 95) through a fixed table,
// unless the clip has humanoid curves. An older name of `compressed` reads as `compressed`.
//
// The blob's reserve is stored data: the reserve a read makes is clamped to what the bytes
// left in the object can need, and a larger stored size is reported once. Writing a clip
// without a blob first makes a default one, so the stored clip always carries a blob.
//
// Changes: every curve, frame-rate and continuity edit ends in MarkModified, which drops the
// blob and the binding tables, tells the users (ClipChangedMessage) and then the clip-changed
// hook with the legacy states that play the clip. Event changes keep the blob and are
// announced when they move the range's stop or the clip is legacy. The range is cached until
// then.
//
// Main thread only.

#include <cstdint>
#include <limits>

#include "core/containers/core_string.h"
#include "core/containers/dynamic_array.h"
#include "math/aabb.h"
#include "modules/animation/binding/animation_asset.h"
#include "modules/animation/binding/blob_arena.h"
#include "modules/animation/clips/animation_event.h"
#include "modules/animation/clips/clip_definition_elements.h"
#include "modules/animation/clips/clip_runtime_definition.h"
#include "modules/animation/clips/curve_record_array.h"
#include "modules/animation/clips/curve_records.h"
#include "serialize/blob/blob_fields.h"

class Component;

namespace ClipConstants {
// K: one sample interval is K / sampleRate, and the base pass count of event firing.
inline constexpr double FramePass = 1.0;
// D: the stop of a clip that has nothing to say about its range.
inline constexpr float DefaultStop = ClipDefaultStopTime;
// R: the reset pair (R, -R) of the cached range; empty curves report it too.
inline constexpr float RangeReset = std::numeric_limits<float>::infinity();
// The smallest frame rate, and the stop movement below which an event change is not told.
inline constexpr float MinimumFrameRate = 1e-5f;
inline constexpr float DefaultSampleRate = 60.0f;
// A rotation curve starting before this time loses its offset in the packed form.
inline constexpr float CompressionMinimumKeyTime = 0.0f;
// The transfer option under which classes leave out optional data.
inline constexpr uint32_t LeaveOutOptionalData = 0x2000000;
// The most event passes one FireEvents walks.
inline constexpr uint32_t MaximumEventPasses = 1000;
// The speed scale of GetApparentSpeed.
inline constexpr double ApparentSpeedScale = 1.0;
}  // namespace ClipConstants

// The nodes of the legacy states that play a clip: an intrusive ring whose head points at
// itself when empty. The nodes belong to the states.
struct ClipStateNode {
    ClipStateNode* previous = this;
    ClipStateNode* next = this;

    bool Empty() const { return next == this; }
};

struct ClipStatistics {
    uint32_t runtimeSize = 0;
    uint32_t positionCurves = 0;
    uint32_t rotationCurves = 0;
    uint32_t eulerCurves = 0;
    uint32_t scaleCurves = 0;
    uint32_t dofCurves = 0;
    uint32_t genericCurves = 0;
    uint32_t objectRefCurves = 0;
    uint32_t totalCurves = 0;
    uint32_t constantValues = 0;
    uint32_t denseCurves = 0;
    uint32_t streamedCurves = 0;
};

// The clip's binding tables as one stored struct: the binding records, then the objects.
struct ClipBindingTables {
    DynamicArray<CurveBindingRecord> curveBindings{Label68};
    DynamicArray<ObjectRef> boundObjects{Label68};

    static constexpr const char* TypeName = "ClipBindings";
    static constexpr uint32_t MinimumStreamSize = 8;

    template <class Visitor>
    void Fields(Visitor& visitor)
    {
        visitor.Sequence("curveBindings", curveBindings, 0, "the curve bindings of a clip");
        visitor.RefArray("boundObjects", boundObjects, "the bound objects of a clip", Label68);
    }
};

class AnimationClip : public AnimationAsset {
public:
    static constexpr int32_t PersistentId = 74;
    static constexpr int32_t ClassVersion = 6;
    static constexpr const char* FormerCompressedFieldName = "useCompression";

    using ClipChangedHook = void (*)(AnimationClip& clip, ClipStateNode& states);
    // Told, as the clip is destroyed, of the legacy states that still play it, so that they
    // forget it; the states leave the ring as it runs.
    using ClipDestroyedHook = void (*)(ClipStateNode& states);

    static inline TypeRecord typeRecord{};
    // The class, its message and its former field name.
    static void RegisterClass();
    static void RegisterTransfers();
    const TypeRecord* GetTypeRecord() const override { return &typeRecord; }

    AnimationClip(MemoryLabel label, CreateMode mode);
    ~AnimationClip() override;

    // ---- Flags, change announcements, range --------------------------------------------------
    bool IsLegacy() const { return legacy != 0; }
    void SetLegacy(bool value) { legacy = value ? 1 : 0; }

    void ClearRuntimeData();
    void MarkModified();
    // One hook for every clip (null removes it): the legacy animation component's.
    static void SetClipChangedHook(ClipChangedHook hook);
    static ClipChangedHook GetClipChangedHook();
    static void SetClipDestroyedHook(ClipDestroyedHook hook);

    struct Range {
        float start;
        float stop;
    };
    Range GetRange();
    float GetLength() { return GetRange().stop; }

    // ---- Runtime blob queries (null-safe) ----------------------------------------------------
    const ClipRuntimeDefinition* GetRuntime() const { return runtimeSize != 0 ? runtime : nullptr; }
    virtual float GetRuntimeLength() const;
    virtual float GetRuntimeParameterD() const;
    virtual Vector3f GetAverageVelocity() const;
    virtual float GetApparentSpeed() const;
    virtual bool HasHumanoidCurves() const;
    virtual bool GetRuntimeFlag1() const;

    // ---- Events ------------------------------------------------------------------------------
    const AnimationEventArray& GetEvents() const { return events; }
    void SetEvents(const AnimationEvent* first, uint32_t count);
    void AddEvent(const AnimationEvent& event);
    // What firing hands each event to: FireAnimationEventOnEntity
    // (modules/animation/legacy/animation_event_dispatch.h) unless replaced; benchmarks, the
    // fuzz target and tests count events with a receiver of their own. Null restores it.
    using EventDispatch = bool (*)(AnimationEvent& event, Component* receiver, AnimationState* state,
                                   const void* info, const void* info2);
    static void SetEventDispatch(EventDispatch dispatch);
    static EventDispatch GetEventDispatch();
    // Fires the events between two clip times on the receiver's entity, through the dispatch.
    void FireEvents(float from, float to, Component* receiver, const void* info, const void* info2, bool reversed);

    // ---- Run-time edits ----------------------------------------------------------------------
    // A curve of one property by transform path, component class and name; null removes it.
    void SetCurve(const CoreString& path, int32_t classId, ObjectRef script, const CoreString& property,
                  const AnimationCurve* curve, bool notify);
    void ClearCurves();
    // Erases the records of the first curve list, the rotation curves; the other five lists and
    // the events stay.
    void RemoveCurves();
    void SetFrameRate(float rate);
    void EnsureQuaternionContinuity();
    static void CopySegment(const AnimationClip& source, AnimationClip& destination, float start, float stop,
                            bool addLoopFrame);

    // ---- Statistics, name, ids ---------------------------------------------------------------
    void GetStatistics(ClipStatistics& out) const;
    void SetName(const char* text) override;
    DynamicArray<int32_t> GetClipIds() const;

    // ---- Stored fields -----------------------------------------------------------------------
    template <class Visitor>
    void Fields(Visitor& visitor);
    template <class Upgrade>
    void UpgradeByName(Upgrade& visitor);
    // A read replaces the curves and events the cached range and event order came from.
    void AfterFieldsRead()
    {
        NamedObject::AfterFieldsRead();
        ResetRange();
    }

    BlobArena blobAllocator{4096};
    ClipStateNode stateList;
    float sampleRate = ClipConstants::DefaultSampleRate;
    uint8_t compressed = 0;
    uint8_t auxiliaryFlag = 1;
    int32_t wrapMode = 0;
    CurveRecordArray<QuaternionCurveRecord> rotationCurves;
    CurveRecordArray<Vector3CurveRecord> eulerCurves;
    CurveRecordArray<Vector3CurveRecord> positionCurves;
    CurveRecordArray<Vector3CurveRecord> scaleCurves;
    CurveRecordArray<FloatCurveRecord> floatCurves;
    CurveRecordArray<ObjectRefCurveRecord> objectRefCurves;
    AnimationEventArray events;
    uint8_t legacy = 0;
    ClipRuntimeDefinition* runtime = nullptr;
    uint32_t runtimeSize = 0;
    ClipBindingTables bindings;
    float rangeStart = ClipConstants::RangeReset;
    float rangeStop = -ClipConstants::RangeReset;
    AABB bounds;

    // Whether the events are in ascending time order (NaN times last), found out on the first
    // firing after a change and kept with the range: stored events are taken in their stored
    // order, and only ordered events let a firing skip to the first event past its start.
    enum class EventOrder : uint8_t { Unknown, Ascending, Unordered };
    EventOrder eventOrder = EventOrder::Unknown;

private:
    void ResetRange();
    // The first event index a forward pass at offset can fire from; 0 unless ordered.
    uint32_t FirstEventAfter(float from, double offset);
    void AnnounceChange();
    // The stored size clamped for a read, and the default blob made in the reserve.
    template <bool Reading, class Context>
    void PrepareRuntime(Context& context);
    bool CreateDefaultRuntime(uint32_t reserve);
    // A read runtime blob whose clip data the sampling walk could not trust is reported and
    // dropped with its bindings; the curves stay.
    void DropUnsampleableRuntime();
    template <class Visitor>
    void TransferRotations(Visitor& visitor);
    template <class Visitor>
    void TransferRuntime(Visitor& visitor);
    void PackRotations(CurveRecordArray<PackedRotationCurveRecord>& packed);
    void UnpackRotations(CurveRecordArray<PackedRotationCurveRecord>& packed);
    void RenameControllerAttributes();
};

// ---- Stored fields ---------------------------------------------------------------------------

template <class Visitor>
void AnimationClip::Fields(Visitor& visitor)
{
    visitor.Version(ClassVersion);
    NamedObject::Fields(visitor);
    visitor.Bool("legacy", legacy);
    visitor.Bool("compressed", compressed, 16);
    visitor.Bool("auxiliaryFlag", auxiliaryFlag, 16);
    visitor.Align();
    TransferRotations(visitor);
    visitor.Sequence("eulerCurves", eulerCurves, 1, "the Euler curves of a clip");
    visitor.Sequence("positionCurves", positionCurves, 1, "the position curves of a clip");
    visitor.Sequence("scaleCurves", scaleCurves, 1, "the scale curves of a clip");
    visitor.Sequence("floatCurves", floatCurves, 1, "the float curves of a clip");
    visitor.Sequence("objectRefCurves", objectRefCurves, 1, "the object-reference curves of a clip");
    visitor.Float("sampleRate", sampleRate);
    visitor.Int32("wrapMode", wrapMode);
    visitor.Record("bounds", bounds);
    TransferRuntime(visitor);
    visitor.Record("bindings", bindings);
    visitor.Sequence("events", events, 1, "the events of a clip");
    using BlobFields::Detail::Pass;
    constexpr Pass pass = BlobFields::Detail::PassOf<Visitor>::pass;
    if constexpr (pass == Pass::Read || pass == Pass::ByName)
        DropUnsampleableRuntime();
}

template <class Visitor>
void AnimationClip::TransferRotations(Visitor& visitor)
{
    using BlobFields::Detail::Pass;
    constexpr Pass pass = BlobFields::Detail::PassOf<Visitor>::pass;
    CurveRecordArray<QuaternionCurveRecord> emptyRotations;
    CurveRecordArray<PackedRotationCurveRecord> packed;
    if (compressed == 0) {
        visitor.Sequence("rotationCurves", rotationCurves, 1, "the rotation curves of a clip");
        visitor.Sequence("packedRotationCurves", packed, 1, "the packed rotation curves of a clip");
        return;
    }
    visitor.Sequence("rotationCurves", emptyRotations, 1, "the rotation curves of a clip");
    if (visitor.HasOption(ClipConstants::LeaveOutOptionalData))
        return;
    if constexpr (pass == Pass::Write)
        PackRotations(packed);
    bool found = true;
    if constexpr (pass == Pass::ByName) {
        found = visitor.context.FindField("packedRotationCurves", TransferName::SequenceType, nullptr, false) != 0;
        if (found)
            visitor.context.EndField();
    }
    visitor.Sequence("packedRotationCurves", packed, 1, "the packed rotation curves of a clip");
    if constexpr (pass == Pass::Read || pass == Pass::ByName) {
        if (found && !visitor.StreamFailed())
            UnpackRotations(packed);
    }
}

template <class Visitor>
void AnimationClip::TransferRuntime(Visitor& visitor)
{
    using BlobFields::Detail::Pass;
    constexpr Pass pass = BlobFields::Detail::PassOf<Visitor>::pass;
    BlobAllocator* previous = visitor.context.SetBlobAllocator(&blobAllocator);
    visitor.UInt32("runtimeSize", runtimeSize);
    if constexpr (pass == Pass::FieldTree || pass == Pass::Remap || pass == Pass::Other) {
        // The blob holds no references; its tree is that of a default record.
        ClipRuntimeDefinition scratch;
        visitor.Record("runtime", scratch);
    } else {
        if (!visitor.StreamFailed())
            PrepareRuntime<pass != Pass::Write>(visitor.context);
        if (runtime != nullptr) {
            visitor.Record("runtime", *runtime);
        } else {
            ClipRuntimeDefinition scratch;
            visitor.Record("runtime", scratch);
        }
    }
    visitor.context.SetBlobAllocator(previous);
}

template <bool Reading, class Context>
void AnimationClip::PrepareRuntime(Context& context)
{
    if (runtime != nullptr)
        return;
    uint32_t reserve = runtimeSize;
    if constexpr (Reading) {
        // What the rest of the object can need in memory: every stored 12 bytes (a float3)
        // take a 16-byte slot, plus the alignment gaps of the records.
        constexpr uint64_t AlignmentSlack = 4096;
        const uint64_t bound = uint64_t(context.BytesRemaining()) * 16 / 12 + AlignmentSlack;
        if (reserve > bound) {
            ReportAt(FormatString("Reading the animation clip '%s': its runtime size %u exceeds what its data can hold; "
                                  "%llu bytes are reserved",
                                  GetName(), reserve, static_cast<unsigned long long>(bound))
                         .c_str(),
                     ReportMode::Error);
            reserve = uint32_t(bound);
        }
    }
    CreateDefaultRuntime(reserve);
}

template <class Upgrade>
void AnimationClip::UpgradeByName(Upgrade& visitor)
{
    if (visitor.StoredVersionAtMost(4) && !HasHumanoidCurves())
        RenameControllerAttributes();
    if (visitor.StoredVersionAtMost(5)) {
        int32_t animationType = 1;
        visitor.Int32("animationType", animationType);
        legacy = animationType == 1 ? 1 : 0;
    }
}
