/*
 * Hands each unit its own settings from one of two sources, chosen by the factory that built the
 * object. fromCsv reads and checks the file once into a table keyed by serial, and assign then
 * only looks rows up; consecutiveAddresses stores a starting number, which assign moves forward
 * under a mutex. Both answer with a UnitAssignment, whose over lays the overrides on a profile and
 * whose reported turns them into text. A bad file or first address throws while the object is
 * being built, whereas a unit that cannot be served comes back as a refused assignment.
 */
#include "UnitValues.h"

#include "CsvRecords.h"
#include "FieldValues.h"
#include "PrintableText.h"
#include "SerialKey.h"

namespace {

// A file's name, a serial or a key in a message: the file's own text, and so data.
QString quoted(const QString& text) {
    return QStringLiteral("«%1»").arg(printable(text));
}

QString addressText(int64_t address) {
    return valueText(SettingsField::Address, address);
}

} // namespace

// Accepts either spelling, the set key or the dotted path, matched exactly and with case. Both
// give the same field, which lets fromCsv notice a column given twice under different spellings.
std::optional<SettingsField> fieldByKey(const QString& key) {
    for (const FieldInfo& info : settingsFields())
        if (key == QLatin1String(info.setKey) || key == fieldPath(info.field))
            return info.field;
    return std::nullopt;
}

QMap<QString, QString> UnitAssignment::reported() const {
    QMap<QString, QString> out;
    // Fields the unit does not override are left out, so a missing key means that the profile's
    // value stands.
    for (const FieldInfo& info : settingsFields())
        if (const auto value = overrides.get(info.field))
            out.insert(QLatin1String(info.setKey), valueText(info.field, *value));
    return out;
}

// The profile is taken by value and changed as a copy, so the caller's own stays as it was and can
// be laid under the next unit.
SettingsValues UnitAssignment::over(SettingsValues profile) const {
    for (const FieldInfo& info : settingsFields())
        if (const auto value = overrides.get(info.field))
            profile.set(info.field, *value);
    return profile;
}

std::shared_ptr<UnitValues> UnitValues::consecutiveAddresses(int64_t first) {
    try {
        // Checked before anything is built, and the field error is rethrown as UnitValuesError, so
        // a bad first address reaches the caller as the same type as a bad file.
        checkFieldRange(SettingsField::Address, first);
    } catch (const FieldValueError& error) {
        throw UnitValuesError(QStringLiteral("Первый адрес: %1").arg(error.reason()));
    }
    // The constructor is private, which rules out std::make_shared here.
    std::shared_ptr<UnitValues> values(new UnitValues);
    values->m_consecutive = true;
    values->m_fields = {SettingsField::Address};
    values->m_nextAddress = first;
    return values;
}

