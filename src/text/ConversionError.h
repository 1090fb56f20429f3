#pragma once
// The one error type of the program's conversions and floating-point checks. Handlers catch it
// at their own top and show its message in the error box.
#include <QString>
#include <stdexcept>

class ConversionError : public std::runtime_error {
public:
    explicit ConversionError(const QString& message)
        : std::runtime_error(message.toStdString()), m_message(message) {}

    const QString& message() const noexcept { return m_message; }

private:
    QString m_message;
};
