/*
 * Applies printable() alone, so a key passed through again stays unchanged.
 */
#include "SerialKey.h"

#include "PrintableText.h"

QString serialKey(const QString& serial) {
    return printable(serial);
}
