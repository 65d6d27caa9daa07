// What --restore-names prints: one line for each file, whatever its names
// hold.
#include "shuffle/restore_names.h"

#include <gtest/gtest.h>

TEST(RestoreReport, ControlCharactersInNamesDoNotSplitLines) {
    TRestoreReport report;
    report.Folder = "/music";
    report.Files.push_back({"0.mp3", "Line\nBreak.mp3", TRestoreOutcome::Restored});
    report.Files.push_back({"1.mp3", "Tab\tand\x1b[2J.mp3", TRestoreOutcome::Taken});
    EXPECT_EQ(DescribeRestore(report),
              "/music/0.mp3 -> Line\\nBreak.mp3\n"
              "/music/1.mp3: kept: its former name \"Tab\\tand\\x1b[2J.mp3\" is taken by another "
              "file\n");
}
