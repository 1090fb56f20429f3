/*
 * Feeds a session from the main window's signals from construction on, and builds the chart window
 * only when its action is first triggered.
 */
#include "ChartActions.h"

#include "ChartSession.h"
#include "ChartWindow.h"
#include "frmMain.h"
#include "Limits.h"

#include <QAction>

ChartActions::ChartActions(TformMain& window) : QObject(&window), m_window(window) {
    setObjectName(QStringLiteral("ChartActions"));
    // The poll interval is read once, here; the session takes twice its value, 500 ms at the
    // default 250, as its limit for a silence.
    m_session = new ChartSession(WindowLimits::current().PollInterval.count(), this);
    connect(&window, &TformMain::statusReceived, m_session, &ChartSession::statusReceived);
    connect(&window, &TformMain::moduleConnected, m_session, &ChartSession::moduleConnected);
    connect(&window, &TformMain::moduleDisconnected, m_session, &ChartSession::moduleDisconnected);
    connect(&window, &TformMain::communicationError, m_session, &ChartSession::communicationError);
    connect(&window, &TformMain::commandSent, m_session, &ChartSession::commandSent);
    connect(&window, &TformMain::profileApplied, m_session, &ChartSession::profileApplied);

    m_show = new QAction(QStringLiteral("Графики измерений…"), this);
    m_show->setObjectName(QStringLiteral("showChart"));
    m_show->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_G));
    m_show->setShortcutVisibleInContextMenu(true);
    connect(m_show, &QAction::triggered, this, &ChartActions::showChart);
    window.addAction(m_show);
}

// Defined here because the unique_ptr needs the complete ChartWindow to delete it. As a member,
// the chart goes before the QObject base deletes the child session, which the chart refers to.
ChartActions::~ChartActions() = default;

void ChartActions::showChart() {
    if (!m_chart) {
        m_chart = std::make_unique<ChartWindow>(*m_session);
        // The chart is a companion of the main window: closing the main window ends the program
        // even while the chart is open.
        m_chart->setAttribute(Qt::WA_QuitOnClose, false);
    }
    m_chart->show();
    // On a window already open, show() changes nothing; these two calls bring it to the front.
    m_chart->raise();
    m_chart->activateWindow();
}
