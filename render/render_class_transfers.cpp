/*
 * Enters the serialisation routines of the renderer base and the polyline renderer in the class
 * transfer table, each under its class's type record.
 */
#include "render/render_class_transfers.h"

#include "render/polyline_renderer_transfer.h"
#include "render/renderer_transfer.h"
#include "serialize/class_transfer_routines.h"
#include "serialize/class_transfer_table.h"

void RegisterRenderClassTransfers()
{
    ClassTransferTable::Register(Renderer::typeRecord, ClassTransferRoutines<Renderer>::routines);
    ClassTransferTable::Register(PolylineRenderer::typeRecord, ClassTransferRoutines<PolylineRenderer>::routines);
}
