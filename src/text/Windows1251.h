#pragma once
// Windows-1251, the 8-bit Cyrillic code page a spreadsheet under a Russian locale saves "CSV"
// in. Qt decodes it only when built with ICU (Debian's is; the Windows kits are not), so the
// table is our own: 128 characters.
#include <QByteArray>
#include <QString>

// Every byte decodes: 0x00-0x7F as ASCII, the rest by the code page (0x98, unassigned, as U+0098,
// as Windows and ICU do).
QString fromWindows1251(const QByteArray& bytes);
