#pragma once
// A single-precision value as the shortest decimal text that reads back as the same float:
// 0.001f is "0.001", not its double's 0.00100000004749745. Point as separator, as scripts read.
#include <QString>

QString shortestText(float value);
// The double of that text, for JSON (which writes a double's shortest text).
double shortestDouble(float value);
