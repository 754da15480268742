#pragma once
// Fills the upward slots of the core and the object model with the script bridge once the
// script runtime table is installed, and empties them again before the runtime goes away.
// Until filled, each slot keeps its landed empty meaning (no script runtime).
//
// Filled here: ScriptBridgeSlots (handles, strings, the (text, int, text) delegate call,
// exception log), ScriptBridgeObjectSlots (DetachWrapper, ThrowArgumentNull, ClassNamespace,
// ScriptClassOfNativeClass, the liveness walk, NativeIdOfScriptObject) and ScriptClassSlots
// (all three). The slots that need the class info are filled where it lives.

void InstallScriptBridgeSlots();
void ClearScriptBridgeSlots();
