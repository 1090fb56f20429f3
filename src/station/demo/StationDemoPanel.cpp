#include "StationDemoPanel.h"

#include "Commands.h"
#include "PrintableText.h"

#include <QCheckBox>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

// Writes a unit that is pulled out midway takes: the settings block goes, the rest does not.
constexpr int WritesBeforeUnplug = 2;

QString serialOf(int n) {
    return QStringLiteral("D%1").arg(n, 4, 10, QLatin1Char('0'));
}

} // namespace

StationDemoPanel::StationDemoPanel(SimulatedBackend& backend, QWidget* parent)
    : QWidget(parent, Qt::Window), m_backend(backend) {
    setObjectName(QStringLiteral("frmDemoUnits"));
    setWindowTitle(QStringLiteral("Модули для обучения"));
    setAccessibleName(windowTitle());
    m_serial = new QLineEdit(serialOf(m_next));
    m_serial->setObjectName(QStringLiteral("edDemoSerial"));
    m_serial->setAccessibleName(QStringLiteral("Серийный номер нового модуля"));
    m_serial->setMaxLength(64);
    m_ignores = new QCheckBox(QStringLiteral("не принимает настройку"));
    m_ignores->setObjectName(QStringLiteral("cbDemoIgnores"));
    m_ignores->setAccessibleName(m_ignores->text());
    m_unplugs = new QCheckBox(QStringLiteral("отключится во время настройки"));
    m_unplugs->setObjectName(QStringLiteral("cbDemoUnplugs"));
    m_unplugs->setAccessibleName(m_unplugs->text());
    auto* plug = new QPushButton(QStringLiteral("Подключить новый"));
    plug->setObjectName(QStringLiteral("btnDemoPlug"));
    plug->setAccessibleName(plug->text());
    connect(plug, &QPushButton::clicked, this, [this] { plugFromForm(); });
    connect(m_serial, &QLineEdit::returnPressed, this, [this] { plugFromForm(); });

    m_list = new QListWidget;
    m_list->setObjectName(QStringLiteral("lwDemoUnits"));
    m_list->setAccessibleName(QStringLiteral("Модули"));
    auto* toggle = new QPushButton(QStringLiteral("Отключить / подключить"));
    toggle->setObjectName(QStringLiteral("btnDemoToggle"));
    toggle->setAccessibleName(QStringLiteral("Отключить или подключить выбранный модуль"));
    connect(toggle, &QPushButton::clicked, this, [this] { toggleSelected(); });
    connect(m_list, &QListWidget::itemActivated, this, [this] { toggleSelected(); });

    auto* form = new QFormLayout;
    form->addRow(QStringLiteral("Серийный номер:"), m_serial);
    form->addRow(QString(), m_ignores);
    form->addRow(QString(), m_unplugs);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addWidget(plug);
    layout->addWidget(new QLabel(QStringLiteral("Модули (Enter — отключить или подключить):")));
    layout->addWidget(m_list, 1);
    layout->addWidget(toggle);
    resize(360, 420);
}

std::shared_ptr<ModuleSimulator>
StationDemoPanel::plugNew(const QString& serial, bool ignoresSettings, bool unplugsMidway) {
    auto module = std::make_shared<ModuleSimulator>();
    module->setMeasurementDrift(false);
    module->setIdentity(module->manufacturer(), module->product(), serial);
    if (ignoresSettings)
        module->setIgnoredCommand(CmdSettings);
    if (unplugsMidway)
        module->setUnplugAfterWrites(WritesBeforeUnplug);
    m_backend.plug(module);
    m_modules.push_back(module);
    refresh();
    return module;
}

void StationDemoPanel::plugFromForm() {
    const QString serial = m_serial->text().trimmed();
    if (serial.isEmpty())
        return;
    plugNew(serial, m_ignores->isChecked(), m_unplugs->isChecked());
    m_serial->setText(serialOf(++m_next));
}

void StationDemoPanel::toggleSelected() {
    const int row = m_list->currentRow();
    if (row < 0 || row >= int(m_modules.size()))
        return;
    const std::shared_ptr<ModuleSimulator>& module = m_modules[size_t(row)];
    if (!m_backend.unplug(module))
        m_backend.plug(module);
    refresh();
    m_list->setCurrentRow(row);
}

void StationDemoPanel::refresh() {
    m_list->clear();
    for (const auto& module : m_modules)
        m_list->addItem(QStringLiteral("%1 — %2").arg(printable(module->serialNumber()),
                                                      m_backend.instanceIdOf(module).empty()
                                                          ? QStringLiteral("отключён")
                                                          : QStringLiteral("подключён")));
}
