#pragma once
// The transfer routines of Behaviour, registered with the class transfer table: the
// behaviour's own field list (the enabled-component part, the script reference, the name)
// run through the context's visitor, then the script's fields through the class's transfer
// table. Every read of the reference (both stream reads, the read by name, and the remap when
// it writes back) rebinds the script before the script's fields are read, so that they land
// in the new instance. A read that is left without an instance keeps the script-field part of
// the stored data for the load completion (scripting/behaviour.h).

#include "objects/native_object.h"

struct BehaviourTransfer {
    static const NativeObject::TransferRoutines routines;
};
