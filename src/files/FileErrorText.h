#pragma once
// The system's reason for a failed file operation, in Russian (the C library's own texts follow
// the process locale, which is English under C.UTF-8). One implementation per OS.
#include <QString>

// An errno value on POSIX, a GetLastError() value on Windows.
QString fileErrorText(int code);
// The same for a reason Qt gave in the system's own words (QFileDevice::errorString()): on POSIX
// Qt takes it from strerror, so it maps back to its code; anything else comes back as it is.
QString fileErrorText(const QString& systemText);
