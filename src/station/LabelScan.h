#pragma once
// A label scanned by a keyboard-wedge scanner, as it is compared with a unit's serial: the
// scanner's prefix and suffix (given at start) taken off, control characters dropped, spaces
// at either end trimmed.
#include <QString>

// A scan longer than this is no label.
constexpr int MaxLabelLength = 256;

QString labelFromScan(const QString& scanned, const QString& prefix, const QString& suffix);
