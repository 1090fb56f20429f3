/*
 * Turns a text description into simulated modules, each one fully configured before it is plugged
 * into the backend. Settings that belong to the status report gather in a local copy, the others
 * go straight to the simulator, and the copy is written back once the entry has been read. The
 * result keeps the order of the text, so callers can use an entry's position as its index. An
 * unknown key throws in the middle of the work, with the modules of earlier entries already
 * plugged.
 */
#include "SimModules.h"

#include <QStringList>

std::vector<std::shared_ptr<ModuleSimulator>> plugSimModules(SimulatedBackend& backend,
                                                             const QString& description) {
    std::vector<std::shared_ptr<ModuleSimulator>> modules;
    // Empty parts are skipped, so an empty description plugs nothing and a trailing ";" adds no
    // module.
    for (const QString& entry : description.split(QLatin1Char(';'), Qt::SkipEmptyParts)) {
        auto module = std::make_shared<ModuleSimulator>();
        module->setMeasurementDrift(false);
        TStatusReport state = module->status();
        // The default serial is the position in the text, padded to six digits: the second entry
        // gets "000002" even if the first one named its own.
        QString serial = QStringLiteral("%1").arg(modules.size() + 1, 6, 10, QLatin1Char('0'));
        std::string path;
        for (const QString& item : entry.split(QLatin1Char(','), Qt::SkipEmptyParts)) {
            const QString key = item.section(QLatin1Char('='), 0, 0).trimmed();
            // Only the first "=" separates, so a value may contain more of them; a bare word such
            // as "silent" has an empty value.
            const QString value = item.section(QLatin1Char('='), 1);
            const long number = value.toLong();
            if (key == QLatin1String("serial"))
                serial = value;
            else if (key == QLatin1String("path"))
                path = value.toStdString();
            else if (key == QLatin1String("address"))
                state.ModbusAddress = uint8_t(number);
            else if (key == QLatin1String("speed"))
                state.BaudRate = int32_t(number);
            else if (key == QLatin1String("threshold"))
                state.VoltageThreshold = int32_t(number);
            else if (key == QLatin1String("coef"))
                state.CurrentCoef = uint16_t(number);
            else if (key == QLatin1String("load"))
                module->setLoadCurrent(int(number));
            else if (key == QLatin1String("delay-us"))
                module->setAnswerDelay(std::chrono::microseconds(number));
            else if (key == QLatin1String("silent"))
                module->setSilent(true);
            else if (key == QLatin1String("no-access"))
                module->setOpenMode(SimOpenMode::NoAccess);
            else if (key == QLatin1String("ignore"))
                module->setIgnoredCommand(uint8_t(number));
            else if (key == QLatin1String("unplug-after"))
                module->setUnplugAfterWrites(int(number));
            else if (key == QLatin1String("strings")) {
                // The serial is taken over as well, because the setIdentity call after the loop
                // writes it again.
                const QString text = QString(value).replace(QLatin1String("\\e"), QChar(0x1B));
                module->setIdentity(text, text, text);
                serial = text;
            } else
                throw std::invalid_argument("unknown simulated module setting: " +
                                            key.toStdString());
        }
        // Without this the address, speed, threshold and coefficient read above would stay in the
        // local copy.
        module->setStatus(state);
        module->setIdentity(module->manufacturer(), module->product(), serial);
        backend.plug(module, ModuleVendorId, ModuleProductId, path);
        modules.push_back(module);
    }
    return modules;
}
