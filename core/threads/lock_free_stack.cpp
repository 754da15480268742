/*
 * Creates and frees the stack's head on the heap under one label.
 */
#include "core/threads/lock_free_stack.h"

#include "core/memory/labelled_new.h"

LockFreeStack* LockFreeStack::Create() { return NewLabelled<LockFreeStack>(LabelJobs); }

void LockFreeStack::Destroy(LockFreeStack* stack) { DeleteLabelled(stack, LabelJobs); }
