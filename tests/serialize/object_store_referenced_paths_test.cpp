/*
 * Checks the rule that judges a referenced path together with its real path. The real path has to
 * lie below the data folder or the archive prefix, and neither path may contain a '..' segment.
 * Roots that are empty let nothing through.
 */
#include "serialize/object_store_referenced_paths.h"

#include <gtest/gtest.h>

TEST(ObjectStoreReferencedPathsTest, OnlyPathsInsideTheDataFolderOrUnderTheArchivePrefixWithoutParentSegmentsPass)
{
    using Verdict = ReferencedPathVerdict;
    const ReferencedPathRoots roots{CoreString("/game/data/"), CoreString("archive:/")};
    // Either slash separates segments. A '..' in just one of the two paths is enough for
    // ParentSegment, even when the other looks harmless.
    const struct {
        const char* storePath;
        const char* realPath;
        Verdict verdict;
    } cases[] = {
        {"Library/a.file", "/game/data/Library/a.file", Verdict::Allowed},
        {"a.file", "/game/data\\a.file", Verdict::Allowed},
        {"..a/b..", "/game/data/..a/b..", Verdict::Allowed},  // dots that are not a segment
        {"archive:/CAB-1/a", "archive:/CAB-1/a", Verdict::Allowed},
        {"x", "/game/data", Verdict::OutsideRoots},    // the folder itself
        {"x", "/game/data/", Verdict::OutsideRoots},
        {"x", "/game/database/x", Verdict::OutsideRoots},  // shares only a prefix of the name
        {"x", "/game/Data/x", Verdict::OutsideRoots},
        {"/etc/passwd", "/etc/passwd", Verdict::OutsideRoots},
        {"archive:/", "archive:/", Verdict::OutsideRoots},
        {"../x", "/game/data/x", Verdict::ParentSegment},
        {"a\\..\\..\\x", "/game/data/a/x", Verdict::ParentSegment},
        {"..", "/game/data/x", Verdict::ParentSegment},
        {"x", "/game/data/a/../../../etc/passwd", Verdict::ParentSegment},
        {"archive:/../x", "archive:/../x", Verdict::ParentSegment},
    };
    for (const auto& c : cases)
        EXPECT_EQ(CheckReferencedPath(c.storePath, c.realPath, roots), c.verdict) << c.storePath << " -> " << c.realPath;

    // Without roots nothing passes.
    const ReferencedPathRoots none{};
    EXPECT_EQ(CheckReferencedPath("a", "/game/data/a", none), Verdict::OutsideRoots);
    EXPECT_EQ(CheckReferencedPath("a", "a", none), Verdict::OutsideRoots);
    // A data folder of "/" admits nothing either, although "/a" lies directly below it.
    EXPECT_EQ(CheckReferencedPath("a", "/a", ReferencedPathRoots{CoreString("/"), CoreString()}), Verdict::OutsideRoots);
}
