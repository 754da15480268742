// The playback operations of the legacy animation component: play, stop, rewind, blend,
// cross-fade, queued cross-fades, layer synchronisation, the playing queries and the
// per-frame update that advances the states and samples them.

#include <algorithm>

#include "core/log/report.h"
#include "core/memory/memory_manager.h"
#include "core/text/format_string.h"
#include "modules/animation/clips/animation_clip.h"
#include "modules/animation/legacy/animation_component.h"
#include "modules/animation/legacy/legacy_constants.h"

using namespace LegacyAnimation;

namespace {

// Removes one element and keeps the order of the rest: erasing index 1 of [a, b, c] gives [a, c].
// The order matters for the queue, which is served from front to back. The index must be below
// Size(), so the array must not be empty. For an array of pointers nothing behind the pointer is
// freed.
template <class T>
void EraseAt(DynamicArray<T>& array, uint32_t index)
{
    for (uint32_t i = index + 1; i < array.Size(); ++i)
        array[i - 1] = array[i];
    array.Resize(array.Size() - 1);
}

}  // namespace

// The play mode is tested as a bit set: with the AllLayers bit the layer argument plays no part,
// without it the layer must match exactly.
bool Animation::InScope(const AnimationState& state, int32_t layer, int32_t playMode) const
{
    return (playMode & PlayMode::AllLayers) != 0 || state.GetLayer() == layer;
}

// ---- By state ------------------------------------------------------------------------------

void Animation::CrossFade(AnimationState& target, float fadeLength, int32_t playMode, bool clearQueue)
{
    // The target's layer sets the scope for both the other states and the queue entries handled
    // below.
    const int32_t layer = target.GetLayer();
    bool found = false;
    for (AnimationState* state : states) {
        if (!InScope(*state, layer, playMode))
            continue;
        if (state == &target) {
            found = true;
            state->SetEnabled(true);
            // A length at or below the minimum makes no fade: the target takes full weight at
            // once, and the other states in scope are stopped with weight 0.
            if (fadeLength > MinimumCrossFadeLength)
                state->FadeTo(FullWeight, fadeLength, false);
            else
                state->SetWeightNow(FullWeight, false);
            state->SetFadeLength(fadeLength);
        } else if (fadeLength > MinimumCrossFadeLength) {
            state->FadeTo(0.0f, fadeLength, true);
        } else {
            state->Stop();
            state->SetWeight(0.0f);
        }
    }
    // UpdateAnimation passes false here when it starts a queued entry, so that entries waiting
    // behind it survive. With A and B queued on one layer, starting A must leave B in place.
    if (clearQueue) {
        // Runs from the back, so that an erase moves only entries that were already visited.
        for (uint32_t i = queue.Size(); i-- > 0;) {
            AnimationState* queued = queue[i].state;
            if (!InScope(*queued, layer, playMode))
                continue;
            queued->Stop();
            // The clone is still in the state list and is not freed here. The flag leaves its
            // removal to the next UpdateAnimation that reaches its state loop.
            queued->SetFlags(queued->GetFlags() | StateFlag::RemoveAtNextUpdate | StateFlag::QueuedClone);
            EraseAt(queue, i);
        }
    }
    if (!found)
        ReportAt(FormatString("The animation state '%s' cannot be cross-faded: it is not a state of this component",
                              target.GetName().c_str())
                     .c_str(),
                 ReportMode::Error, GetInstanceId());
}

void Animation::Blend(AnimationState& target, float targetWeight, float fadeLength)
{
    if (!HasState(target)) {
        ReportAt(FormatString("The animation state '%s' cannot be blended: it is not a state of this component",
                              target.GetName().c_str())
                     .c_str(),
                 ReportMode::Error, GetInstanceId());
        return;
    }
    // Only the target changes: unlike a cross-fade, a blend leaves the weights of the other states
    // and the queue alone.
    target.SetEnabled(true);
    target.FadeTo(targetWeight, fadeLength, false);
    target.SetFadeLength(fadeLength);
}

// The clone joins the component's own state list, so from then on it is updated, sampled and
// removed like any other state. Its parent name is the name of its direct source, which is how
// StopByName and IsPlayingByName find it. Returns null when the source is not a state of this
// component.
AnimationState* Animation::CloneState(AnimationState& source)
{
    BuildStatesIfNeeded();
    if (!HasState(source))
        return nullptr;
    void* storage = OperatorNew(sizeof(AnimationState));
    auto* clone = new (storage) AnimationState();
    clone->Init(source.GetName() + CloneSuffix, source.GetClip(), LegacyAnimationNow(), source.GetWrapMode(), true);
    clone->SetParentName(source.GetName());
    clone->SetLayer(source.GetLayer());
    clone->ShareCurveSlots(source);
    // The new state must not report changes of its own through TakeComponentDirtyBits; the one
    // consequence the component needs, a new sort, is set by hand below.
    clone->SetComponentDirtyBits(0);
    states.PushBack(clone);
    dirtyFlags |= AnimationDirty::Sort;
    return clone;
}

