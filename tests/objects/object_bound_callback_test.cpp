/*
 * Runs or cancels callbacks bound to a live object, a destroyed one and no object, and counts the
 * results in two file-level recorders. Without a live target the callback is skipped, yet the
 * cleanup still runs, and exactly once however often Run or Cancel follows.
 */
#include "objects/object_bound_callback.h"

#include <gtest/gtest.h>

#include <vector>

#include "tests/objects/object_test_support.h"

namespace {

using ObjectBoundCallbackTest = ObjectSystemTest;

std::vector<NativeObject*> calledWith;
int cleanups = 0;

void Callback(NativeObject* object, void*) { calledWith.push_back(object); }
void Cleanup(void* userData) { cleanups += *static_cast<int*>(userData); }

}  // namespace

TEST_F(ObjectBoundCallbackTest, CallsBackOnlyWhileTheTargetLivesAndCleansUpOnce)
{
    calledWith.clear();
    cleanups = 0;
    int weight = 1;
    Widget* alive = MakeWidget();
    Widget* doomed = MakeWidget();
    ObjectBoundCallback toAlive, toDoomed, toNothing, cancelled;
    toAlive.Init(&Callback, alive, &weight, &Cleanup);
    toDoomed.Init(&Callback, doomed, &weight, &Cleanup);
    toNothing.Init(&Callback, nullptr, &weight, &Cleanup);
    cancelled.Init(&Callback, alive, &weight, &Cleanup);
    EXPECT_EQ(toAlive.targetId, alive->GetInstanceId());
    EXPECT_EQ(toNothing.targetId, 0);
    NativeObject::Destroy(doomed);

    toAlive.Run();
    toDoomed.Run();
    toNothing.Run();
    cancelled.Cancel();
    EXPECT_EQ(calledWith, std::vector<NativeObject*>{alive});
    // One cleanup each for the live, the destroyed and the null target and for the cancel, each
    // adding weight: 1 + 1 + 1 + 1 = 4.
    EXPECT_EQ(cleanups, 4);

    // Once run or cancelled, nothing more happens.
    toAlive.Run();
    toAlive.Cancel();
    cancelled.Run();
    EXPECT_EQ(calledWith.size(), 1u);
    EXPECT_EQ(cleanups, 4);

    ObjectBoundCallback withoutCleanup;
    // Cleanup dereferences its user data, so null data goes with a null cleanup here.
    withoutCleanup.Init(&Callback, alive, nullptr, nullptr);
    withoutCleanup.Run();
    EXPECT_EQ(calledWith.size(), 2u);
    NativeObject::Destroy(alive);
}
