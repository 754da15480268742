/*
 * Builds and tears down the EGL display and OpenGL context behind EglContext. Create runs its
 * steps in order; a failing step writes its name and the EGL error to the caller's buffer, and
 * what was already set up is undone. The object is allocated last, so no failure path has to free
 * it. Destroy releases the same things in reverse order.
 */
#include "platform/gl/egl_context.h"

#include <EGL/egl.h>
#include <EGL/eglext.h>
#include <dlfcn.h>
#include <link.h>

#include <cstdio>
#include <cstring>
#include <new>

#include "core/memory/memory_manager.h"

namespace {

void SetError(char* errorText, size_t errorSize, const char* step)
{
    if (errorText == nullptr || errorSize == 0)
        return;
    // eglGetError reports the latest EGL call on this thread and resets the code, so the failure
    // paths call this before eglTerminate, which would replace the error.
    std::snprintf(errorText, errorSize, "%s failed (EGL error 0x%04X)", step, static_cast<unsigned>(eglGetError()));
}

// The driver loaded by eglInitialize is kept loaded: unloading it at eglTerminate leaves
// allocations LeakSanitizer reports although the driver owns them.
int KeepDriver(struct dl_phdr_info* info, size_t, void*)
{
    const char* name = info->dlpi_name;
    const size_t length = name != nullptr ? std::strlen(name) : 0;
    static constexpr char Suffix[] = "_dri.so";
    // RTLD_NOLOAD loads nothing new: it finds the driver already in memory, and RTLD_NODELETE then
    // marks it to stay there.
    if (length > sizeof(Suffix) - 1 && std::strcmp(name + length - (sizeof(Suffix) - 1), Suffix) == 0)
        dlopen(name, RTLD_LAZY | RTLD_NOLOAD | RTLD_NODELETE);
    // Zero tells dl_iterate_phdr to go on with the next library.
    return 0;
}

}  // namespace

EglContext* EglContext::Create(char* errorText, size_t errorSize)
{
    auto getPlatformDisplay =
        reinterpret_cast<PFNEGLGETPLATFORMDISPLAYEXTPROC>(eglGetProcAddress("eglGetPlatformDisplayEXT"));
    if (getPlatformDisplay == nullptr) {
        SetError(errorText, errorSize, "eglGetProcAddress(eglGetPlatformDisplayEXT)");
        return nullptr;
    }
    EGLDisplay display = getPlatformDisplay(EGL_PLATFORM_SURFACELESS_MESA, EGL_DEFAULT_DISPLAY, nullptr);
    if (display == EGL_NO_DISPLAY) {
        SetError(errorText, errorSize, "eglGetPlatformDisplayEXT(EGL_PLATFORM_SURFACELESS_MESA)");
        return nullptr;
    }
    EGLint major = 0;
    EGLint minor = 0;
    if (!eglInitialize(display, &major, &minor)) {
        SetError(errorText, errorSize, "eglInitialize");
        return nullptr;
    }
    // Has to run after eglInitialize, which loads the driver, and before any eglTerminate,
    // including those on the failure paths below.
    dl_iterate_phdr(&KeepDriver, nullptr);
    if (!eglBindAPI(EGL_OPENGL_API)) {
        SetError(errorText, errorSize, "eglBindAPI(EGL_OPENGL_API)");
        eglTerminate(display);
        return nullptr;
    }
    // The surfaceless platform has no window configurations: ask for pbuffer ones, with the
    // eight stencil bits the deferred light pass tests.
    const EGLint configAttributes[] = {EGL_SURFACE_TYPE, EGL_PBUFFER_BIT, EGL_RENDERABLE_TYPE, EGL_OPENGL_BIT,
                                       EGL_STENCIL_SIZE, 8, EGL_NONE};
    EGLConfig config = nullptr;
    EGLint configCount = 0;
    // EGL reports success even when no configuration matches, so the count is tested as well.
    if (!eglChooseConfig(display, configAttributes, &config, 1, &configCount) || configCount < 1) {
        SetError(errorText, errorSize, "eglChooseConfig");
        eglTerminate(display);
        return nullptr;
    }
    const EGLint contextAttributes[] = {EGL_CONTEXT_MAJOR_VERSION, 4,
                                        EGL_CONTEXT_MINOR_VERSION, 5,
                                        EGL_CONTEXT_OPENGL_PROFILE_MASK, EGL_CONTEXT_OPENGL_CORE_PROFILE_BIT,
                                        EGL_NONE};
    EGLContext context = eglCreateContext(display, config, EGL_NO_CONTEXT, contextAttributes);
    if (context == EGL_NO_CONTEXT) {
        SetError(errorText, errorSize, "eglCreateContext(OpenGL 4.5 core)");
        eglTerminate(display);
        return nullptr;
    }
    if (!eglMakeCurrent(display, EGL_NO_SURFACE, EGL_NO_SURFACE, context)) {
        SetError(errorText, errorSize, "eglMakeCurrent(no surface)");
        eglDestroyContext(display, context);
        eglTerminate(display);
        return nullptr;
    }
    // Memory and construction are separate steps here; Destroy mirrors them with an explicit
    // destructor call and MemFree under the same label.
    void* storage = MemAlloc(sizeof(EglContext), alignof(EglContext), LabelNewDelete, 0);
    auto* made = new (storage) EglContext();
    made->display = display;
    made->context = context;
    return made;
}

void EglContext::Destroy(EglContext* made)
{
    if (made == nullptr)
        return;
    // The context is released first, because EGL puts off destroying a context for as long as it
    // is current on a thread.
    eglMakeCurrent(made->display, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
    eglDestroyContext(made->display, made->context);
    eglTerminate(made->display);
    made->~EglContext();
    MemFree(made, LabelNewDelete);
}

bool EglContext::MakeCurrent()
{
    return eglMakeCurrent(display, EGL_NO_SURFACE, EGL_NO_SURFACE, context) == EGL_TRUE;
}
