#include "ShortestFloat.h"

#include <QLocale>

#include <cmath>

double shortestDouble(float value) {
    if (!std::isfinite(value))
        return double(value);
    // Nine significant digits always read back as the same float; fewer often do.
    for (int digits = 1; digits < 9; ++digits) {
        const double candidate = QString::number(double(value), 'e', digits - 1).toDouble();
        if (float(candidate) == value)
            return candidate;
    }
    return double(value);
}

QString shortestText(float value) {
    return QString::number(shortestDouble(value), 'g', QLocale::FloatingPointShortest);
}
