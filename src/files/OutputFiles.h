#pragma once
// Files written for people. A stand-in with the shared interface's whole-file write only.
#include <QByteArray>
#include <QString>

// Writes `bytes` as the whole new content of `path` ("-" is standard output). A file is replaced
// atomically; on any failure the old file is kept untouched. Returns true, or false with *error
// set to a Russian message naming the file.
bool writeWholeFile(const QString& path, const QByteArray& bytes, QString* error);
