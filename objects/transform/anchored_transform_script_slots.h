#pragma once
// The script side of AnchoredTransform::NotifyScripts. The script core resolves one static
// script method for anchored transforms at start-up and fills this slot with its invoker; the
// object model calls it only while the script core manager (global manager slot 5) exists.
// Tests fill it with a fake. With the slot empty no script is told.

struct AnchoredTransformScriptSlots {
    // Invokes the resolved static method with the object's script wrapper as its only argument.
    void (*InvokeNotify)(void* scriptWrapper) = nullptr;
};

// The process-wide record; starts empty.
AnchoredTransformScriptSlots& GetAnchoredTransformScriptSlots();
