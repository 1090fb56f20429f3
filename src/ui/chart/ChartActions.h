#pragma once
// Joins the main window to the readings window: the session collects from the window's signals
// from the start, and "Графики измерений…" (context menu, Ctrl+G) shows the chart, made on first
// use. Owned by the main window; main thread only.
#include <QObject>

#include <memory>

class ChartSession;
class ChartWindow;
class QAction;
class TformMain;

class ChartActions : public QObject {
    Q_OBJECT
public:
    explicit ChartActions(TformMain& window);
    ~ChartActions() override;

    QAction* showAction() const { return m_show; }
    ChartSession& session() const { return *m_session; }
    // The readings window once shown; null before.
    ChartWindow* chartWindow() const { return m_chart.get(); }

private:
    void showChart();

    TformMain& m_window;
    QAction* m_show = nullptr;
    ChartSession* m_session = nullptr;
    std::unique_ptr<ChartWindow> m_chart; // a top-level window of its own, gone with the main one
};