// Works on a clone in both modes, so the source state can keep playing while its copy waits or
// fades in. The returned pointer belongs to the component and ends with the clone's removal in
// UpdateAnimation.
AnimationState* Animation::QueueCrossFade(AnimationState& state, float fadeLength, int32_t queueMode, int32_t playMode)
{
    AnimationState* clone = CloneState(state);
    if (clone == nullptr) {
        ReportAt(FormatString("The animation state '%s' cannot be queued: it is not a state of this component",
                              state.GetName().c_str())
                     .c_str(),
                 ReportMode::Error, GetInstanceId());
        return nullptr;
    }
    clone->SetFlags(clone->GetFlags() | StateFlag::QueuedClone);
    if (queueMode != QueueMode::CompleteOthers) {
        // The clone is not in the queue, so clearing the queue here cannot mark it for removal.
        CrossFade(*clone, fadeLength, playMode, true);
    } else {
        QueuedAnimation entry;
        entry.playMode = playMode;
        entry.fadeLength = fadeLength;
        entry.state = clone;
        queue.PushBack(entry);
    }
    return clone;
}

// ---- By name -------------------------------------------------------------------------------

namespace {

void ReportUnknownName(const char* operation, const CoreString& name, int32_t context)
{
    ReportAt(FormatString("The animation state '%s' does not exist: it cannot be %s", name.c_str(), operation).c_str(),
             ReportMode::Error, context);
}

}  // namespace

// Mode 1 means "queue after the others on the same layer"; any other value is handed on as play
// mode bits. The result is true even for an unknown name, which is reported as an error instead.
bool Animation::Play(const CoreString& stateName, int32_t mode)
{
    if (mode == 1)
        QueueCrossFadeByName(stateName, 0.0f, QueueMode::CompleteOthers, PlayMode::SameLayer);
    else
        CrossFadeByName(stateName, 0.0f, mode);
    return true;
}

bool Animation::PlayDefault(int32_t mode)
{
    AnimationClip* clip = nullptr;
    // The reference may be empty or lead to an object of another class, so the type is checked
    // before the cast; either case ends as "no clip" and returns false without a report.
    if (NativeObject* object = defaultClip.Dereference())
        if (AnimationClip::typeRecord.HasClassIndex() && object->IsDerivedFrom(AnimationClip::typeRecord))
            clip = static_cast<AnimationClip*>(object);
    if (clip == nullptr)
        return false;
    BuildStatesIfNeeded();
    AnimationState* found = nullptr;
    // The match is by clip, not by name, and the first state with the clip wins.
    for (AnimationState* state : states) {
        if (state->GetClip() == clip) {
            found = state;
            break;
        }
    }
    if (found == nullptr) {
        ReportAt("The default clip of the Animation component is not among its clips and cannot be played",
                 ReportMode::Log, GetInstanceId());
        return false;
    }
    if (mode == 1)
        QueueCrossFade(*found, 0.0f, QueueMode::CompleteOthers, PlayMode::SameLayer);
    else
        CrossFade(*found, 0.0f, mode, true);
    return true;
}

void Animation::CrossFadeByName(const CoreString& stateName, float fadeLength, int32_t playMode)
{
    if (AnimationState* state = GetState(stateName))
        CrossFade(*state, fadeLength, playMode, true);
    else
        ReportUnknownName("played", stateName, GetInstanceId());
}

void Animation::BlendByName(const CoreString& stateName, float targetWeight, float fadeLength)
{
    if (AnimationState* state = GetState(stateName))
        Blend(*state, targetWeight, fadeLength);
    else
        ReportUnknownName("blended", stateName, GetInstanceId());
}

AnimationState* Animation::QueueCrossFadeByName(const CoreString& stateName, float fadeLength, int32_t queueMode,
                                                int32_t playMode)
{
    if (AnimationState* state = GetState(stateName))
        return QueueCrossFade(*state, fadeLength, queueMode, playMode);
    ReportUnknownName("queued", stateName, GetInstanceId());
    return nullptr;
}

void Animation::StopByName(const CoreString& stateName)
{
    BuildStatesIfNeeded();
    for (AnimationState* state : states) {
        // A clone answers to its parent's name, so stopping "walk" also stops the copies made of
        // "walk" by queueing.
        if (state->IsClone() ? state->GetParentName() == stateName : state->GetName() == stateName)
            state->Stop();
    }
    // Every queue entry holds a clone, so the parent name is the one to compare. An entry left
    // here would start the animation again in a later update.
    for (uint32_t i = queue.Size(); i-- > 0;)
        if (queue[i].state->GetParentName() == stateName)
            EraseAt(queue, i);
}

