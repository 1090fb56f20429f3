#include "DemoSession.h"

#include "DemoConsole.h"
#include "DemoModules.h"
#include "SimulatorPanel.h"
#include "TracingBackend.h"

#include <QEvent>
#include <QGuiApplication>
#include <QScreen>
#include <QWidget>

#include <algorithm>

namespace {
constexpr int Gap = 8; // between the main window and the panel
}

DemoSession::DemoSession(TracingBackend& backend, std::shared_ptr<ModuleSimulator> first,
                         QWidget* mainWindow)
    : QObject(mainWindow), m_mainWindow(mainWindow) {
    m_modules = new DemoModules(backend, std::move(first), this);

    m_panel = std::make_unique<SimulatorPanel>(*m_modules, backend.tap());
    // Beside the main window, at its right. When the screen has no room there, the pair is
    // centred on the screen (the main window moves) or, on a narrow screen, the panel overlaps.
    const QRect main = mainWindow->frameGeometry();
    QPoint at = main.topRight() + QPoint(Gap, 0);
    if (const QScreen* screen = mainWindow->screen()) {
        const QRect area = screen->availableGeometry();
        if (at.x() + m_panel->width() > area.right()) {
            const int pairWidth = main.width() + Gap + m_panel->width();
            const int left = std::max(area.left(), area.center().x() - pairWidth / 2);
            mainWindow->move(left, main.top());
            at = QPoint(std::min(left + main.width() + Gap, area.right() - m_panel->width()),
                        main.top());
        }
    }
    m_panel->move(at);
    m_panel->show();
    mainWindow->installEventFilter(this);

    m_console = new DemoConsole(
        *m_modules, *backend.tap(), [mainWindow] { mainWindow->close(); }, this);
    m_console->start();
}

DemoSession::~DemoSession() {
    m_panel.reset(); // before the modules it shows
}

bool DemoSession::eventFilter(QObject* watched, QEvent* event) {
    // The main window closing closes the panel with it; a minimised window (a spontaneous hide)
    // leaves it.
    if (watched == m_mainWindow && event->type() == QEvent::Hide && !event->spontaneous() &&
        m_panel)
        m_panel->close();
    return QObject::eventFilter(watched, event);
}
