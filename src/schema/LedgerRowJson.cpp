#include "LedgerRowJson.h"

#include "IsoTimeText.h"
#include "LedgerExport.h"
#include "ValidJson.h"

namespace schema {

namespace {

// "time_utc" -> "timeUtc".
QString camelCase(const QString& key) {
    QString out;
    bool upper = false;
    for (QChar c : key) {
        if (c == QLatin1Char('_')) {
            upper = true;
            continue;
        }
        out += upper ? c.toUpper() : c;
        upper = false;
    }
    return out;
}

} // namespace

QJsonObject ledgerRowJson(const LedgerRecord& row) {
    const QJsonObject snake = ledgerRecordToJson(row);
    QJsonObject camel;
    for (auto it = snake.begin(); it != snake.end(); ++it)
        camel.insert(camelCase(it.key()), it.value());
    // The export keeps the ledger's own Z; the schema writes every time alike.
    camel.insert(QStringLiteral("timeUtc"), isoTimeText(row.timeUtc));
    return withValidUnicode(camel).toObject();
}

} // namespace schema
