/*
 * Keeps the shared record in a function-local static, built with null slots on first use.
 */
#include "modules/animation/runtime/humanoid_solver_slots.h"

HumanoidSolverSlots& GetHumanoidSolverSlots()
{
    static HumanoidSolverSlots slots;
    return slots;
}
