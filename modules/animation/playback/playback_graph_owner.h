#pragma once
// PlaybackGraphOwner (persistent id 320, abstract, base EnabledComponent): the component base
// of objects that own one playback graph and are its output; the animation controller derives
// from it. The owned graph dies with the owner.
//
// Stored form: the EnabledComponent fields, then an alignment (the class adds no fields).
//
// Main thread, or a stage callback.

#include <cstdint>

#include "modules/animation/playback/handle.h"
#include "modules/animation/playback/playback_graph.h"
#include "modules/animation/playback/playback_output.h"
#include "objects/enabled_component.h"
#include "serialize/transfer_by_name.h"

class FieldTreeBuilder;

class PlaybackGraphOwner : public EnabledComponent, public PlaybackOutput {
public:
    static constexpr int32_t PersistentId = 320;

    static inline TypeRecord typeRecord{};
    static void RegisterClass();
    static void RegisterTransfers();
    const TypeRecord* GetTypeRecord() const override { return &typeRecord; }

    // The live owner of an instance id, or null.
    static PlaybackGraphOwner* FromInstanceId(int32_t instanceId);

    // ---- PlaybackOutput ----------------------------------------------------------------------
    // Asks for ProcessEntries in stage 2.
    void GetStageCallbacks(DynamicArray<StageCallbackRequest>& requests) override;
    void OnTopologyChanged(const GraphFrameData&, PlaybackNode*, int32_t) override {}
    int32_t GetOutputInstanceId() const override { return GetInstanceId(); }

    // ---- The operations the script bindings call on any owner --------------------------------
    // Kept for the next graph and handed to the current one.
    virtual void SetTimeMode(int32_t mode);
    virtual int32_t GetTimeMode() const { return timeMode; }
    virtual void SetTime(double seconds);
    virtual double GetTime() const;
    // Replaces the owned graph by a new one whose output reads the handle's node; the handle's
    // version is the caller's to test. Answers 1.
    virtual int32_t CreateGraph(const Handle& handle, ScriptObjectPtr userObject);
    virtual void DestroyGraph();
    // The stage of a new, unstarted graph: 2.
    virtual void ApplyStage();

    PlaybackGraph* GetGraph() const { return graph; }

    // For derived classes as they are destroyed.
    void OnOwnerDestroyed();

    template <class Visitor>
    void Fields(Visitor& visitor)
    {
        EnabledComponent::Fields(visitor);
        visitor.Align();
    }

    // The same stored form inside one field of the owner's type, for a class that keeps it
    // as a named member rather than as its base. The field tree opens the field, runs the
    // fields above and closes it; the read by name runs them when the stored field has the
    // owner's type, runs the conversion (when given) when it has another, and does nothing
    // when it is absent.
    static constexpr const char* WrappedTypeName = "PlaybackGraphOwner";
    void TransferWrappedFieldTree(FieldTreeBuilder& builder, const char* name);
    void TransferWrappedByName(::TransferByName& context, const char* name,
                               ::TransferByName::ConversionFunction conversion);

protected:
    PlaybackGraphOwner(MemoryLabel label, CreateMode mode) : EnabledComponent(label, mode) {}

    PlaybackGraph* graph = nullptr;
    // The time mode the next graph is made with (a TimeMode value).
    int32_t timeMode = 0;
};
