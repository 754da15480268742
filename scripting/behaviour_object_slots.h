#pragma once
// The script behaviour services that the lower libraries call upward: the object model's
// adding, destruction and collection of behaviours (ScriptBridgeObjectSlots), the object
// store's binding of a loaded behaviour (ObjectStoreScriptSlots::SetScript), the archive's
// wrapper on demand (ArchiveScriptSlots) and cloning (ObjectCloningSlots). Installed and
// cleared with the other bridge slots (InstallScriptBridgeSlots).
//
// Script classes reach the object model as opaque pointers; here they are runtime classes.
// Two attributes of the core script assembly mark classes: RequiresComponent (the component
// types a behaviour needs, read through the static ClassQuery.RequiredComponents with the
// class's type object) and SingleInstance (at most one behaviour of the class per entity,
// the class that carries it found on the class or a base).

void InstallBehaviourObjectSlots();
void ClearBehaviourObjectSlots();
