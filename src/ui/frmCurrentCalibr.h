#pragma once
// TformCurrentCalibr: the modal current calibration dialog. Created hidden at start-up and kept
// until the end; closing only hides it, so its texts are still there when it opens again.
#include <QDialog>

#include <memory>

struct TStatusReport;
namespace Ui {
class TformCurrentCalibr;
}

class TformCurrentCalibr : public QDialog {
    Q_OBJECT
public:
    explicit TformCurrentCalibr(QWidget* parent = nullptr);
    ~TformCurrentCalibr() override;

    Ui::TformCurrentCalibr* ui() const { return m_ui.get(); }

    // The dialog's share of a settings load: coefficient and shunt parameters.
    void LoadSettings(const TStatusReport& report);
    // The live readings, copied from the main window while the dialog shows.
    void MirrorReadings(const QString& currentText, const QString& supplyVoltageText);

    void Button1Click();
    void Button2Click();
    void Button4Click();

protected:
    void showEvent(QShowEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    void writeShuntBlock(class QPushButton* button, uint8_t command, bool withCoefficient);

    std::unique_ptr<Ui::TformCurrentCalibr> m_ui;
    bool m_placed = false;
};

extern TformCurrentCalibr* formCurrentCalibr;
