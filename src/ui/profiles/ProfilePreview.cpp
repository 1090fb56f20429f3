/*
 * Builds the whole dialog in its constructor: the differences move into the object, fill a
 * read-only table row by row, and the table is then sized from its measured contents. The purpose
 * picks the caption and the buttons, and the button roles decide the result that exec() gives the
 * caller.
 */
#include "ProfilePreview.h"

#include "Application.h"
#include "ProfileFieldText.h"

#include <QDialogButtonBox>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QScrollBar>
#include <QTableWidget>
#include <QVBoxLayout>

namespace {
constexpr int MaxTableHeight = 400;
}

// The parameter is moved from before the body runs and hides the accessor of the same name, so
// everything below must read m_differences.
ProfilePreview::ProfilePreview(Purpose purpose, const QString& profileName,
                               std::vector<FieldDifference> differences, QWidget* parent)
    : QDialog(parent), m_differences(std::move(differences)) {
    setObjectName(QStringLiteral("ProfilePreview"));
    setWindowTitle(Application::Title());
    auto* layout = new QVBoxLayout(this);

    // The file name is the operator's own text: shown as plain text, never as markup.
    auto* caption =
        new QLabel(purpose == Purpose::Apply
                       ? QStringLiteral("Профиль «%1» изменит в модуле:").arg(profileName)
                       : QStringLiteral("Модуль отличается от профиля «%1»:").arg(profileName),
                   this);
    caption->setTextFormat(Qt::PlainText);
    layout->addWidget(caption);

    m_table = new QTableWidget(int(m_differences.size()), 3, this);
    m_table->setObjectName(QStringLiteral("twDifferences"));
    m_table->setHorizontalHeaderLabels(
        {QStringLiteral("Настройка"), QStringLiteral("В модуле"), QStringLiteral("В профиле")});
    m_table->verticalHeader()->hide();
    m_table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_table->setSelectionBehavior(QAbstractItemView::SelectRows);
    for (int row = 0; row < int(m_differences.size()); ++row) {
        const FieldDifference& d = m_differences[size_t(row)];
        // The order must match the header labels: setting, module, profile.
        const QString cells[] = {fieldTitle(d.field), fieldValueTitle(d.field, d.actual),
                                 fieldValueTitle(d.field, d.wanted)};
        for (int column = 0; column < 3; ++column)
            m_table->setItem(row, column, new QTableWidgetItem(cells[column]));
    }
    // Measuring has to follow the filling, since the width and height sums at the end read these
    // column and row sizes.
    m_table->resizeColumnsToContents();
    m_table->resizeRowsToContents();
    m_table->horizontalHeader()->setStretchLastSection(true);
    layout->addWidget(m_table);

    auto* buttons = new QDialogButtonBox(this);
    if (purpose == Purpose::Apply) {
        buttons->addButton(QStringLiteral("Применить"), QDialogButtonBox::AcceptRole);
        buttons->addButton(QStringLiteral("Отмена"), QDialogButtonBox::RejectRole);
    } else {
        // With no accept button here, closing a comparison gives Rejected.
        buttons->addButton(QStringLiteral("Закрыть"), QDialogButtonBox::RejectRole);
    }
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    layout->addWidget(buttons);

    // Wide enough for every row without scrolling sideways.
    int width = m_table->verticalScrollBar()->sizeHint().width() + 2 * m_table->frameWidth();
    // The scroll bar's width is counted even when it is hidden: with a bar of 16, a frame of 1 and
    // columns of 200, 80 and 90, the sum is 388.
    for (int column = 0; column < 3; ++column)
        width += m_table->columnWidth(column);
    m_table->setMinimumWidth(width + 24);
    int height = m_table->horizontalHeader()->sizeHint().height() + 2 * m_table->frameWidth();
    // With a header of 25, a frame of 1 and rows of 30, 12 rows give 387 and fix the height, while
    // 13 give 417 and scroll from a minimum of 400.
    for (int row = 0; row < m_table->rowCount(); ++row)
        height += m_table->rowHeight(row);
    // As tall as its rows, up to a height that still fits any screen; beyond that it scrolls.
    if (height <= MaxTableHeight)
        m_table->setFixedHeight(height);
    else
        m_table->setMinimumHeight(MaxTableHeight);
}
