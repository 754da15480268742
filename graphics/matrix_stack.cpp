/*
 * Saves the device's matrices on process-wide stacks and puts them back later. SaveScriptMatrices
 * pushes one matrix on each stack and RestoreScriptMatrices takes one off each, so calls must be
 * paired and may nest. Each stack keeps a bottom entry that Pop refuses to remove, so Top has a
 * matrix to return at any time.
 */
#include "graphics/matrix_stack.h"

#include "core/log/report.h"
#include "graphics/graphics_device.h"

void MatrixStack::Reset()
{
    depth = 1;
    entries[0].SetIdentity();
}

bool MatrixStack::Push(const Matrix4x4f& matrix)
{
    // The bottom identity counts towards the capacity, so 15 pushes fit after a Reset and the
    // sixteenth is refused.
    if (depth >= Capacity) {
        ReportAt("Matrix stack overflow: the stack holds 16 matrices at most", ReportMode::Error);
        return false;
    }
    entries[depth++] = matrix;
    return true;
}

bool MatrixStack::Pop()
{
    if (depth <= 1) {
        ReportAt("Matrix stack underflow: the last matrix cannot be popped", ReportMode::Error);
        return false;
    }
    --depth;
    return true;
}

void ScriptMatrixStacks::Reset()
{
    world.Reset();
    view.Reset();
    projection.Reset();
    for (auto& eye : eyes) {
        for (MatrixStack& stack : eye)
            stack.Reset();
    }
}

ScriptMatrixStacks& GetScriptMatrixStacks()
{
    static ScriptMatrixStacks stacks;
    return stacks;
}

void SaveScriptMatrices(GraphicsDevice& device)
{
    ScriptMatrixStacks& stacks = GetScriptMatrixStacks();
    stacks.world.Push(device.GetWorldMatrix());
    stacks.view.Push(device.GetViewMatrix());
    stacks.projection.Push(device.GetProjectionMatrix());
    // The restore tests the flag again. It has to match the flag at the save, or the eye stacks
    // keep entries or are popped with nothing saved.
    if (!device.GetStereoFlag())
        return;
    for (int32_t eye = 0; eye < 2; ++eye) {
        for (int32_t kind = 0; kind < 3; ++kind) {
            Matrix4x4f matrix;
            device.GetStereoMatrix(eye, SavedEyeMatrixKinds[kind], &matrix);
            stacks.eyes[eye][kind].Push(matrix);
        }
    }
}

namespace {

// The saved matrix is the top: it is read before the pop (popping first would hand back the
// matrix from before the save).
template <class Apply>
void RestoreTop(MatrixStack& stack, Apply apply)
{
    if (stack.Depth() <= 1) {
        stack.Pop();  // refused and reported
        return;
    }
    // Copied because Top returns a reference into the stack, to a slot that the next push
    // overwrites.
    const Matrix4x4f saved = stack.Top();
    stack.Pop();
    apply(saved);
}

}  // namespace

void RestoreScriptMatrices(GraphicsDevice& device)
{
    ScriptMatrixStacks& stacks = GetScriptMatrixStacks();
    // The projection goes first and the eyes' matrices last, so what setting the shared matrices
    // does to the eyes is followed by their own saved values.
    RestoreTop(stacks.projection, [&](const Matrix4x4f& m) { device.SetProjectionMatrix(m); });
    RestoreTop(stacks.view, [&](const Matrix4x4f& m) { device.SetViewMatrix(m); });
    RestoreTop(stacks.world, [&](const Matrix4x4f& m) { device.SetWorldMatrix(m); });
    if (!device.GetStereoFlag())
        return;
    for (int32_t eye = 0; eye < 2; ++eye) {
        for (int32_t kind = 0; kind < 3; ++kind) {
            RestoreTop(stacks.eyes[eye][kind],
                       [&](const Matrix4x4f& m) { device.SetStereoMatrix(eye, SavedEyeMatrixKinds[kind], m); });
        }
    }
}
