#ifndef ENGINE_VR_TRACKING_RECORDS_H
#define ENGINE_VR_TRACKING_RECORDS_H
/* The records a provider fills for the engine's tracking: one tracked node's pose
 * (VRNodeRecord, 92 bytes) and one controller's state (VRControllerSlot, 196 bytes). Their
 * names are NUL-terminated within the field; the engine reads no further than the field's end. */

#include <stdint.h>

#include "modules/vr/abi/vr_abi_assert.h"

#ifdef __cplusplus
extern "C" {
#endif

#define VR_NODE_NAME_BYTES 64
#define VR_CONTROLLER_AXES 28
#define VR_CONTROLLER_BUTTONS 20
#define VR_MAX_CONTROLLERS 12

typedef struct VRNodeRecord {
    char name[VR_NODE_NAME_BYTES];
    float position[3];
    float rotation[4]; /* x, y, z, w */
} VRNodeRecord;

typedef struct VRControllerSlot {
    char name[VR_NODE_NAME_BYTES];           /* an empty name ends the list */
    float axes[VR_CONTROLLER_AXES];          /* preset to 255.0: not reported */
    uint8_t buttons[VR_CONTROLLER_BUTTONS];  /* 0 up, other down; preset to 255: not reported */
} VRControllerSlot;

VR_ABI_OFFSET(VRNodeRecord, position, 64);
VR_ABI_OFFSET(VRNodeRecord, rotation, 76);
VR_ABI_ASSERT(sizeof(VRNodeRecord) == 92, "VRNodeRecord is 92 bytes");
VR_ABI_OFFSET(VRControllerSlot, axes, 64);
VR_ABI_OFFSET(VRControllerSlot, buttons, 176);
VR_ABI_ASSERT(sizeof(VRControllerSlot) == 196, "VRControllerSlot is 196 bytes");

#ifdef __cplusplus
}
#endif

#endif
