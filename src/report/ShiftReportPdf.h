#pragma once
// The shift report as a PDF for printing: A4, Russian; the station, the operators, the span,
// the units set up and the first-pass yield, the failures by reason, the units per hour as a
// bar chart, then the table of units over as many pages as it takes.
//
// Threads: the thread that has the application object (Qt draws text there only).
#include "ShiftSummary.h"

#include <QByteArray>
#include <QString>

// The report's bytes. `title` heads the first page ("Отчёт за смену").
QByteArray shiftReportPdf(const ShiftSummary& summary, const QString& title);

// Writes the report to `path` whole or not at all (an existing file is kept on failure). False
// with *error naming the file.
bool writeShiftReport(const QString& path, const ShiftSummary& summary, QString* error);
