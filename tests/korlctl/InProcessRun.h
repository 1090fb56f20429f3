#pragma once
// What the in-process korlctl suites share: one command line run over simulated modules with
// its output captured, and another program's lock on a module.
#include "Korlctl.h"
#include "ModuleLock.h"
#include "SimulatedBackend.h"

#include <QJsonValue>
#include <QRegularExpression>
#include <QString>
#include <QStringList>
#include <QTextStream>

#include <functional>
#include <memory>

// The profile the suites apply and save.
inline const char* const Profile = R"({"format": "korl-profile", "version": 1,
  "settings": {"speed": 19200, "address": 9, "run": "01:00:00", "sleep": "00:05:00",
               "sleep-mode": "modbus", "threshold": 11000},
  "wake": {"relay": true, "24v": false, "rs232": false, "lamp": true}})";

struct Result {
    int code = -1;
    QString out, err;
};

// Runs `args` over `backend`; `configure` sets the context's limits and test seams first.
inline Result runCaptured(HidBackend& backend, const QStringList& args,
                          const std::function<void(korlctl::KorlctlContext&)>& configure) {
    Result r;
    QTextStream out(&r.out), err(&r.err);
    korlctl::KorlctlContext context(backend, out, err);
    configure(context);
    r.code = korlctl::runKorlctl(args, context);
    return r;
}

// A time as --json writes every time: ISO 8601, milliseconds, and the offset as +HH:MM.
inline bool isJsonTime(const QJsonValue& value) {
    static const QRegularExpression form(
        QStringLiteral("^\\d{4}-\\d\\d-\\d\\dT\\d\\d:\\d\\d:\\d\\d\\.\\d{3}[+-]\\d\\d:\\d\\d$"));
    return form.match(value.toString()).hasMatch();
}

// Another program's lock on `module`: a second lock object in this process. Null when the
// module is not plugged in or the lock is held already (`status` says which).
inline std::unique_ptr<ModuleLock> holdModule(SimulatedBackend& backend,
                                              const std::shared_ptr<ModuleSimulator>& module,
                                              ModuleLock::Status* status) {
    const std::string path = backend.pathOf(module);
    for (const HidDeviceInfo& info : backend.pluggedDevices())
        if (info.path == path)
            return ModuleLock::tryAcquire(backend, info, status);
    return nullptr;
}
