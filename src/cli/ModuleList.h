#pragma once
// The attached modules, numbered as `list` shows them, and the choice of one by -m.
#include "HidBackend.h"

#include <QString>

#include <stdexcept>
#include <vector>

namespace korlctl {

struct ModuleEntry {
    int number = 0; // from 1, in the system's order
    HidDeviceInfo info;
};

std::vector<ModuleEntry> attachedModules(HidBackend& backend);

// A module chosen on the command line could not be: no module, none by that name, or several
// without a name. Carries the exit code to end with.
class ModuleChoiceError : public std::runtime_error {
public:
    ModuleChoiceError(int exitCode, const QString& message)
        : std::runtime_error(message.toStdString()), m_exitCode(exitCode), m_message(message) {}
    int exitCode() const noexcept { return m_exitCode; }
    const QString& message() const noexcept { return m_message; }

private:
    int m_exitCode;
    QString m_message;
};

// By a system path, then a serial number, then a number from `list` (digits only, so " 1" and
// "+1" are none); without a name, the only attached module. A serial that two modules share
// chooses neither. Throws ModuleChoiceError.
ModuleEntry chooseModule(const std::vector<ModuleEntry>& modules, const QString* name);

// "000001 (/dev/hidraw3)" for messages, printable.
QString moduleName(const ModuleEntry& entry);

// The message for an empty list of modules.
QString noModulesMessage();

} // namespace korlctl