// Returns only a fully checked table: the first fault throws, and the half-filled object goes with
// its shared_ptr. The header has to be read before the rows, because it fills m_fields, by which
// each cell's meaning is found.
std::shared_ptr<UnitValues> UnitValues::fromCsv(const QByteArray& csv, const QString& fileName) {
    const auto where = [&](int line) {
        return QStringLiteral("Файл %1, строка %2").arg(quoted(fileName)).arg(line);
    };
    const auto fail = [&](int line, const QString& reason) {
        return UnitValuesError(QStringLiteral("%1: %2").arg(where(line), reason));
    };
    // A cell's value is refused as `set` refuses it, after the cell's place.
    const auto failCell = [&](int line, int column, const QString& reason) {
        return UnitValuesError(
            QStringLiteral("%1, столбец %2: %3").arg(where(line)).arg(column).arg(reason));
    };

    std::vector<CsvRecord> records;
    try {
        const QString text = csvFileText(csv);
        records = parseCsv(text, csvSeparator(text));
    } catch (const CsvError& error) {
        throw fail(error.line(), error.reason());
    }
    if (records.empty())
        throw UnitValuesError(QStringLiteral("Файл %1 пуст").arg(quoted(fileName)));

    std::shared_ptr<UnitValues> values(new UnitValues);
    values->m_fileName = fileName;

    const CsvRecord& header = records.front();
    // value(0) gives an empty string when there is no such field, so a header without fields fails
    // the comparison below instead of being read out of range.
    const QString first = header.fields.value(0);
    const QLatin1String serialKeyName("serial");
    if (first != serialKeyName) {
        // "serial\taddress" or "serial address": the file is split by something we do not take.
        if (first.startsWith(serialKeyName)) {
            // This index is in range: the text starts with "serial" but is not equal to it, so at
            // least one more character follows.
            const QChar next = first.at(serialKeyName.size());
            const QString what = next == QLatin1Char('\t')  ? QStringLiteral("табуляция")
                                 : next == QLatin1Char(' ') ? QStringLiteral("пробел")
                                                            : quoted(next);
            throw fail(header.line,
                       QStringLiteral("после «serial» ожидается запятая или точка с запятой, а "
                                      "не %1")
                           .arg(what));
        }
        throw fail(header.line, QStringLiteral("первый столбец заголовка должен быть «serial»"));
    }
    if (header.fields.size() < 2)
        throw fail(header.line, QStringLiteral("в заголовке нет ни одного ключа настроек"));
    // Column 0 is the serial, so m_fields[i] describes column i + 1. For serial,address,speed it
    // holds address at 0 and speed at 1.
    for (int column = 1; column < header.fields.size(); ++column) {
        const QString& key = header.fields.at(column);
        const auto field = fieldByKey(key);
        if (!field)
            throw fail(header.line, QStringLiteral("неизвестный ключ %1").arg(quoted(key)));
        // Compared as fields, not as text, so "address" beside "settings.address" is refused as a
        // repeat.
        if (values->m_fields.contains(*field))
            throw fail(header.line, QStringLiteral("ключ %1 повторяется").arg(quoted(key)));
        values->m_fields << *field;
    }

    // Both map a value to the line that first used it, so that a refusal can name the earlier row
    // as well as the present one.
    QHash<QString, int> serialLine;
    QHash<int64_t, int> addressLine;
    for (size_t r = 1; r < records.size(); ++r) {
        const CsvRecord& row = records[r];
        // The indexing below depends on equal widths: front() finds a serial, and column - 1 stays
        // within m_fields.
        if (row.fields.size() != header.fields.size())
            throw fail(row.line, QStringLiteral("полей %1, а в заголовке %2")
                                     .arg(row.fields.size())
                                     .arg(header.fields.size()));
        // Kept and looked up in the one form the ledger keeps too.
        const QString serial = serialKey(row.fields.front());
        if (serial.isEmpty())
            throw fail(row.line, QStringLiteral("пустой серийный номер"));
        if (const auto earlier = serialLine.constFind(serial); earlier != serialLine.cend())
            throw fail(row.line, QStringLiteral("серийный номер %1 уже есть в строке %2")
                                     .arg(quoted(serial))
                                     .arg(*earlier));
        serialLine.insert(serial, row.line);

        SettingsValues unit;
        for (int column = 1; column < row.fields.size(); ++column) {
            const SettingsField field = values->m_fields.at(column - 1);
            const QString& text = row.fields.at(column);
            const QString key = QLatin1String(fieldInfo(field).setKey);
            // An empty cell would leave the profile's value, and with it one address for many
            // units: every unit must get every column.
            if (text.isEmpty())
                throw failCell(row.line, column + 1,
                               QStringLiteral("настройка %1: пустое значение").arg(quoted(key)));
            try {
                unit.set(field, fieldFromText(field, text));
            } catch (const FieldValueError& error) {
                // Columns are counted from 1 in messages, the serial being column 1: in
                // serial,address,speed the address has index 1 and is reported as column 2.
                throw failCell(row.line, column + 1,
                               QStringLiteral("настройка %1: %2").arg(quoted(key), error.reason()));
            }
        }
        // Empty when the file has no address column, and then no clash is looked for.
        if (const auto address = unit.get(SettingsField::Address)) {
            if (const auto earlier = addressLine.constFind(*address); earlier != addressLine.cend())
                throw fail(row.line, QStringLiteral("адрес %1 уже отдан в строке %2")
                                         .arg(addressText(*address))
                                         .arg(*earlier));
            addressLine.insert(*address, row.line);
        }
        values->m_bySerial.insert(serial, unit);
    }
    return values;
}

