#pragma once
// The process-wide run-state flag: set while the engine plays content (the application shell
// writes it), clear while it only loads or edits. The frame loop copies it into its
// frame-active flag at the start of every frame; other systems test it directly.

bool GetGlobalFlag();
void SetGlobalFlag(bool running);
