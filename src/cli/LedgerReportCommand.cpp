// ledger report: the shift report of the ledger's rows as a PDF, the same the station window
// writes. Qt draws the text, so the program runs with a GUI application object for this command
// (on no screen: see ReportPlatform.h).
#include "ExitCode.h"
#include "JsonOutput.h"
#include "KorlctlCommands.h"
#include "PrintableText.h"
#include "ShiftReportPdf.h"

#include <QFileInfo>
#include <QGuiApplication>

namespace korlctl {

// Turns the filtered ledger rows into one PDF and reports the counts as text or JSON. Arguments,
// file suffix and application type are checked before the ledger is opened, and the rows are read
// in full before the PDF is written, so a failed read leaves the target untouched.
int runLedgerReport(const CommandLine& cl, KorlctlContext& context) {
    LedgerFilter filter;
    try {
        if (cl.arguments.size() != 1)
            throw CommandLineError(QStringLiteral("ledger report: укажите один файл .pdf"));
        // Throws CommandLineError too, for a bad date, an unknown result word or an empty period,
        // so it has to stay inside the try.
        filter = ledgerFilterOf(cl);
    } catch (const CommandLineError& error) {
        return fail(context, ExitBadInput, error.message());
    }
    const QString target = cl.arguments.front();
    // Only the part after the last dot counts, in any case: "shift.PDF" passes, "shift.pdf.txt"
    // does not.
    if (QFileInfo(target).suffix().toLower() != QLatin1String("pdf"))
        return fail(context, ExitBadInput,
                    QStringLiteral("ledger report «%1»: расширение должно быть .pdf")
                        .arg(printable(target)));
    // The cast gives null both for a plain QCoreApplication and for no application at all.
    if (!qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
        return fail(context, ExitBadInput,
                    QStringLiteral("ledger report: отчёт рисуется только в korlctl, запущенном "
                                   "для этой команды"));
    std::unique_ptr<Ledger> ledger;
    // Passing the target makes this refuse a path that is the local ledger file itself, which the
    // report would otherwise overwrite.
    if (const int code =
            openLedgerToRead(cl, context, &target, QStringLiteral("ledger report"), &ledger))
        return code;
    QList<LedgerRecord> rows;
    QString error;
    if (!ledger->query(filter, &rows, &error))
        return fail(context, ExitBadInput, printable(error));
    const ShiftSummary summary = shiftSummaryOf(rows, cl.station.value_or(QString()));
    if (!writeShiftReport(target, summary, &error))
        return fail(context, ExitBadInput, error);
    if (cl.json)
        writeJson(context.out, QJsonObject{{QStringLiteral("file"), target},
                                           {QStringLiteral("units"), summary.units},
                                           {QStringLiteral("records"), summary.lines.size()}});
    else
        context.out << QStringLiteral("Модулей: %1, записей: %2, отчёт в «%3»\n")
                           .arg(summary.units)
                           .arg(summary.lines.size())
                           .arg(printable(target));
    return ExitDone;
}

} // namespace korlctl
