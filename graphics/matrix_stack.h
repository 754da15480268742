#pragma once
// MatrixStack: a fixed-depth stack of matrices, and the process-wide stacks with which the
// script surface saves and restores the device's matrices around immediate drawing (world,
// view and projection, and for stereo three per-eye matrices of each eye). Main thread only.

#include <cstdint>

#include "math/matrix4x4.h"

class GraphicsDevice;

class MatrixStack {
public:
    static constexpr int32_t Capacity = 16;

    MatrixStack() { Reset(); }
    // Depth 1, the identity on top.
    void Reset();
    // False, with an error and nothing changed, when the stack is full.
    bool Push(const Matrix4x4f& matrix);
    // False, with an error and nothing changed, at depth 1.
    bool Pop();
    Matrix4x4f& Top() { return entries[depth - 1]; }
    int32_t Depth() const { return depth; }

private:
    Matrix4x4f entries[Capacity];
    int32_t depth = 1;
};

// The per-eye matrices saved in stereo: the eye's view and its two further stored matrices.
// The eye's projection is not among them: the device derives it (its setter applies the
// projection fix-up), and restoring the projection sets both eyes' projections again.
inline constexpr int32_t SavedEyeMatrixKinds[3] = {1, 4, 5};

struct ScriptMatrixStacks {
    MatrixStack world;
    MatrixStack view;
    MatrixStack projection;
    MatrixStack eyes[2][3];  // per eye, one stack per SavedEyeMatrixKinds entry

    void Reset();
};

ScriptMatrixStacks& GetScriptMatrixStacks();

// Pushes the device's world, view and projection matrices, and in stereo both eyes' saved
// matrices. A full stack refuses the push (reported) and the others still take theirs.
void SaveScriptMatrices(GraphicsDevice& device);
// Puts the saved matrices back on the device (projection, view, world, then each eye's) and
// pops them. At depth 1 (nothing saved) the pop is refused with an error and the device keeps
// its matrices.
void RestoreScriptMatrices(GraphicsDevice& device);
