#include "frmCurrentCalibr.h"

#include "Appearance.h"
#include "Application.h"
#include "CalibrationMath.h"
#include "Commands.h"
#include "ConversionError.h"
#include "DecimalText.h"
#include "FloatFormat.h"
#include "frmMain.h"
#include "frmMainExchange.h"
#include "IntegerText.h"
#include "Limits.h"
#include "PayloadBlocks.h"
#include "ReEnableGuard.h"
#include "StatusReport.h"
#include "ui_frmCurrentCalibr.h"

#include <QKeyEvent>
#include <QScreen>

#include <thread>

TformCurrentCalibr* formCurrentCalibr = nullptr;

TformCurrentCalibr::TformCurrentCalibr(QWidget* parent)
    : QDialog(parent), m_ui(std::make_unique<Ui::TformCurrentCalibr>()) {
    m_ui->setupUi(this);
    usePixelFontSizes(this);
    m_ui->UpDown1->lineEdit()->setObjectName(QStringLiteral("edMainCoef"));
    // The rule runs along the top edge of its box; a line frame would draw it in the middle.
    m_ui->Bevel1->setFrameRect(QRect(0, 0, m_ui->Bevel1->width(), 2));
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                   Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint |
                   Qt::MSWindowsFixedSizeDialogHint);
    setFixedSize(273, 385);
    setModal(true);

    using Application::RunHandler;
    connect(m_ui->Button1, &QPushButton::clicked, this,
            [this] { RunHandler([this] { Button1Click(); }); });
    connect(m_ui->Button2, &QPushButton::clicked, this,
            [this] { RunHandler([this] { Button2Click(); }); });
    connect(m_ui->Button4, &QPushButton::clicked, this,
            [this] { RunHandler([this] { Button4Click(); }); });
    // Button3 has no action.
}

TformCurrentCalibr::~TformCurrentCalibr() {
    if (formCurrentCalibr == this)
        formCurrentCalibr = nullptr;
}

void TformCurrentCalibr::LoadSettings(const TStatusReport& report) {
    m_ui->UpDown1->setValue(report.CurrentCoef);
    m_ui->edShuntCurrentMax->setText(FloatToStrGeneral(report.ShuntCurrentMax));
    m_ui->edShuntResistance->setText(FloatToStrGeneral(report.ShuntResistance));
}

void TformCurrentCalibr::MirrorReadings(const QString& currentText,
                                        const QString& supplyVoltageText) {
    m_ui->lbCurrCurr->setText(currentText);
    m_ui->lbCurVolt->setText(supplyVoltageText);
}

void TformCurrentCalibr::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    if (m_placed || !formMain)
        return;
    m_placed = true;
    // Centred over the main window the first time, moved right or down where needed so that the
    // top left corner stays inside the work area; afterwards it shows where the operator left it.
    QRect frame = frameGeometry();
    frame.moveCenter(formMain->frameGeometry().center());
    if (const QScreen* screen = formMain->screen()) {
        const QRect area = screen->availableGeometry();
        frame.moveLeft(std::max(frame.left(), area.left()));
        frame.moveTop(std::max(frame.top(), area.top()));
    }
    move(frame.topLeft());
}

void TformCurrentCalibr::keyPressEvent(QKeyEvent* event) {
    // Enter and Escape mean nothing to this dialog; only the close box closes it.
    switch (event->key()) {
    case Qt::Key_Escape:
    case Qt::Key_Return:
    case Qt::Key_Enter:
        event->accept();
        return;
    default:
        QDialog::keyPressEvent(event);
    }
}

void TformCurrentCalibr::writeShuntBlock(QPushButton* button, uint8_t command,
                                         bool withCoefficient) {
    ReEnableGuard guard(button);
    button->setEnabled(false);

    TShuntBlock block;
    if (withCoefficient)
        block.CurrentCoef = uint16_t(StrToInt(m_ui->UpDown1->lineEdit()->text()));
    block.ShuntCurrentMax = ToSingleChecked(StrToFloat(m_ui->edShuntCurrentMax->text()));
    block.ShuntResistance = ToSingleChecked(StrToFloat(m_ui->edShuntResistance->text()));
    const auto bytes = block.toBytes();
    SendCommand(command, bytes.data(), TShuntBlock::Size);

    // The module stores the values before it reports them again; no event is handled meanwhile.
    std::this_thread::sleep_for(WindowLimits::current().ShuntWritePause);
    formMain->SettingsLoaded = 0;
}

void TformCurrentCalibr::Button2Click() {
    writeShuntBlock(m_ui->Button2, CmdWriteShunt, false);
}
void TformCurrentCalibr::Button1Click() {
    writeShuntBlock(m_ui->Button1, CmdWriteCoef, true);
}

void TformCurrentCalibr::Button4Click() {
    const long double reference = StrToFloat(m_ui->edCurrentEtalon->text());
    const long double present = m_ui->UpDown1->value();
    const long double measured = formMain->LastCurrent;
    m_ui->UpDown1->setValue(CorrectedCoefficient(reference, present, measured));
}
