#pragma once
// A korlctl run in process over simulated modules, with a ledger and fixture files of its own in
// a temporary folder, and short limits: the rig of the suites about the ledger and what it prints.
#include "InProcessRun.h"
#include "SimModules.h"

#include <QFile>
#include <QTemporaryDir>

#include <chrono>
#include <functional>
#include <memory>
#include <vector>

struct LedgerRig {
    QTemporaryDir dir;
    SimulatedBackend backend;
    std::vector<std::shared_ptr<ModuleSimulator>> modules;
    std::function<void()> beforeLedgerWrite;

    explicit LedgerRig(const QString& description) {
        backend.setNotifications(false);
        modules = plugSimModules(backend, description);
    }

    QString ledger() const { return dir.filePath(QStringLiteral("ledger.sqlite")); }

    QString file(const QString& name, const QByteArray& bytes) const {
        const QString path = dir.filePath(name);
        QFile f(path);
        if (!f.open(QIODevice::WriteOnly) || f.write(bytes) != bytes.size())
            qFatal("cannot write the fixture");
        return path;
    }

    // `args` with the rig's ledger as KORL_LEDGER and its folder as the root doctor and list
    // look under.
    Result run(const QStringList& args) {
        using namespace std::chrono_literals;
        qputenv("KORL_LEDGER", ledger().toUtf8());
        return runCaptured(backend, args, [&](korlctl::KorlctlContext& context) {
            context.link.answerLimit = 300ms;
            context.link.writeLimit = 300ms;
            context.readBack.limit = 300ms;
            context.calibrationPause = 0ms;
            context.ledgerBusyTimeoutMs = 50;
            context.beforeLedgerWrite = beforeLedgerWrite;
            context.accessRoot = dir.path();
        });
    }
};
