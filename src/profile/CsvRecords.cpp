/*
 * Turns the bytes of a CSV file into records in three steps: csvFileText decodes them,
 * csvSeparator finds the separator in the text, and parseCsv splits the text by it. Input that
 * cannot be read unambiguously throws CsvError with a line number counted from 1.
 */
#include "CsvRecords.h"

#include "Windows1251.h"

#include <QStringDecoder>

QString csvFileText(const QByteArray& bytes) {
    // Checked before the zero bytes, which UTF-16 text is usually full of, so that the message
    // names the encoding.
    if (bytes.startsWith("\xFF\xFE") || bytes.startsWith("\xFE\xFF"))
        throw CsvError(1, QStringLiteral("файл в кодировке UTF-16; сохраните его как CSV в UTF-8 "
                                         "или в Windows-1251"));
    if (const qsizetype nul = bytes.indexOf('\0'); nul >= 0)
        throw CsvError(int(bytes.left(nul).count('\n')) + 1,
                       QStringLiteral("нулевой байт: это не текстовый файл CSV"));
    // Stateless, so a sequence cut off at the end of the file counts as an error instead of being
    // held for a next call.
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString text = utf8.decode(bytes);
    // A spreadsheet under a Russian locale writes its code page; its Cyrillic is never UTF-8.
    if (utf8.hasError())
        text = fromWindows1251(bytes);
    // A byte order mark left in would become part of the first field.
    if (text.startsWith(QChar(0xFEFF)))
        text.remove(0, 1);
    return text;
}

// Takes the first comma or semicolon outside quotes on the first line that is not blank: "a;b,c"
// gives the semicolon. A doubled quote flips the state twice and so changes nothing. A line with
// neither, as in a file of one column, gives the comma.
QChar csvSeparator(const QString& text) {
    bool inQuotes = false;
    bool started = false; // blank lines before the first are skipped, as parseCsv skips them
    for (const QChar c : text) {
        if (c == QLatin1Char('"'))
            inQuotes = !inQuotes;
        else if (!inQuotes && (c == QLatin1Char(',') || c == QLatin1Char(';')))
            return c;
        else if (!inQuotes && c == QLatin1Char('\n') && started)
            break;
        started = started || (c != QLatin1Char('\n') && c != QLatin1Char('\r'));
    }
    return QLatin1Char(',');
}

// Goes through the text once, a character at a time, with inQuotes and quotedField as its state.
// Fields are kept as written, spaces included, and records may differ in their number of fields.
std::vector<CsvRecord> parseCsv(const QString& text, QChar separator) {
    const QString separatorWord = separator == QLatin1Char(';') ? QStringLiteral("точка с запятой")
                                                                : QStringLiteral("запятая");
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
            // The last field has no separator after it, so it is closed here; "a;" gives "a" and
            // an empty field.
            endField();
            records.push_back(std::move(record));
        }
        record = CsvRecord{};
        recordStarted = false;
    };

    const qsizetype n = text.size();
    for (qsizetype i = 0; i < n; ++i) {
        const QChar c = text.at(i);
        // The line is noted at the first character, so a record with line breaks inside quotes is
        // known by the line it starts on.
        if (!recordStarted && !(c == QLatin1Char('\n') || c == QLatin1Char('\r'))) {
            recordStarted = true;
            record.line = line;
        }
        if (inQuotes) {
            if (c == QLatin1Char('"')) {
                // A doubled quote stands for one and the second is skipped: "a""b" in the file
                // gives a"b.
                if (i + 1 < n && text.at(i + 1) == QLatin1Char('"')) {
                    field += c;
                    ++i;
                } else {
                    inQuotes = false;
                    quotedField = true;
                }
            } else {
                // Line feeds inside quotes belong to the field but still count, or later errors
                // would name too low a line.
                if (c == QLatin1Char('\n'))
                    ++line;
                field += c;
            }
            continue;
        }
        if (c == separator) {
            endField();
        } else if (c == QLatin1Char('\n')) {
            endRecord();
            ++line;
        } else if (c == QLatin1Char('\r')) {
            if (i + 1 < n && text.at(i + 1) == QLatin1Char('\n'))
                continue; // CRLF: the LF ends the record
            throw CsvError(line, QStringLiteral("одиночный символ CR вне кавычек"));
        } else if (quotedField) {
            // Only a separator or a line end may follow a closing quote, so "a"b is refused.
            throw CsvError(line, QStringLiteral("после закрывающей кавычки ожидается %1 "
                                                "или конец строки")
                                     .arg(separatorWord));
        } else if (c == QLatin1Char('"')) {
            // A quote opens a quoted field only as its first character; a"b is refused.
            if (!field.isEmpty())
                throw CsvError(line, QStringLiteral("кавычка внутри поля без кавычек"));
            inQuotes = true;
            // Remembered because an unclosed quote is noticed only at the end of the text, far
            // from where it began.
            quoteLine = line;
        } else {
            field += c;
        }
    }
    if (inQuotes)
        throw CsvError(quoteLine, QStringLiteral("кавычка не закрыта до конца файла"));
    // Closes a last line that has no line feed; after one that has, nothing was started and no
    // record is added.
    endRecord();
    return records;
}
