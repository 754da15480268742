#pragma once
// The script behaviour services that the lower libraries call upward. The scripting library's
// behaviour services own four records and fill all of them: ScriptBehaviourObjectSlots (the
// object model's adding, destruction and collection of behaviours), ObjectStoreScriptSlots (the
// script class of a script asset and the binding of a loaded behaviour), ArchiveScriptSlots
// (the archive's wrapper on demand) and ObjectCloningSlots (cloning). Installed and uninstalled
// with the bridge's own records (InstallScriptBridgeSlots).
//
// Script classes reach the object model as opaque pointers; here they are runtime classes.
// Two attributes of the core script assembly mark classes: RequiresComponent (the component
// types a behaviour needs, read through the static ClassQuery.RequiredComponents with the
// class's type object) and SingleInstance (at most one behaviour of the class per entity,
// the class that carries it found on the class or a base).

void InstallBehaviourObjectSlots();
void UninstallBehaviourObjectSlots();
