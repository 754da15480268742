#pragma once
// Fills the upward slots of the core and the object model with the script bridge once the
// script runtime table is installed, and empties them again before the runtime goes away.
// Until filled, each slot keeps its landed empty meaning (no script runtime).
//
// Filled here: ScriptBridgeSlots (handles, strings, the (text, int, text) delegate call,
// exception log), ScriptBridgeObjectSlots (DetachWrapper, ThrowArgumentNull, ThrowViaCore,
// ClassNamespace, ScriptClassOfNativeClass, the liveness walk, NativeIdOfScriptObject),
// ScriptClassSlots (all three) and AnchoredTransformScriptSlots (InvokeNotify). The slots
// that need the class info are filled where it lives. The slots that call core script
// methods read the core script class record at each call, so they follow every reload.
// With them: ObjectStoreScriptSlots::ScriptAssetClass and the engine sequence's slots that
// create and destroy the class-query object, and FieldTreeScriptSlots (a behaviour's managed
// instance as the second range of its field tree).

void InstallScriptBridgeSlots();
void ClearScriptBridgeSlots();
