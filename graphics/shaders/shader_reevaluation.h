#pragma once
// The shaders whose programs failed on the device while drawing: binding queues them (from any
// thread that binds), and the frame hook drops their unsupported sub-shaders on the main thread;
// a shader left with none is reset to the shared default runtime. One list mutex guards both
// lists; the hook holds it for its whole run. It is recursive, since a shader the hook loads
// through the object store may itself be queued while the hook runs.

class Shader;

void QueueShaderReevaluation(const Shader* shader);
void QueueShaderReset(const Shader* shader);
// Frame hook 92, and the end of each camera's rendering.
void ShaderReevaluationHook();
// A shader being destroyed leaves both lists: the lists hold instance ids, and one that outlived
// its shader would reach whichever shader takes the id later (a new engine run numbers again).
// Its entries become 0, which the hook skips, so this is safe while the hook walks the lists.
void ForgetShaderReevaluation(const Shader* shader);
// Both lists empty; for the engine's shut-down.
void ClearShaderReevaluationLists();
