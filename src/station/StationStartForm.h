#pragma once
// The station's start form: the profile, the values each unit gets of its own, the ledger, the
// station's name, the operator (typed, or scanned from a badge into the focused field) and the
// label check. Enter anywhere in it asks to start; a refusal is shown under it, naming the field,
// and the field gets the focus.
#include "StationArguments.h"

#include <QWidget>

#include <optional>

class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;

enum class StationFormField { Profile, UnitValues, Ledger, Station, Operator, Scanner };

class StationStartForm : public QWidget {
    Q_OBJECT
public:
    explicit StationStartForm(QWidget* parent = nullptr);

    void setValues(const StationFormValues& values);
    StationFormValues values() const;
    // The field's name as the form shows it, for the refusal's first words.
    static QString fieldName(StationFormField field);
    // "Профиль: …" under the form; the field is focused. An empty field shows a general note.
    void showRefusal(std::optional<StationFormField> field, const QString& message);
    void clearRefusal();
    // Which rows "Отчёт за смену…" takes, beside it.
    void setReportSpan(const QString& text);
    // The focus goes to what is still to be filled in: the profile, else the operator (a badge
    // scanned then, with its Enter, starts), else "Начать".
    void focusFirstToFill();

signals:
    void startRequested();
    void reportRequested();
    // The station's name typed or set: the report's span may change with it.
    void stationEdited();

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    void chooseFile(QLineEdit* edit, const QString& title, const QString& filter);
    void updateEnabled();
    QWidget* widgetOf(StationFormField field) const;

    QLineEdit* m_profile;
    QRadioButton* m_addressFromChoice;
    QLineEdit* m_addressFrom;
    QRadioButton* m_valuesChoice;
    QLineEdit* m_values;
    QPushButton* m_valuesBrowse;
    QRadioButton* m_noValuesChoice;
    QLineEdit* m_ledger;
    QLineEdit* m_station;
    QLineEdit* m_operator;
    QCheckBox* m_checkLabel;
    QLineEdit* m_scanPrefix;
    QLineEdit* m_scanSuffix;
    QLabel* m_refusal;
    QPushButton* m_start;
    QPushButton* m_report;
    QLabel* m_reportSpan;
};
