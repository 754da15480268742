#pragma once
// The per-thread classes of type handles (ScriptClass::FromTypeHandle) and their end when the
// classes are dropped.

// Every thread's remembered classes become stale; called where the class caches are dropped.
void ForgetTypeHandleClasses();
