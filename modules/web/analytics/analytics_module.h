#pragma once
// AnalyticsModule: ties the analytics client into the engine. Its static initialiser (the
// shell's place ModuleStaticInitialiser::AnalyticsStateAndConfiguration) registers the
// analytics classes, the one list-46 listener of the exception reporter, the system report's
// holder in the priority initialisation table, and the module callbacks: the native calls of
// the analytics bindings, and the module's initialise and shut-down.
//
// At the end of start-up phase 2 (list 13), when every global manager is loaded, and only when
// the analytics manager (slot 22) is among them, the module gives the process-wide session the
// project's identifiers and the engine's texts and makes the session tracker, which starts a
// session when the first scene loads. A project without the analytics manager runs no analytics at all. Shutdown frees the
// tracker and the session.
//
// Main thread.

namespace AnalyticsModule {

void StaticInit();
void Initialise();
void OnManagersLoaded();
void Shutdown();
// The session's project identifiers and environment texts, from the value getters.
void FillSessionEnvironment();

}  // namespace AnalyticsModule
