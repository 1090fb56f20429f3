#pragma once
// The attached modules, numbered in the system's order, and the choice of one by a name.
#include "HidBackend.h"
#include "OpError.h"

#include <QString>

#include <stdexcept>
#include <vector>

namespace ops {

struct ModuleEntry {
    int number = 0; // from 1, in the system's order
    HidDeviceInfo info;
};

std::vector<ModuleEntry> attachedModules(HidBackend& backend);

// A module asked for could not be chosen: no module, none by that name (NoModule), or several
// without a name or with one serial (Ambiguous).
class ModuleChoiceError : public std::runtime_error {
public:
    ModuleChoiceError(OpError error, const QString& message)
        : std::runtime_error(message.toStdString()), m_error(error), m_message(message) {}
    OpError error() const noexcept { return m_error; }
    const QString& message() const noexcept { return m_message; }

private:
    OpError m_error;
    QString m_message;
};

// By a system path, then a serial number, then a number of the list (digits only, so " 1" and
// "+1" are none); without a name, the only attached module. A serial that two modules share
// chooses neither. Throws ModuleChoiceError.
ModuleEntry chooseModule(const std::vector<ModuleEntry>& modules, const QString* name);

// "000001 (/dev/hidraw3)" for messages, printable.
QString moduleName(const ModuleEntry& entry);

// Why `entry` gets no values of its own when another of `modules` reports its serial, naming
// every such module's path (printable); empty when none does or it reports no serial.
QString sameSerialMessage(const std::vector<ModuleEntry>& modules, const ModuleEntry& entry);

// The message for an empty list of modules.
QString noModulesMessage();

} // namespace ops
