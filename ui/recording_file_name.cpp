#include "ui/recording_file_name.h"

#include <QDate>
#include <QTime>

namespace orvane {

namespace {

// The number of `count` digits at `at`, or -1 when one of them is no ASCII digit.
int Digits(QStringView text, qsizetype at, int count) {
    int value = 0;
    for (int k = 0; k < count; ++k) {
        const QChar c = text[at + k];
        if (c < u'0' || c > u'9')
            return -1;
        value = value * 10 + (c.unicode() - u'0');
    }
    return value;
}

}  // namespace

std::optional<RecordingStamp> ParseRecordingName(QStringView name) {
    // "YYYYMMDD_HHMMSS" + ".ext" at the least.
    constexpr qsizetype kStamp = 15;
    constexpr qsizetype kExtension = 4;
    if (name.size() < kStamp + kExtension)
        return std::nullopt;
    const QStringView extension = name.right(kExtension);
    if (extension.compare(u".mp4", Qt::CaseInsensitive) != 0 &&
        extension.compare(u".m4a", Qt::CaseInsensitive) != 0)
        return std::nullopt;
    const int year = Digits(name, 0, 4), month = Digits(name, 4, 2), day = Digits(name, 6, 2);
    const int hour = Digits(name, 9, 2), minute = Digits(name, 11, 2), second = Digits(name, 13, 2);
    if (name[8] != u'_' || year < 0 || month < 0 || day < 0 || hour < 0 || minute < 0 || second < 0)
        return std::nullopt;
    // Dates before 1601 have no place on the list's time line.
    const QDate date(year, month, day);
    const QTime time(hour, minute, second);
    if (year < 1601 || !date.isValid() || !time.isValid())
        return std::nullopt;

    RecordingStamp stamp;
    const QStringView suffix = name.mid(kStamp, name.size() - kStamp - kExtension);
    if (!suffix.isEmpty()) {
        // "_N": 1 to 4 digits, no leading zero, N from 2.
        if (suffix.size() < 2 || suffix.size() > 5 || suffix[0] != u'_' || suffix[1] == u'0')
            return std::nullopt;
        const int copy = Digits(suffix, 1, int(suffix.size() - 1));
        if (copy < 2 || copy > kMaxRecordingCopy)
            return std::nullopt;
        stamp.copy = copy;
    }
    // Local time taken as written: only the order matters, and no time zone changes it.
    stamp.seconds =
        (date.toJulianDay() - QDate(1601, 1, 1).toJulianDay()) * 86400 + QTime(0, 0).secsTo(time);
    return stamp;
}

QString FormatFileSize(uint64_t bytes) {
    static const char* const kUnits[] = {"KB", "MB", "GB", "TB", "PB"};
    if (bytes < 1024)
        return QStringLiteral("%1 B").arg(bytes);
    for (int k = 0; k < 5; ++k) {
        const int shift = 10 * (k + 2);
        if (bytes >= (uint64_t(1) << shift))
            continue;
        // The whole kilobytes of the unit below first, then the last division in double.
        const double value = double(bytes >> (10 * k)) / 1024.0;
        QString text = QString::asprintf("%.2f", value);
        if (text.contains(u'.')) {
            while (text.endsWith(u'0'))
                text.chop(1);
            if (text.endsWith(u'.'))
                text.chop(1);
        }
        return text + u' ' + QLatin1StringView(kUnits[k]);
    }
    return QStringLiteral("%1 B").arg(bytes);
}

DurationText FormatDuration(int64_t microseconds) {
    if (microseconds < 0)
        return {};
    const int64_t seconds = microseconds / 1000000;
    auto two = [](int64_t value) { return QString::asprintf("%02u", unsigned(value)); };
    return {two(seconds / 3600 % 99), two(seconds / 60 % 60), two(seconds % 60)};
}

}  // namespace orvane
