#pragma once
// The transfer operations of the object model's classes as explicit template calls: the
// entity and component routines instantiated over the real contexts, dispatched by class.

#include "objects/component_transfer.h"
#include "objects/entity_transfer.h"
#include "serialize/object_transfer_operations.h"
#include "serialize/remap_transfer.h"
#include "serialize/stream_read_transfer.h"
#include "serialize/stream_write_transfer.h"

namespace ObjectTransferTestSupport {

template <class Context>
void Dispatch(NativeObject& object, Context& context, void (Entity::*entityRoutine)(Context&),
              void (Component::*componentRoutine)(Context&))
{
    if (object.IsDerivedFrom(Entity::typeRecord))
        (static_cast<Entity&>(object).*entityRoutine)(context);
    else if (object.IsDerivedFrom(Component::typeRecord))
        (static_cast<Component&>(object).*componentRoutine)(context);
}

inline void Write(NativeObject& object, StreamWriteTransfer& context)
{
    Dispatch(object, context, &Entity::TransferFieldsWrite<StreamWriteTransfer>,
             &Component::TransferFieldsWrite<StreamWriteTransfer>);
}
inline void Read(NativeObject& object, StreamReadTransfer& context)
{
    Dispatch(object, context, &Entity::TransferFieldsRead<StreamReadTransfer>,
             &Component::TransferFieldsRead<StreamReadTransfer>);
}
inline void Remap(NativeObject& object, RemapTransfer& context)
{
    Dispatch(object, context, &Entity::TransferFieldsRemap<RemapTransfer>,
             &Component::TransferFieldsRemap<RemapTransfer>);
}

}  // namespace ObjectTransferTestSupport

inline const ObjectTransferOperations& ClassTemplateTransfers()
{
    static constexpr ObjectTransferOperations operations{&ObjectTransferTestSupport::Write,
                                                         &ObjectTransferTestSupport::Read,
                                                         &ObjectTransferTestSupport::Remap};
    return operations;
}
