#include "IsoTimeText.h"

#include <cstdlib>

QString isoTimeText(const QDateTime& time) {
    if (!time.isValid())
        return QString();
    // Qt's own ISO forms write no offset for a local time and Z for UTC: built here instead.
    const int seconds = time.offsetFromUtc();
    const int minutes = (std::abs(seconds) + 30) / 60 * (seconds < 0 ? -1 : 1);
    const QDateTime wall = time.toUTC().addSecs(qint64(minutes) * 60);
    return wall.toString(QStringLiteral("yyyy-MM-dd'T'HH:mm:ss.zzz")) +
           QLatin1Char(minutes < 0 ? '-' : '+') +
           QStringLiteral("%1:%2")
               .arg(std::abs(minutes) / 60, 2, 10, QLatin1Char('0'))
               .arg(std::abs(minutes) % 60, 2, 10, QLatin1Char('0'));
}
