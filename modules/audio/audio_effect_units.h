#pragma once
// The effect units an entity puts into the signal path, in component order: a filter
// component's built-in unit, or a script behaviour's script filter unit (for a behaviour whose
// script defines the audio-filter method). With create, missing units are made (a behaviour's
// filter only while its entity is active); without it only existing units count. The listener
// inserts them into the manager's effects group, a source into its own effect group.

#include <functional>

#include "platform/audio/audio_graph.h"

class Entity;
class ScriptFilterUnit;

// visit (unit, the behaviour's filter or null for a filter component). Main thread.
void ForEachEffectUnit(const Entity* entity, bool create,
                       const std::function<void(AudioEngine::Unit&, ScriptFilterUnit*)>& visit);

// Releases the units of the entity's filter components and script filters; each is made again
// the next time a chain asks for it. Main thread.
void ReleaseEffectUnits(const Entity* entity);
