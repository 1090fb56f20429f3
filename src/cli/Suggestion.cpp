#include "Suggestion.h"

#include <algorithm>
#include <vector>

namespace korlctl {

namespace {

// Edits from one word to the other: a letter changed, added or dropped, or two neighbours
// swapped (a transposition is the commonest slip, and one edit here, not two).
int editDistance(const QString& a, const QString& b) {
    const qsizetype n = a.size(), m = b.size();
    std::vector<std::vector<int>> d(size_t(n + 1), std::vector<int>(size_t(m + 1)));
    for (qsizetype i = 0; i <= n; ++i)
        d[size_t(i)][0] = int(i);
    for (qsizetype j = 0; j <= m; ++j)
        d[0][size_t(j)] = int(j);
    for (qsizetype i = 1; i <= n; ++i)
        for (qsizetype j = 1; j <= m; ++j) {
            const int cost = a[i - 1] == b[j - 1] ? 0 : 1;
            int best = std::min({d[size_t(i - 1)][size_t(j)] + 1, d[size_t(i)][size_t(j - 1)] + 1,
                                 d[size_t(i - 1)][size_t(j - 1)] + cost});
            if (i > 1 && j > 1 && a[i - 1] == b[j - 2] && a[i - 2] == b[j - 1])
                best = std::min(best, d[size_t(i - 2)][size_t(j - 2)] + 1);
            d[size_t(i)][size_t(j)] = best;
        }
    return d[size_t(n)][size_t(m)];
}

// How many edits still read as a slip: one in a short word, two in a longer one, three in a long
// one. More, and the guess would be a different word.
int closeEnough(const QString& typed) {
    return typed.size() <= 4 ? 1 : typed.size() <= 8 ? 2 : 3;
}

} // namespace

QStringList closeWords(const QString& typed, const QStringList& known) {
    // Longer than any word of ours by far: no slip, and no quadratic work on a huge argument.
    if (typed.isEmpty() || typed.size() > 64)
        return {};
    const QString lower = typed.toLower();
    int best = closeEnough(typed) + 1;
    QStringList words;
    for (const QString& word : known) {
        const int distance = editDistance(lower, word.toLower());
        if (distance > best)
            continue;
        if (distance < best) {
            best = distance;
            words.clear();
        }
        if (!words.contains(word))
            words << word;
    }
    return words;
}

QString didYouMean(const QStringList& words) {
    if (words.isEmpty())
        return {};
    QStringList quoted;
    for (const QString& word : words)
        quoted << QStringLiteral("«%1»").arg(word);
    return QStringLiteral("; возможно, имелось в виду %1?")
        .arg(quoted.join(QStringLiteral(" или ")));
}

} // namespace korlctl
