#pragma once
// The window "Измерения во времени": the chart, its span, pause and save buttons, the statistics
// of the visible span, the measured cycles of the switched outputs, and the recording to a file.
// Main thread only.
#include <QElapsedTimer>
#include <QWidget>

#include <functional>

class ChartSession;
class ChartView;
class QButtonGroup;
class QLabel;
class QPushButton;
class QTimer;

class ChartWindow : public QWidget {
    Q_OBJECT
public:
    explicit ChartWindow(ChartSession& session, QWidget* parent = nullptr);

    enum class FileRole { Image, Data, Record };
    // Asks for a file name; empty when cancelled. A file dialog unless replaced (tests).
    std::function<QString(FileRole role)> chooseFile;

    ChartView* view() const { return m_view; }

private:
    void scheduleRefresh();
    void refresh();
    void updateTexts();
    void updateRecording();
    void saveImage();
    void saveData();
    void toggleRecording();
    QString askFile(FileRole role);

    ChartSession& m_session;
    ChartView* m_view = nullptr;
    QButtonGroup* m_spans = nullptr;
    QPushButton* m_pause = nullptr;
    QPushButton* m_record = nullptr;
    QLabel* m_recordState = nullptr;
    QLabel* m_statistics = nullptr;
    QLabel* m_cycles = nullptr;
    QTimer* m_refresh = nullptr;
    QElapsedTimer m_sinceRefresh;
    static constexpr qint64 TextsIntervalMs = 1000;
    QTimer* m_textsDue = nullptr;
    QElapsedTimer m_sinceTexts;
};