void Animation::RewindByName(const CoreString& stateName)
{
    // States that were never built have nothing to rewind.
    if (states.Empty())
        return;
    // Compares the state's own name and not the parent name, unlike StopByName, and ends at the
    // first match.
    for (AnimationState* state : states) {
        if (state->GetName() == stateName) {
            state->SetTime(0.0f);
            return;
        }
    }
}

bool Animation::IsPlayingByName(const CoreString& stateName)
{
    BuildStatesIfNeeded();
    for (const AnimationState* state : states) {
        if (!state->IsEnabled())
            continue;
        // A running clone counts as its parent: while a queued copy of "walk" plays, "walk" is
        // playing.
        if (state->IsClone() ? state->GetParentName() == stateName : state->GetName() == stateName)
            return true;
    }
    return false;
}

// ---- Whole component -----------------------------------------------------------------------

void Animation::Stop()
{
    for (AnimationState* state : states)
        state->Stop();
    // Waiting entries go too, otherwise the next update would find nothing playing and could start
    // them.
    queue.Resize(0);
}

void Animation::Rewind()
{
    for (AnimationState* state : states)
        state->SetTime(0.0f);
}

bool Animation::IsPlaying() const
{
    // Enabled is the whole test: a state with weight 0 counts as playing, an entry in the queue
    // does not count by itself.
    for (const AnimationState* state : states)
        if (state->IsEnabled())
            return true;
    return false;
}

void Animation::SetWrapMode(int32_t mode)
{
    wrapMode = mode;
    for (AnimationState* state : states)
        state->SetWrapMode(mode);
}

void Animation::AddSyncLayer(int32_t layer)
{
    // Keeps each layer once, so that UpdateAnimation does not synchronise it twice in a pass.
    for (int32_t present : syncLayers)
        if (present == layer)
            return;
    syncLayers.PushBack(layer);
}

void Animation::SynchronizeLayer(int32_t layer)
{
    // Brings the enabled states of a layer to one common normalized time and speed, averaged by
    // weight. Example: two states with stops 1 and 2, weights 0.5, speeds 1 and times 0.5 give a
    // normalized speed of 0.75 and a normalized time of 0.375. The first then gets speed 0.75 and
    // time 0.375, the second speed 1.5 and time 0.75.
    double weightSum = 0.0;
    double speedSum = 0.0;
    double timeSum = 0.0;
    for (const AnimationState* state : states) {
        if (!state->IsEnabled() || state->GetLayer() != layer)
            continue;
        // A negative weight counts as 0, so it cannot pull the average the wrong way.
        const double w = std::max(state->GetWeight(), 0.0f);
        const double d = state->GetRange().stop;
        // Written as a negated comparison so that NaN is skipped along with zero and negative
        // values; the divisions below need a positive length.
        if (!(d > 0.0))
            continue;
        weightSum += w;
        speedSum += (state->GetSpeed() / d) * w;
        timeSum += (state->GetTime() / d) * w;
    }
    // With next to no weight there is no meaningful average, and the division would be by about
    // zero, so the states stay as they are.
    if (!(weightSum > WeightEpsilon))
        return;
    const double speed = speedSum / weightSum;
    const double normalizedTime = timeSum / weightSum;
    // States of weight 0 had no say in the average but are still moved to it, so they are in step
    // when they fade in.
    for (AnimationState* state : states) {
        if (!state->IsEnabled() || state->GetLayer() != layer)
            continue;
        const double d = state->GetRange().stop;
        if (!(d > 0.0))
            continue;
        state->SetEffectiveSpeed(float(d * speed));
        state->SetTime(float(d * normalizedTime));
    }
}

void Animation::RemainingPlayTime(int32_t layer, float& all, float& inLayer) const
{
    // Starting from 0 keeps both results from going negative, which lets UpdateAnimation use a
    // negative value as "not computed". With nothing enabled both stay 0. Example for layer 0:
    // states with 0.4 left on layer 0 and 1.5 left on layer 1 give all = 1.5 and inLayer = 0.4.
    all = 0.0f;
    inLayer = 0.0f;
    for (const AnimationState* state : states) {
        if (!state->IsEnabled())
            continue;
        const bool sameLayer = state->GetLayer() == layer;
        // Only the Default and Once modes are taken to end by themselves; any other mode holds
        // back the entries that wait for it.
        if (state->GetWrapMode() != WrapMode::Default && state->GetWrapMode() != WrapMode::Once) {
            all = Infinite;
            if (sameLayer)
                inLayer = Infinite;
            continue;
        }
        const float remaining = float(double(state->GetRange().stop) - state->GetTime());
        all = std::max(all, remaining);
        if (sameLayer)
            inLayer = std::max(inLayer, remaining);
    }
}

