#include "serialize/side_data_location.h"

#include "serialize/stream_read_transfer.h"
#include "serialize/stream_write_transfer.h"

void SideDataLocation::TransferRead(StreamReadTransfer& transfer)
{
    transfer.Read32(offset);
    transfer.Read32(size);
    transfer.TransferString(path);
    transfer.Align();
}

void SideDataLocation::TransferReadSwapped(StreamReadTransfer& transfer)
{
    transfer.ReadSwapped32(offset);
    transfer.ReadSwapped32(size);
    transfer.TransferStringSwapped(path);
    transfer.Align();
}

void SideDataLocation::TransferWrite(StreamWriteTransfer& transfer) const
{
    transfer.Write32(offset);
    transfer.Write32(size);
    transfer.TransferString(path);
    transfer.Align();
}
