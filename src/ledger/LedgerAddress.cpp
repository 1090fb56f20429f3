/*
 * Turns the text a user gives for a ledger into a LedgerAddress, or refuses it with a message.
 * parseLedgerAddress() clears the result, then picks a branch by prefix: the PostgreSQL and ODBC
 * forms go to helpers of their own, and other text is taken as a file path. Both helpers look for
 * a password before they put the text into a message or into `display`. The result is meant to be
 * used only when the call returned true, since a PostgreSQL address refused at one of its
 * parameters has some fields filled already.
 */
#include "LedgerAddress.h"

#include "PrintableText.h"

#include <QRegularExpression>
#include <QStandardPaths>
#include <QUrl>
#include <QUrlQuery>

namespace {

const QString PasswordRefused = QStringLiteral(
    "Адрес журнала не должен содержать пароль: задайте его в PGPASSWORD или в файле .pgpass "
    "(для ODBC: в источнике данных)");

// Returns false every time, so that a parser can refuse with a single `return fail(...)`. `error`
// may be null, as it is when LedgerForwarder::start() only wants the timeout.
bool fail(QString* error, const QString& message) {
    if (error)
        *error = message;
    return false;
}

// Read from the text itself, not from QUrl: a malformed address (a bad port, a space, a broken
// %-escape) parses to nothing, and the message about it would then quote the password whole.
bool holdsPassword(const QString& text) {
    const qsizetype start = text.indexOf(QLatin1String("://")) + 3;
    qsizetype end = start;
    while (end < text.size() && !QStringLiteral("/?#").contains(text[end]))
        ++end;
    const QString authority = text.mid(start, end - start);
    const qsizetype at = authority.lastIndexOf(QLatin1Char('@'));
    if (at >= 0 && authority.left(at).contains(QLatin1Char(':')))
        return true;
    const qsizetype queryStart = text.indexOf(QLatin1Char('?'));
    if (queryStart < 0)
        return false;
    const QString query = text.mid(queryStart + 1).section(QLatin1Char('#'), 0, 0);
    for (const QString& item : query.split(QLatin1Char('&'))) {
        // Keys are compared decoded, trimmed and without regard to case, so "Pass%77ord=x" is
        // found as well as "password=x".
        const QString key =
            QUrl::fromPercentEncoding(item.section(QLatin1Char('='), 0, 0).toUtf8()).trimmed();
        if (key.compare(QLatin1String("password"), Qt::CaseInsensitive) == 0)
            return true;
    }
    return false;
}

bool parsePostgres(const QString& text, LedgerAddress* address, QString* error) {
    // The password check comes first, so that no later message can quote one.
    if (holdsPassword(text))
        return fail(error, PasswordRefused);
    const QUrl url(text, QUrl::StrictMode);
    // The same question put to QUrl's own reading of the address, which may split or decode it
    // differently from the text scan above.
    if (!url.password().isEmpty() || url.userInfo().contains(QLatin1Char(':')))
        return fail(error, PasswordRefused);
    const QUrlQuery query(url);
    for (const auto& item : query.queryItems(QUrl::FullyDecoded)) {
        if (item.first.compare(QLatin1String("password"), Qt::CaseInsensitive) == 0)
            return fail(error, PasswordRefused);
    }
    // A path holds its leading slash, so a size below 2 ("" or "/") means that no database was
    // named.
    if (!url.isValid() || url.path().size() < 2 || url.hasFragment())
        return fail(error, QStringLiteral("Адрес журнала «%1» не понят: ожидается "
                                          "postgresql://пользователь@узел/база")
                               .arg(printable(text)));
    address->kind = LedgerAddress::Kind::PostgreSQL;
    address->user = url.userName();
    address->host = url.host();
    // -1 stands for no port given, the same value the field has by default.
    address->port = url.port(-1);
    address->database = url.path().mid(1);
    QStringList options;
    for (const auto& item : query.queryItems(QUrl::FullyDecoded)) {
        const QString& key = item.first;
        const QString& value = item.second;
        // The driver pastes options into its connection string: only checked values go there.
        if (key == QLatin1String("host") && value.startsWith(QLatin1Char('/'))) {
            address->host = value;
        } else if (key == QLatin1String("port") && value.toInt() > 0 && value.toInt() < 65536 &&
                   value == QString::number(value.toInt())) {
            // Comparing with the number written back lets in only the plain form: 5432 passes,
            // while "05432" and "+5432" are refused below.
            address->port = value.toInt();
        } else if (key == QLatin1String("sslmode") &&
                   QStringList{"disable", "allow", "prefer", "require", "verify-ca", "verify-full"}
                       .contains(value)) {
            options << QStringLiteral("sslmode=") + value;
        } else if ((key == QLatin1String("connect_timeout") ||
                    key == QLatin1String("statement_timeout")) &&
                   QRegularExpression(QStringLiteral("^[0-9]{1,4}$")).match(value).hasMatch() &&
                   value.toInt() > 0) {
            (key == QLatin1String("connect_timeout") ? address->connectTimeoutS
                                                     : address->statementTimeoutS) = value.toInt();
        } else {
            // Reached by an unknown key and also by a known one whose value failed its check, such
            // as connect_timeout=0 or an sslmode outside the list.
            return fail(error, QStringLiteral("Адрес журнала «%1»: параметр «%2» не принимается")
                                   .arg(printable(text), printable(key)));
        }
    }
    // libpq's own bound covers the whole connection, a silent server's included.
    options << QStringLiteral("connect_timeout=%1").arg(address->connectTimeoutS);
    // connect_timeout is added after the loop, so the options carry it even when the address names
    // none (then 5). statement_timeout is not among them: it stays in its field for whoever runs
    // the statements.
    address->connectOptions = options.join(QLatin1Char(';'));
    address->display = printable(text);
    return true;
}

bool parseOdbc(const QString& connection, LedgerAddress* address, QString* error) {
    // The key counts only at the start or after a ';', with spaces allowed around it: "DSN=line;
    // pwd =x" matches, "DSN=pwd" does not.
    static const QRegularExpression password(QStringLiteral("(^|;)\\s*(PWD|PASSWORD)\\s*="),
                                             QRegularExpression::CaseInsensitiveOption);
    if (password.match(connection).hasMatch())
        return fail(error, PasswordRefused);
    if (connection.trimmed().isEmpty())
        return fail(error, QStringLiteral("Адрес журнала «odbc:»: не указан источник данных"));
    address->kind = LedgerAddress::Kind::Odbc;
    address->odbcConnection = connection;
    address->display = printable(QStringLiteral("odbc:") + connection);
    return true;
}

} // namespace

QString defaultLedgerPath() {
    return QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) +
           QStringLiteral("/korl/ledger.sqlite");
}

// Empty text means the default file, but a bare "sqlite:" leaves an empty path and is refused, so
// a forgotten file name does not silently select the default ledger.
bool parseLedgerAddress(const QString& text, LedgerAddress* address, QString* error) {
    *address = LedgerAddress();
    if (text.startsWith(QLatin1String("postgresql://")) ||
        text.startsWith(QLatin1String("postgres://")))
        return parsePostgres(text, address, error);
    if (text.startsWith(QLatin1String("odbc:")))
        return parseOdbc(text.mid(5), address, error);
    QString path = text.startsWith(QLatin1String("sqlite:")) ? text.mid(7) : text;
    if (text.isEmpty())
        path = defaultLedgerPath();
    if (path.isEmpty())
        return fail(error, QStringLiteral("Адрес журнала «sqlite:»: не указан файл"));
    address->kind = LedgerAddress::Kind::SQLite;
    address->path = path;
    address->display = printable(path);
    return true;
}
