#pragma once
// The classes of the application runtime and their transfer routines. RegisterRuntimeClasses
// runs during class registration, after the core classes and before TypeRegistry::Finalise;
// RegisterRuntimeClassTransfers after the serialization library's RegisterClassTransfers.

void RegisterRuntimeClasses();
void RegisterRuntimeClassTransfers();
