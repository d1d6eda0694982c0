// Which names the files list takes as recordings, the order it gives them, and the duration
// and size texts of its rows; no display.
#include <gtest/gtest.h>

#include "ui/recording_file_name.h"

namespace orvane {
namespace {

// Runs tables of inputs through a parser and two formatters and compares exact results.
// ParseRecordingName answers with an empty optional for a refused name, else with a RecordingStamp
// of seconds since 1601 and a copy number; its Key() combines the two into the value that gives
// the order. FormatFileSize and FormatDuration start from plain numbers and take nothing from the
// parser. Many rows sit right at a limit, and the trace names the row that fails.
TEST(RecordingFileName, OnlyTheRecordersOwnNamesAreListed) {
    struct Case {
        const char* name;
        bool listed;
        // Compared for listed names alone; the 0 of a refused row is a filler.
        int copy;
    };
    const Case cases[] = {
        {"20210201_170018.mp4", true, 1},
        {"20210201_170018.MP4", true, 1},
        {"20210201_170018.m4a", true, 1},
        {"20210201_170018.M4a", true, 1},
        {"20210201_170018_2.mp4", true, 2},
        {"20210201_170018_17.m4a", true, 17},
        {"20210201_170018_9999.mp4", true, 9999},
        {"20240229_235959.mp4", true, 1},   // a leap day
        {"20211301_170018.mp4", false, 0},  // month 13
        {"20210001_170018.mp4", false, 0},  // month 0
        {"20210230_170018.mp4", false, 0},  // 30 February
        {"20230229_120000.mp4", false, 0},  // no leap year
        {"20210132_170018.mp4", false, 0},
        {"20210201_240000.mp4", false, 0},
        {"20210201_176000.mp4", false, 0},
        {"20210201_170060.mp4", false, 0},
        {"20210201-170018.mp4", false, 0},  // a hyphen for the underscore
        {"20210201_170018.mp4.part", false, 0},
        {"20210201_170018.mp4 ", false, 0},
        {"x20210201_170018.mp4", false, 0},
        {" 20210201_170018.mp4", false, 0},
        {".20210201_170018.mp4", false, 0},
        {"20210201_170018.mkv", false, 0},
        {"20210201_170018mp4", false, 0},
        {"2021021_170018.mp4", false, 0},
        {"20210201_17001.mp4", false, 0},
        {"2021020a_170018.mp4", false, 0},
        {"２0210201_170018.mp4", false, 0},   // a full-width digit
        {"20210201_170018_1.mp4", false, 0},  // the plain name is copy 1
        {"20210201_170018_0.mp4", false, 0},
        {"20210201_170018_02.mp4", false, 0},
        {"20210201_170018_.mp4", false, 0},
        {"20210201_170018_x.mp4", false, 0},
        {"20210201_170018_2a.mp4", false, 0},
        {"20210201_170018__2.mp4", false, 0},
        {"20210201_170018_10000.mp4", false, 0},
        {"20210201_170018-2.mp4", false, 0},
        {"16001231_235959.mp4", false, 0},  // before the list's time line begins
        {".mp4", false, 0},
        {"", false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Decoding from UTF-8 makes the full-width digit a single character, so that name is as
        // long as a valid one. It takes a check for ASCII digits to refuse it: QChar::isDigit
        // would accept it.
        const std::optional<RecordingStamp> stamp = ParseRecordingName(QString::fromUtf8(c.name));
        ASSERT_EQ(stamp.has_value(), c.listed);
        if (stamp) {
            EXPECT_EQ(stamp->copy, c.copy);
        }
    }
}

TEST(RecordingFileName, StampsCountSecondsFrom1601AndOrderNewestLast) {
    // Dereferences without a check, so it must be given names that parse.
    auto stamp = [](const char* name) { return *ParseRecordingName(QString::fromUtf8(name)); };
    EXPECT_EQ(stamp("16010101_000000.mp4").seconds, 0);
    EXPECT_EQ(stamp("16010101_000001.mp4").seconds, 1);
    // 1970-01-01 is 11644473600 s after 1601-01-01.
    EXPECT_EQ(stamp("19700101_000000.mp4").seconds, 11644473600);
    // Midnight of that day is 1612137600 in Unix time, and 17 * 3600 + 18 = 61218 more gives the
    // second term. The digits count as they stand, with no time zone applied.
    EXPECT_EQ(stamp("20210201_170018.mp4").seconds, 11644473600 + 1612198818);
    // Each name below is newer than the one before it; the extension does not count.
    const char* ascending[] = {
        "19991231_235959.mp4",   "20000101_000000.m4a",    "20210201_170018.mp4",
        "20210201_170018_2.m4a", "20210201_170018_10.mp4", "20210201_170019.mp4",
        "21000101_000000.mp4",  // far beyond where 32 bits of seconds would wrap
    };
    for (size_t k = 1; k < std::size(ascending); ++k) {
        SCOPED_TRACE(ascending[k]);
        // Seconds weigh before the copy number: copy 10 of 17:00:18 still precedes 17:00:19.
        // Copies compare as numbers; as text, _10 would precede _2.
        EXPECT_LT(stamp(ascending[k - 1]).Key(), stamp(ascending[k]).Key());
    }
    // Two files with the same second and copy number tie, so Key() alone does not settle their
    // order.
    EXPECT_EQ(stamp("20210201_170018.mp4").Key(), stamp("20210201_170018.m4a").Key());
}

TEST(RecordingFileName, SizesShowInTheirUnitWithAtMostTwoDecimals) {
    struct Case {
        uint64_t bytes;
        const char* text;
    };
    // The unit is picked before rounding, which keeps 1048575 bytes in KB: 1048575 / 1024 =
    // 1023.999, rounded to 1024.00 and shown without its zeros. PB is the largest unit; from 2^60
    // on, the plain byte count is shown.
    const Case cases[] = {
        {0, "0 B"},
        {1, "1 B"},
        {1023, "1023 B"},
        {1024, "1 KB"},
        {1536, "1.5 KB"},
        {1025, "1 KB"},  // 1.0009… rounds to 1.00
        {1034, "1.01 KB"},
        {1048575, "1024 KB"},  // 1023.999… prints as 1024.00
        {1048576, "1 MB"},
        {1048576 + 256 * 1024, "1.25 MB"},
        {uint64_t(5) << 20 | 1023, "5 MB"},  // bytes below a kilobyte are dropped first
        {1073741824, "1 GB"},
        {uint64_t(1) << 40, "1 TB"},
        {uint64_t(3) << 39, "1.5 TB"},
        {uint64_t(3) << 49, "1.5 PB"},
        {uint64_t(1) << 50, "1 PB"},
        {(uint64_t(1) << 60) - 1, "1024 PB"},
        {uint64_t(1) << 60, "1152921504606846976 B"},
        {UINT64_MAX, "18446744073709551615 B"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.bytes);
        EXPECT_EQ(FormatFileSize(c.bytes).toStdString(), c.text);
    }
}

TEST(RecordingFileName, DurationsShowWholeHoursMinutesAndSeconds) {
    struct Case {
        int64_t microseconds;
        const char *hours, *minutes, *seconds;
    };
    // 3725000000 µs is 3725 s: 3600 for the hour, 120 for two minutes, 5 left. Hours start again
    // at 99, not at 100, so 100 h and 1 s reads 01:00:01. A negative duration gives three empty
    // texts, not zeros.
    const Case cases[] = {
        {0, "00", "00", "00"},
        {999999, "00", "00", "00"},  // truncated, not rounded
        {1000000, "00", "00", "01"},
        {65500000, "00", "01", "05"},
        {3725000000, "01", "02", "05"},
        {int64_t(98) * 3600000000 + int64_t(59) * 60000000 + 59000000, "98", "59", "59"},
        {int64_t(99) * 3600000000, "00", "00", "00"},  // two digits of hours
        {int64_t(100) * 3600000000 + 1000000, "01", "00", "01"},
        {-1, "", "", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.microseconds);
        const DurationText text = FormatDuration(c.microseconds);
        EXPECT_EQ(text.hours.toStdString(), c.hours);
        EXPECT_EQ(text.minutes.toStdString(), c.minutes);
        EXPECT_EQ(text.seconds.toStdString(), c.seconds);
    }
}

}  // namespace
}  // namespace orvane
