#include "LabelScan.h"

namespace {

QString withoutControls(const QString& text) {
    QString kept;
    for (const QChar c : text)
        if (c.category() != QChar::Other_Control && c.category() != QChar::Other_Format)
            kept += c;
    return kept;
}

} // namespace

QString labelFromScan(const QString& scanned, const QString& prefix, const QString& suffix) {
    // The affixes as they were typed at start, where a control character cannot be told.
    QString text = withoutControls(scanned.left(MaxLabelLength * 4));
    const QString head = withoutControls(prefix), tail = withoutControls(suffix);
    if (!head.isEmpty() && text.startsWith(head))
        text.remove(0, head.size());
    if (!tail.isEmpty() && text.endsWith(tail))
        text.chop(tail.size());
    return text.trimmed().left(MaxLabelLength);
}
