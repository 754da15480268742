#include "files/streams/shared_buffer.h"

#include "core/memory/labelled_new.h"

void SharedBuffer::Release()
{
    if (references.fetch_sub(1, std::memory_order_acq_rel) == 1)
        DeleteLabelled(this, label);
}
