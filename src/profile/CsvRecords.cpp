/*
 * Decodes the whole input, then walks it once, character by character, tracking whether it is
 * inside quotes, past a closing quote or at the start of a record. Outside quotes a comma closes a
 * field and a line feed closes a record. The first malformed spot throws, so the caller gets all
 * the records or none.
 */
#include "CsvRecords.h"

#include <QStringDecoder>

std::vector<CsvRecord> parseCsv(const QByteArray& bytes) {
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString text = decoder.decode(bytes);
    if (decoder.hasError())
        throw CsvError(1, QStringLiteral("файл не в кодировке UTF-8"));
    if (text.startsWith(QChar(0xFEFF)))
        text.remove(0, 1);

    std::vector<CsvRecord> records;
    CsvRecord record;
    QString field;
    int line = 1;
    bool inQuotes = false;
    bool quotedField = false; // the field began with a quote and its closing quote was seen
    bool recordStarted = false;
    int quoteLine = 0;

    const auto endField = [&] {
        record.fields << field;
        field.clear();
        quotedField = false;
    };
    const auto endRecord = [&] {
        // A line with nothing on it is no record, not a record of one empty field.
        if (recordStarted) {
            // The last field has no comma behind it, so it is closed here: a line with just a
            // comma gives two empty fields.
            endField();
            records.push_back(std::move(record));
        }
        record = CsvRecord{};
        recordStarted = false;
    };

    const int n = text.size();
    for (int i = 0; i < n; ++i) {
        const QChar c = text.at(i);
        if (!recordStarted && !(c == QLatin1Char('\n') || c == QLatin1Char('\r'))) {
            recordStarted = true;
            record.line = line;
        }
        if (inQuotes) {
            if (c == QLatin1Char('"')) {
                // A doubled quote stands for one: "a""b" yields a"b, and the second of the pair is
                // skipped.
                if (i + 1 < n && text.at(i + 1) == QLatin1Char('"')) {
                    field += c;
                    ++i;
                } else {
                    inQuotes = false;
                    quotedField = true;
                }
            } else {
                if (c == QLatin1Char('\n'))
                    ++line;
                field += c;
            }
            continue;
        }
        if (c == QLatin1Char(',')) {
            endField();
        } else if (c == QLatin1Char('\n')) {
            endRecord();
            ++line;
        } else if (c == QLatin1Char('\r')) {
            if (i + 1 < n && text.at(i + 1) == QLatin1Char('\n'))
                continue; // CRLF: the LF ends the record
            throw CsvError(line, QStringLiteral("одиночный символ CR вне кавычек"));
        } else if (quotedField) {
            throw CsvError(line, QStringLiteral("после закрывающей кавычки ожидается запятая "
                                                "или конец строки"));
        } else if (c == QLatin1Char('"')) {
            if (!field.isEmpty())
                throw CsvError(line, QStringLiteral("кавычка внутри поля без кавычек"));
            inQuotes = true;
            quoteLine = line;
        } else {
            field += c;
        }
    }
    if (inQuotes)
        throw CsvError(quoteLine, QStringLiteral("кавычка не закрыта до конца файла"));
    // Takes in a last record without a line break; after a final line break nothing has started
    // and nothing is added.
    endRecord();
    return records;
}
