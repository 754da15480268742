#ifndef ENGINE_VR_PROVIDER_RECORD_H
#define ENGINE_VR_PROVIDER_RECORD_H
/* VRProviderRecord: what a VR device provider (a built-in one or a native plugin's) hands the
 * engine's provider interface, by value. The texts, flags and reserved words keep their 32-bit
 * offsets 0 to 263; the entry points are 8-byte fields from 264 on, so the record is 688 bytes
 * on x86-64. The reserved word at 256 carries the ABI version: a record of another version is
 * refused. Texts are NUL-terminated within their 64-byte field; the engine reads no further than
 * the field's end. Entry points use the platform's C convention; null means absent. Booleans
 * cross as int32_t, non-zero for true. */

#include <stdint.h>

#include "modules/vr/abi/vr_abi_assert.h"

#ifdef __cplusplus
extern "C" {
#endif

#define VR_ABI_VERSION 1u
#define VR_PROVIDER_TEXT_BYTES 64

typedef struct VRDeviceInterface VRDeviceInterface;

typedef struct VRProviderRecord {
    char name[VR_PROVIDER_TEXT_BYTES];       /* selects the provider, compared ignoring ASCII case */
    char secondName[VR_PROVIDER_TEXT_BYTES]; /* not interpreted by the engine */
    char library[VR_PROVIDER_TEXT_BYTES];    /* file name of the library the provider loads */
    char fourthText[VR_PROVIDER_TEXT_BYTES]; /* not interpreted by the engine */
    uint32_t abiVersion;                     /* VR_ABI_VERSION */
    uint8_t flagA;                           /* not read by the engine */
    uint8_t flagB;                           /* answered by the device's query while active */
    uint8_t rendersToScreen;                 /* both eyes through the device's own stereo targets */
    uint8_t reserved263;
    /* Fills the device's interface table; zero refuses the device. */
    int32_t (*initialise)(VRDeviceInterface* deviceInterface);
    /* Whether the headset is connected now; polled every frame. */
    int32_t (*isPresent)(void);
    /* The 8-byte adapter identifier the device needs, or null. */
    const void* (*adapterQuery)(void);
    /* The 16-byte identifiers of the device's audio output and input endpoints, or null. */
    const void* (*audioOutputId)(void);
    const void* (*audioInputId)(void);
    uint8_t reserved[384];
} VRProviderRecord;

/* The engine's provider interface, found in the plugin interface registry under the words
 * 0x22F14E65, 0x3C1FEEFF, 0x19682DF3, 0x80CCBA4F. */
typedef struct VRProviderInterface {
    /* Registers a provider; a name the project does not configure is dropped silently. */
    void (*addProvider)(VRProviderRecord record);
    /* Rebuilds the current device's eye textures at the next end of frame; nothing without one. */
    void (*requestEyeTextureRebuild)(void);
} VRProviderInterface;

VR_ABI_OFFSET(VRProviderRecord, secondName, 64);
VR_ABI_OFFSET(VRProviderRecord, library, 128);
VR_ABI_OFFSET(VRProviderRecord, fourthText, 192);
VR_ABI_OFFSET(VRProviderRecord, abiVersion, 256);
VR_ABI_OFFSET(VRProviderRecord, flagA, 260);
VR_ABI_OFFSET(VRProviderRecord, flagB, 261);
VR_ABI_OFFSET(VRProviderRecord, rendersToScreen, 262);
VR_ABI_OFFSET(VRProviderRecord, reserved263, 263);
VR_ABI_OFFSET(VRProviderRecord, initialise, 264);
VR_ABI_OFFSET(VRProviderRecord, isPresent, 272);
VR_ABI_OFFSET(VRProviderRecord, adapterQuery, 280);
VR_ABI_OFFSET(VRProviderRecord, audioOutputId, 288);
VR_ABI_OFFSET(VRProviderRecord, audioInputId, 296);
VR_ABI_OFFSET(VRProviderRecord, reserved, 304);
VR_ABI_ASSERT(sizeof(VRProviderRecord) == 688, "VRProviderRecord is 688 bytes");
VR_ABI_OFFSET(VRProviderInterface, requestEyeTextureRebuild, 8);

#ifdef __cplusplus
}
#endif

#endif
