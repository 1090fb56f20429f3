#pragma once
// A JSON array written an element at a time, byte for byte as QJsonDocument's Indented format
// writes the whole array: for arrays too large to hold as one document.
#include <QByteArray>
#include <QJsonObject>

class IndentedJsonArray {
public:
    // `depth`: how deep the elements sit (1 for a document that is the array itself, 2 for an
    // array that is a member of the document's object).
    explicit IndentedJsonArray(int depth) : m_depth(depth) {}

    // "[" and its line end; the text before it (a key) is the caller's.
    QByteArray begin() const { return QByteArrayLiteral("[\n"); }
    // The next element with what separates it from the one before.
    QByteArray append(const QJsonObject& element);
    // "]", indented as its "[" line; the text after it (a comma, a line end) is the caller's.
    QByteArray end() const;

private:
    int m_depth;
    bool m_empty = true;
};
