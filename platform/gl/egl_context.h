#pragma once
// EglContext: an OpenGL 4.5 core context on EGL's surfaceless Mesa platform, current on the
// thread that made it and drawing into framebuffer objects only (there is no window surface).
// A step that fails answers no context and a text naming the step. The context belongs to one
// thread: make it, use it and destroy it there.

#include <cstddef>

class EglContext {
public:
    // A current context, or null with the failed step's text in errorText (when given).
    static EglContext* Create(char* errorText, size_t errorSize);
    static void Destroy(EglContext* context);

    // Makes the context current on the calling thread again; false when EGL refuses.
    bool MakeCurrent();

private:
    EglContext() = default;

    void* display = nullptr;
    void* context = nullptr;
};
