#pragma once
// RegisterCoreClasses: the class registrations of the engine core, called by the engine core
// start-up after ObjectSystem::Startup (which registered NativeObject, id 0) and before
// TypeRegistry::Finalise. The order of the calls does not matter: everything is keyed by id
// and numbered at finalisation.

void RegisterCoreClasses();
