#pragma once
// Strings with lone surrogates get U+FFFD in their place, so that strict parsers take every
// document we write.
#include <QJsonValue>

namespace schema {

QJsonValue withValidUnicode(const QJsonValue& value);

} // namespace schema
