#pragma once
// The one service of the web module that coroutines use: waiting for a web request.
//
// The web module fills the slot in its initialise callback and empties it at its clean-up.
// With the slot empty, a coroutine that yields a web request object is not waited for by the
// request (the coroutine treats it as any other yielded value).

class NativeObject;

struct ScriptWebWaitSlot {
    using DoneFunction = void (*)(NativeObject* owner, void* userData);
    using CleanupFunction = void (*)(void* userData);
    // request: the native web request (a WebRequestBase) behind a managed web-request
    // operation object. Takes a reference on the request and polls it once per frame through
    // the delayed-call scheduler for the owner's instance id; once it is done, calls
    // done(owner, userData) once. cleanup(userData) runs exactly once at the end: after the
    // call, when cancelled, when the owner dies, or at once without a scheduler, an owner or
    // a request.
    void (*CallWhenDone)(void* request, DoneFunction done, NativeObject* owner, void* userData,
                         CleanupFunction cleanup) = nullptr;
};

ScriptWebWaitSlot& GetScriptWebWaitSlot();
