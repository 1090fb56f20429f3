#pragma once
// The settings profile: a JSON file with the module's settings block and four wake flags, and
// optionally its three outputs. Calibration is per unit and never part of a profile.
//
//   {
//     "format": "korl-profile",
//     "version": 1,
//     "settings": {"speed": 9600, "address": 1, "run": "00:30:00", "sleep": "02:00:00",
//                  "sleep-mode": "timer", "threshold": 10500},
//     "wake": {"relay": true, "24v": false, "rs232": false, "lamp": false},
//     "outputs": {"relay": false}
//   }
//
// Every check of a file happens here, before anything reaches a module.
#include "SettingsFields.h"

#include <QByteArray>
#include <QString>

#include <stdexcept>

constexpr const char* ProfileFormatName = "korl-profile";
constexpr int ProfileFormatVersion = 1;
// A profile is a few hundred bytes; anything far larger is not one.
constexpr qint64 MaxProfileFileSize = 1 << 20;

// A refused file: which file, which key (empty when the file as a whole is at fault) and why.
class ProfileError : public std::runtime_error {
public:
    ProfileError(QString file, QString key, QString reason);
    const QString& file() const noexcept { return m_file; }
    const QString& key() const noexcept { return m_key; }
    const QString& reason() const noexcept { return m_reason; }
    // "Профиль «a.json», ключ «settings.address»: 200 больше 127"
    const QString& message() const noexcept { return m_message; }

private:
    QString m_file, m_key, m_reason, m_message;
};

// The settings and wake fields are always present; outputs only as the file names them.
SettingsValues parseProfile(const QByteArray& json, const QString& fileName);
SettingsValues readProfileFile(const QString& path);

// The settings and wake fields of `values`, and its outputs when `withOutputs`.
QByteArray profileToJson(const SettingsValues& values, bool withOutputs);
// Writes the file whole or not at all. Throws ProfileError when it cannot.
void writeProfileFile(const QString& path, const SettingsValues& values, bool withOutputs);
