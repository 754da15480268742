/*
 * Drives GetArchiveOfRequest with a fake request whose answers are plain fields, one table row per
 * case. The fixture supplies live archives and an asset, and the store supplies an archive that is
 * not loaded until the call. A fresh request per row keeps the count of Finish calls at zero
 * before each call.
 */
#include "files/assets/archive_request.h"

#include <gtest/gtest.h>

#include "tests/files/assets/asset_archive_test_support.h"

namespace {

struct FakeRequest : ArchiveRequest {
    bool done = true;
    int32_t kind = 0;
    int32_t resultId = 0;
    AssetArchive* held = nullptr;
    int finishCalls = 0;

    bool IsDone() const override { return done; }
    void Finish() override { ++finishCalls; }
    int32_t Kind() const override { return kind; }
    int32_t ResultInstanceId() const override { return resultId; }
    AssetArchive* HeldArchive() const override { return held; }
};

}  // namespace

TEST_F(AssetArchiveTest, GetArchiveOfRequestAnswersOnlyFinishedRequestsThatDeliverAnArchive)
{
    AssetArchive* held = MakeArchive("held", {});
    AssetArchive* result = MakeArchive("result", {});
    const int32_t assetId = ProduceObject(&TestAsset::typeRecord, 0, LabelCoreRecords, CreateMode::Normal)->GetInstanceId();
    Store(300, AssetArchive::typeRecord);  // an archive of a file, loaded when asked for

    const struct {
        const char* what;
        bool done;
        int32_t kind;
        // Zero stands for a request that produced no object.
        int32_t resultId;
        bool expectArchive;
    } cases[] = {
        {"not done", false, 2, result->GetInstanceId(), false},
        {"held by the request", true, 2, result->GetInstanceId(), true},
        {"result archive", true, 0, result->GetInstanceId(), true},
        {"result of another class", true, 0, assetId, false},
        {"no result", true, 1, 0, false},
        {"result loaded from its file", true, 0, 300, true},
    };
    for (const auto& row : cases) {
        FakeRequest request;
        request.done = row.done;
        request.kind = row.kind;
        request.resultId = row.resultId;
        // Set for rows of other kinds too, so "no result" also shows that a held archive is
        // ignored unless the kind is 2.
        request.held = held;
        AssetArchive* archive = GetArchiveOfRequest(&request);
        // A finished request is completed exactly once even when it delivers no archive; an
        // unfinished one is left alone.
        EXPECT_EQ(request.finishCalls, row.done ? 1 : 0) << row.what;
        if (!row.expectArchive) {
            EXPECT_EQ(archive, nullptr) << row.what;
            continue;
        }
        ASSERT_NE(archive, nullptr) << row.what;
        // Archive 300 has no pointer to compare with before the call, so ids are compared.
        EXPECT_EQ(archive->GetInstanceId(), row.kind == 2 ? held->GetInstanceId() : row.resultId) << row.what;
    }
    EXPECT_EQ(GetArchiveOfRequest(nullptr), nullptr);
}