// The order of the steps matters: layers are synchronised before the times advance, finished
// clones leave before the queue measures what is still playing, and sampling comes last so that a
// newly started entry is already part of it.
void Animation::UpdateAnimation(double now)
{
    if (HasNothingToUpdate())
        return;
    for (uint32_t i = 0; i < syncLayers.Size(); ++i)
        SynchronizeLayer(syncLayers[i]);

    // The first eight stopped states need no allocation; the ninth goes to stoppedMore[0].
    AnimationState* stoppedInline[8];
    DynamicArray<AnimationState*> stoppedMore(LabelTempThread);
    uint32_t stoppedCount = 0;
    bool sampleNeeded = false;
    for (uint32_t i = 0; i < states.Size();) {
        AnimationState* state = states[i];
        // A state marked for removal is kept off the stopped list, because it is taken out further
        // down and the final sampling would then use a pointer to a removed state.
        if (state->IsEnabled() && state->UpdateTime(now, *this) &&
            (state->GetFlags() & StateFlag::RemoveAtNextUpdate) == 0) {
            if (stoppedCount < 8)
                stoppedInline[stoppedCount] = state;
            else
                stoppedMore.PushBack(state);
            ++stoppedCount;
        }
        if (state->GetClip() != nullptr && state->IsEnabled() && state->GetWeight() > WeightEpsilon)
            sampleNeeded = true;
        dirtyFlags |= state->TakeComponentDirtyBits();
        if ((state->GetFlags() & StateFlag::RemoveAtNextUpdate) != 0) {
            // The index does not advance after a removal, since another state may now stand at i.
            RemoveStateAt(i);
            dirtyFlags |= AnimationDirty::Sort;
            trackedCount = 0;
            continue;
        }
        ++i;
    }

    // The remaining times are computed only when an entry needs them and shared between entries.
    // layerRemaining is valid just for rememberedLayer, so an entry on another layer computes it
    // anew.
    float allRemaining = RemainingNotComputed;
    float layerRemaining = RemainingNotComputed;
    int32_t rememberedLayer = -1;
    for (uint32_t i = 0; i < queue.Size();) {
        // Taken as a copy, because EraseAt overwrites this slot before the entry is used.
        const QueuedAnimation entry = queue[i];
        const int32_t layer = entry.state->GetLayer();
        bool due;
        if ((entry.playMode & PlayMode::AllLayers) != 0) {
            if (allRemaining < 0.0f) {
                RemainingPlayTime(layer, allRemaining, layerRemaining);
                rememberedLayer = layer;
            }
            due = entry.fadeLength >= allRemaining;
        } else {
            if (layer != rememberedLayer || layerRemaining < 0.0f) {
                RemainingPlayTime(layer, allRemaining, layerRemaining);
                rememberedLayer = layer;
            }
            // An entry starts when its fade covers what is left, so the fade overlaps the end of
            // the running animation: a fade of 0.3 starts with 0.25 left and waits with 1.0 left.
            due = entry.fadeLength >= layerRemaining;
        }
        if (!due) {
            ++i;
            continue;
        }
        EraseAt(queue, i);
        CrossFade(*entry.state, entry.fadeLength, entry.playMode, false);
        // The cross-fade has just enabled another state, so the old times no longer hold. The next
        // entry is measured against the clone that was started, which is what makes queued entries
        // play one after another.
        allRemaining = RemainingNotComputed;
        layerRemaining = RemainingNotComputed;
        // The state loop above ran before this clone was started, so it could not ask for the
        // sampling.
        sampleNeeded = true;
    }

    // States that stopped in this pass get one more sampling between the begin and end calls, even
    // when no other state needs it. A single SampleAndApply serves them and the states still
    // playing.
    if (stoppedCount != 0) {
        const auto each = [&](auto&& action) {
            for (uint32_t i = 0; i < stoppedCount; ++i)
                action(i < 8 ? stoppedInline[i] : stoppedMore[i - 8]);
        };
        each([](AnimationState* state) { state->BeginFinalSample(); });
        SampleAndApply();
        each([](AnimationState* state) { state->EndFinalSample(); });
    } else if (sampleNeeded) {
        SampleAndApply();
    }
}

void Animation::SampleNow()
{
    // Samples the states where they stand: no time advances, no queue entry starts and no state is
    // removed. The pending dirty bits are collected first, so that the component's flags are
    // current when the sampling runs.
    bool sampleNeeded = false;
    for (AnimationState* state : states) {
        dirtyFlags |= state->TakeComponentDirtyBits();
        if (state->GetClip() != nullptr && state->IsEnabled() && state->GetWeight() > WeightEpsilon)
            sampleNeeded = true;
    }
    if (sampleNeeded)
        SampleAndApply();
}
