/*
 * Pins the exact text of the split and merge log: the time stamp, the two descriptions, and the
 * rule that a record is stamped from the clock it is given. FixedClockFiles supplies a settable
 * clock and Recorder keeps what was appended, so the result does not depend on real time.
 */
#include "operation_log.h"

#include <gtest/gtest.h>

#include "test_support.h"

namespace fendrill {
namespace {

TEST(LogTime, IsFormattedWithChineseDateWordsAndZeroPadding) {
  EXPECT_EQ(FormatLogTime(LocalTime{2004, 1, 9, 7, 5, 3}), "2004年01月09日07:05:03");
  EXPECT_EQ(FormatLogTime(LocalTime{2003, 2, 20, 5, 56, 4}), "2003年02月20日05:56:04");
  EXPECT_EQ(FormatLogTime(LocalTime{2026, 12, 31, 23, 59, 59}), "2026年12月31日23:59:59");
}

TEST(LogTime, ComesFromTheClockAtTheMomentOfTheRecord) {
  test::FixedClockFiles files;
  test::Recorder log;
  files.now = {2010, 10, 1, 0, 0, 0};
  AppendSplitRecord(log, files, "/d/a.txt", 4);
  // The clock moves between the two appends, so a stamp taken once and reused would fail the
  // second check.
  files.now = {2011, 11, 2, 12, 30, 45};
  AppendMergeRecord(log, files, "report", "/d/report.doc");
  ASSERT_EQ(log.records.size(), 2u);
  EXPECT_EQ(log.records[0].first, "2010年10月01日00:00:00");
  EXPECT_EQ(log.records[1].first, "2011年11月02日12:30:45");
}

TEST(LogDescriptions, CarryTheirTabAndTheExactWords) {
  EXPECT_EQ(SplitRecordDescription("D:\\a.txt", 4), "分割D:\\a.txt\t生成子文件4个");
  EXPECT_EQ(SplitRecordDescription("/home/u/report.doc", 3), "分割/home/u/report.doc\t生成子文件3个");
  EXPECT_EQ(MergeRecordDescription("report", "/d/report.doc子文件/report.doc"),
            "合并report.001等文件\t生成文件/d/report.doc子文件/report.doc");
}

}  // namespace
}  // namespace fendrill
