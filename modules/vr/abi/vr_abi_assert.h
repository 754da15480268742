#ifndef ENGINE_VR_ABI_ASSERT_H
#define ENGINE_VR_ABI_ASSERT_H
/* The layout checks of the VR records, in C and in C++ alike. */

#include <stddef.h>

#ifdef __cplusplus
#define VR_ABI_ASSERT(condition, message) static_assert(condition, message)
#else
#define VR_ABI_ASSERT(condition, message) _Static_assert(condition, message)
#endif

#define VR_ABI_OFFSET(type, field, offset) \
    VR_ABI_ASSERT(offsetof(type, field) == (offset), #type "." #field " sits at " #offset)

#endif
