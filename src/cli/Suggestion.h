#pragma once
// "Did you mean": for a mistyped command word or `set` key, the known words close enough to it
// that the slip is plain, as git offers for its commands. Only near misses are named; a word
// that is far from all of them gets no guess.
#include <QString>
#include <QStringList>

namespace korlctl {

// The known words nearest `typed` within a few edits (letters changed, added, dropped or two
// swapped; letter case counts for nothing), in the order given; empty when none is that close.
QStringList closeWords(const QString& typed, const QStringList& known);

// "; возможно, имелось в виду «address»?" (or «a» или «b») for the words closeWords() found, to
// end a refusal with; empty for none.
QString didYouMean(const QStringList& words);

} // namespace korlctl