bool UnitValues::lists(const QString& serial) const {
    // Rows exist only in file mode, so an object with consecutive addresses answers false even for
    // a serial it has already given an address.
    return !m_consecutive && !serial.isEmpty() && m_bySerial.contains(serialKey(serial));
}

// File mode only reads the table and needs no lock; address mode runs one caller at a time.
// Because `taken` is called with the mutex held, it must not call assign on the same object, as
// std::mutex is not recursive, and a slow one holds up the other workers.
UnitAssignment UnitValues::assign(const QString& serial,
                                  const std::function<bool(int64_t address)>& taken) {
    UnitAssignment result;
    if (!m_consecutive) {
        if (serial.isEmpty()) {
            result.refused = true;
            result.reason = QStringLiteral("модуль не сообщает серийный номер, а значения "
                                           "берутся из файла %1 по серийному номеру")
                                .arg(quoted(m_fileName));
            return result;
        }
        const auto found = m_bySerial.constFind(serialKey(serial));
        if (found == m_bySerial.cend()) {
            result.refused = true;
            result.reason = QStringLiteral("серийного номера %1 нет в файле %2")
                                .arg(quoted(serial), quoted(m_fileName));
            return result;
        }
        result.overrides = *found;
        return result;
    }

    // Called from every batch worker at once: the next address and the record of who got
    // which must change together.
    const std::lock_guard<std::mutex> lock(m_mutex);
    int64_t address = 0;
    // A serial seen before gets its old address without asking `taken` or moving m_nextAddress, so
    // a retry still succeeds after the range has run out.
    if (const auto given = m_addressGiven.constFind(serialKey(serial));
        !serial.isEmpty() && given != m_addressGiven.cend()) {
        address = *given;
    } else {
        // Two units on one bus must never share an address: one another unit holds is passed by.
        bool passedBy = false;
        // The bound stops the search one past the largest address when all the rest are held.
        // Skipped addresses are not offered again, even if freed later. Starting at 5 with 5 and 6
        // held, the unit gets 7 and the next search begins at 8.
        while (taken && m_nextAddress <= MaxModbusAddress && taken(m_nextAddress)) {
            ++m_nextAddress;
            passedBy = true;
        }
        address = m_nextAddress;
        // Catches both ways of running out, by handing out and by skipping. m_nextAddress stays
        // where it is, so later new units are refused too.
        try {
            checkFieldRange(SettingsField::Address, address);
        } catch (const FieldValueError&) {
            result.refused = true;
            result.reason = QStringLiteral("адреса кончились: следующий %1 больше наибольшего %2")
                                .arg(addressText(address), addressText(MaxModbusAddress));
            if (passedBy)
                result.reason += QStringLiteral(" (адреса, занятые другими модулями, пропущены)");
            return result;
        }
        ++m_nextAddress;
        // A unit without a serial cannot be recognised when it comes back; it gets a new one.
        if (!serial.isEmpty())
            m_addressGiven.insert(serialKey(serial), address);
    }
    result.overrides.set(SettingsField::Address, address);
    return result;
}

// Walks settingsFields() rather than m_fields, so the keys come in the settings' order and in
// their set-key spelling, whatever the file's header used.
QStringList UnitValues::keys() const {
    QStringList out;
    for (const FieldInfo& info : settingsFields())
        if (m_fields.contains(info.field))
            out << QLatin1String(info.setKey);
    return out;
}
