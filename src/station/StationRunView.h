#pragma once
// The station's run: a banner with the latest unit (its serial, address, a result word in large
// letters and the reason under it), the list of this run's units (newest first; a unit plugged
// again updates its row), the tally, the rows not yet forwarded, and the run's buttons.
#include "UnitOutcome.h"
#include "UnitTally.h"

#include <QWidget>

#include <optional>
#include <string>

class QCheckBox;
class QFrame;
class QLabel;
class QLineEdit;
class QPushButton;
class QTableWidget;

class StationRunView : public QWidget {
    Q_OBJECT
public:
    explicit StationRunView(QWidget* parent = nullptr);

    // A new run: the list and the tally emptied; `info` names the station, operator and profile.
    // With `labels`, a field for the scanned labels is shown and keeps the focus.
    void begin(const QString& info, bool labels = false);
    // A unit taken (Waiting) or done: its row, the banner and (when done) the tally.
    void showUnit(const UnitLine& line);
    // The banner alone (a ledger failure, a label asked for): it stays until the next unit.
    void showBanner(const QString& serial, const QString& address, UnitVerdict verdict,
                    const QString& reason);
    // None hides the count; over `limit` (when it is set) it is red.
    void setUnsent(std::optional<qint64> unsent, qint64 limit);
    void setStopping(bool stopping);
    void setStatus(const QString& text);
    // Which rows "Отчёт за смену…" takes, beside it.
    void setReportSpan(const QString& text);
    // The focus where the run wants it: the label field when shown, else the list.
    void focusInput();

    // The unit selected in the list, if any: its plug-in and serial.
    std::optional<UnitLine> selectedUnit() const;
    bool soundOn() const;
    const UnitTally& tally() const { return m_tally; }

signals:
    // A label scanned (or typed) and ended with Enter, as it came.
    void labelScanned(const QString& text);
    void stopRequested();
    void blinkRequested();
    void reportRequested();

private:
    int rowOf(const UnitLine& line) const;
    static QString keyOf(const UnitLine& line);

    QFrame* m_banner;
    QLabel* m_serial;
    QLabel* m_address;
    QLabel* m_result;
    QLabel* m_reason;
    QLabel* m_info;
    QLineEdit* m_label;
    QTableWidget* m_units;
    QLabel* m_tallyText;
    QLabel* m_unsent;
    QLabel* m_status;
    QCheckBox* m_sound;
    QPushButton* m_blink;
    QPushButton* m_report;
    QLabel* m_reportSpan;
    QPushButton* m_stop;
    UnitTally m_tally;
    std::vector<UnitLine> m_lines; // by row, as the table shows them
};
