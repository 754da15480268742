/*
 * Registers the owner class and its stored-field routines, and runs the life of the one graph an
 * owner holds. CreateGraph drops the previous graph, sets up a new one with this object as its
 * output and starts it; the time calls are passed on only while a graph exists. Both ways of
 * giving up the graph null the pointer, so a non-null graph is one that this owner has not
 * destroyed.
 */
#include "modules/animation/playback/playback_graph_owner.h"

#include "core/memory/labelled_new.h"
#include "modules/animation/playback/playback_labels.h"
#include "modules/animation/playback/playback_system.h"
#include "objects/entity.h"
#include "objects/native_class_registration.h"
#include "objects/object_ref.h"
#include "serialize/class_transfer_routines.h"
#include "serialize/class_transfer_table.h"
#include "serialize/field_visitors/field_list_routines.h"

void PlaybackGraphOwner::RegisterClass()
{
    RegisterAbstractClass<PlaybackGraphOwner, EnabledComponent>("PlaybackGraphOwner");
}

void PlaybackGraphOwner::RegisterTransfers()
{
    ClassTransferTable::Register(typeRecord, ClassTransferRoutines<PlaybackGraphOwner>::routines);
}

void PlaybackGraphOwner::TransferWrappedFieldTree(FieldTreeBuilder& builder, const char* name)
{
    builder.BeginField(name, WrappedTypeName, this, 0);
    FieldList::RunFieldList(FieldList::PassTag<FieldList::TransferPass::FieldTree>{}, *this, builder);
    builder.EndField();
}

void PlaybackGraphOwner::TransferWrappedByName(::TransferByName& context, const char* name,
                                               ::TransferByName::ConversionFunction conversion)
{
    ::TransferByName::ConversionFunction registered = nullptr;
    // Zero means the field is absent, a positive result that it has the owner's type, and a
    // negative one that it has another type.
    const int32_t found = context.FindField(name, WrappedTypeName, &registered, false);
    if (found == 0)
        return;
    if (found > 0)
        FieldList::RunFieldList(FieldList::PassTag<FieldList::TransferPass::ByName>{}, *this, context);
    else if (conversion != nullptr)
        conversion(this, context);
    // Also reached when the type differs and no conversion was given: nothing is read, but the
    // field that was found must still be closed.
    context.EndField();
}

PlaybackGraphOwner* PlaybackGraphOwner::FromInstanceId(int32_t instanceId)
{
    NativeObject* object = ObjectRef::Dereference(instanceId);
    // An id may name an object of an unrelated class, so the static_cast below is valid only after
    // these tests.
    if (object == nullptr || !typeRecord.HasClassIndex() || !object->IsDerivedFrom(typeRecord))
        return nullptr;
    return static_cast<PlaybackGraphOwner*>(object);
}

void PlaybackGraphOwner::GetStageCallbacks(DynamicArray<StageCallbackRequest>& requests)
{
    requests.PushBack(StageCallbackRequest{&PlaybackSystem::ProcessEntries, 2});
}

void PlaybackGraphOwner::SetTimeMode(int32_t mode)
{
    timeMode = mode;
    if (graph != nullptr)
        graph->SetTimeMode(static_cast<TimeMode>(mode));
}

void PlaybackGraphOwner::SetTime(double seconds)
{
    if (graph != nullptr)
        graph->SetTime(seconds);
}

double PlaybackGraphOwner::GetTime() const { return graph != nullptr ? graph->GetTime() : 0.0; }

int32_t PlaybackGraphOwner::CreateGraph(const Handle& handle, ScriptObjectPtr userObject)
{
    DestroyGraph();
    graph = NewLabelled<PlaybackGraph>(PlaybackLabels::Records);
    // Time mode and stage must be set before Start: Start reads the mode to decide on scheduling,
    // and SetStage refuses a started graph.
    graph->SetTimeMode(static_cast<TimeMode>(GetTimeMode()));
    ApplyStage();
    PlaybackSystem::Get()->AddOwnerId(GetInstanceId());
    // A handle without a record passes a null source: AddOutput reports it and adds nothing, and
    // the graph is started with no outputs. The -1 selects the source's last output port.
    graph->AddOutput(handle.record != nullptr ? handle.record->owner : nullptr, this, -1, userObject);
    graph->Start();
    return 1;
}

void PlaybackGraphOwner::DestroyGraph()
{
    if (graph == nullptr)
        return;
    graph->Destroy();
    // Destroy may have freed the graph already, so the pointer must not be used again.
    graph = nullptr;
}

void PlaybackGraphOwner::ApplyStage()
{
    if (graph != nullptr)
        graph->SetStage(PlaybackGraph::DefaultStage);
}

// RemoveOwner runs while graph is still set. The graph is then destroyed directly, not through the
// virtual DestroyGraph, so no override runs on an owner that is being torn down.
void PlaybackGraphOwner::OnOwnerDestroyed()
{
    // An owner read and freed outside a running engine (a fuzz read) has no system to leave.
    if (PlaybackSystem* system = PlaybackSystem::Get())
        system->RemoveOwner(this);
    if (graph != nullptr)
        graph->Destroy();
    graph = nullptr;
}
