#include "MaskedTimeEdit.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QFocusEvent>
#include <QKeyEvent>
#include <QMenu>
#include <QPointer>

namespace {

const QString EmptyText = QStringLiteral("   :  :  ");

bool isLiteral(int index) {
    return index == 3 || index == 6;
}

bool isRequired(int index) {
    return index == 2 || index == 4 || index == 5 || index == 7 || index == 8;
}

bool isAsciiDigit(QChar c) {
    return c >= QLatin1Char('0') && c <= QLatin1Char('9');
}

// Right-aligns a shorter text into the nine positions (the optional hour digits become
// leading blanks), puts the ":" literals in place and blanks anything that is not a digit.
QString normalized(const QString& text) {
    QString result = text.left(MaskedTimeEdit::Length).rightJustified(MaskedTimeEdit::Length);
    for (int i = 0; i < MaskedTimeEdit::Length; ++i) {
        if (isLiteral(i))
            result[i] = QLatin1Char(':');
        else if (!isAsciiDigit(result.at(i)))
            result[i] = QLatin1Char(' ');
    }
    return result;
}

int nextDigitPosition(int index) {
    while (index < MaskedTimeEdit::Length && isLiteral(index))
        ++index;
    return index;
}

} // namespace

QString MaskedTimeEdit::invalidInputMessage() {
    return QStringLiteral("Invalid input value.  Use escape key to abandon changes");
}

MaskedTimeEdit::MaskedTimeEdit(QWidget* parent) : QLineEdit(parent) {
    setMaxLength(Length);
    setAcceptDrops(false);
    setDragEnabled(false);
    // Only digits can be typed: every character must arrive as a key press to be checked.
    setAttribute(Qt::WA_InputMethodEnabled, false);
    setInputMethodHints(Qt::ImhDigitsOnly);
    m_beforeEdit = EmptyText;
    showLogical(EmptyText, 0);
}

QString MaskedTimeEdit::text() const {
    return m_logical;
}

void MaskedTimeEdit::setText(const QString& text) {
    m_edited = false;
    m_beforeEdit = normalized(text);
    showLogical(m_beforeEdit, Length);
}

bool MaskedTimeEdit::hasEmptyRequiredPosition() const {
    for (int i = 0; i < Length; ++i) {
        if (isRequired(i) && m_logical.at(i) == QLatin1Char(' '))
            return true;
    }
    return false;
}

void MaskedTimeEdit::showLogical(const QString& logical, int cursor) {
    m_logical = logical;
    QString shown = logical;
    shown.replace(QLatin1Char(' '), BlankShown);
    QLineEdit::setText(shown);
    setCursorPosition(cursor);
    setModified(m_edited);
}

void MaskedTimeEdit::commitEdit(const QString& logical, int cursor) {
    if (logical != m_logical)
        m_edited = true;
    showLogical(logical, cursor);
}

void MaskedTimeEdit::typeDigit(QChar digit) {
    QString logical = m_logical;
    int pos = cursorPosition();
    if (hasSelectedText()) {
        pos = selectionStart();
        const int end = selectionEnd();
        for (int i = pos; i < end; ++i) {
            if (!isLiteral(i))
                logical[i] = QLatin1Char(' ');
        }
    }
    pos = nextDigitPosition(pos);
    if (pos >= Length) {
        QApplication::beep();
        commitEdit(logical, Length);
        return;
    }
    logical[pos] = digit;
    commitEdit(logical, nextDigitPosition(pos + 1));
}

void MaskedTimeEdit::clearPositions(bool forward) {
    QString logical = m_logical;
    int cursor = cursorPosition();
    if (hasSelectedText()) {
        cursor = selectionStart();
        const int end = selectionEnd();
        for (int i = cursor; i < end; ++i) {
            if (!isLiteral(i))
                logical[i] = QLatin1Char(' ');
        }
    } else if (forward) {
        const int pos = nextDigitPosition(cursor);
        if (pos < Length)
            logical[pos] = QLatin1Char(' ');
    } else {
        int pos = cursor - 1;
        while (pos >= 0 && isLiteral(pos))
            --pos;
        if (pos >= 0) {
            logical[pos] = QLatin1Char(' ');
            cursor = pos;
        }
    }
    commitEdit(logical, cursor);
}

void MaskedTimeEdit::cutSelection() {
    if (!hasSelectedText())
        return;
    copy();
    clearPositions(true);
}

void MaskedTimeEdit::pasteDigits() {
    const QString pasted = QApplication::clipboard()->text();
    for (const QChar c : pasted) {
        if (!isAsciiDigit(c))
            continue;
        if (nextDigitPosition(cursorPosition()) >= Length && !hasSelectedText())
            break;
        typeDigit(c);
    }
}

void MaskedTimeEdit::abandonChanges() {
    m_edited = false;
    showLogical(m_beforeEdit, Length);
}

void MaskedTimeEdit::keyPressEvent(QKeyEvent* event) {
    // The line edit's own editing would insert and shift characters; every change of the
    // positions is made here instead, and only moving, selecting and copying are left to it.
    if (event == QKeySequence::Copy || event == QKeySequence::SelectAll) {
        QLineEdit::keyPressEvent(event);
        return;
    }
    if (event == QKeySequence::Paste) {
        pasteDigits();
        event->accept();
        return;
    }
    if (event == QKeySequence::Cut) {
        cutSelection();
        event->accept();
        return;
    }
    switch (event->key()) {
    case Qt::Key_Left:
    case Qt::Key_Right:
    case Qt::Key_Home:
    case Qt::Key_End:
    case Qt::Key_Return:
    case Qt::Key_Enter:
        QLineEdit::keyPressEvent(event);
        return;
    case Qt::Key_Backspace:
        clearPositions(false);
        event->accept();
        return;
    case Qt::Key_Delete:
        clearPositions(true);
        event->accept();
        return;
    case Qt::Key_Escape:
        if (m_edited) {
            abandonChanges();
            event->accept();
        } else {
            event->ignore();
        }
        return;
    default:
        break;
    }

    const QString typed = event->text();
    const bool shortcut = event->modifiers() & (Qt::ControlModifier | Qt::AltModifier);
    if (!shortcut && typed.size() == 1 && typed.at(0).isPrint()) {
        if (isAsciiDigit(typed.at(0)))
            typeDigit(typed.at(0));
        else
            QApplication::beep();
        event->accept();
        return;
    }
    // Anything else (undo, shortcuts of the window) is not the edit's business.
    event->ignore();
}

void MaskedTimeEdit::contextMenuEvent(QContextMenuEvent* event) {
    // The line edit's own menu would insert and shift characters, so the edit offers its
    // own, with the line edit's (translated) texts and the position-wise edits behind them.
    // There is no Undo: every change goes through setText, which leaves nothing to undo.
    auto* menu = new QMenu(this);
    menu->setAttribute(Qt::WA_DeleteOnClose);
    const auto add = [this, menu](const char* text, QKeySequence::StandardKey key, bool enabled,
                                  auto handler) {
        QString label = QCoreApplication::translate("QLineEdit", text);
        const QString shortcut = QKeySequence(key).toString(QKeySequence::NativeText);
        if (!shortcut.isEmpty())
            label += QLatin1Char('\t') + shortcut;
        QAction* action = menu->addAction(label);
        action->setEnabled(enabled);
        connect(action, &QAction::triggered, this, handler);
    };
    const bool selected = hasSelectedText();
    const bool clipboardHasText = !QApplication::clipboard()->text().isEmpty();
    add("Cu&t", QKeySequence::Cut, selected, [this] { cutSelection(); });
    add("&Copy", QKeySequence::Copy, selected, [this] { copy(); });
    add("&Paste", QKeySequence::Paste, clipboardHasText, [this] { pasteDigits(); });
    add("Delete", QKeySequence::UnknownKey, selected, [this] { clearPositions(true); });
    menu->addSeparator();
    add("Select All", QKeySequence::SelectAll, true, [this] { selectAll(); });
    menu->popup(event->globalPos());
}

void MaskedTimeEdit::focusOutEvent(QFocusEvent* event) {
    // A line edit cannot veto losing the focus, so it takes it back. Only moves of the
    // focus within this window count: Tab, Backtab and a click on another control. The
    // window losing activation (another window, the message box itself) is no attempt to
    // leave, nor is a move forced by this edit being disabled or hidden.
    const Qt::FocusReason reason = event->reason();
    const bool leavingWithinWindow = reason == Qt::TabFocusReason ||
                                     reason == Qt::BacktabFocusReason ||
                                     reason == Qt::MouseFocusReason;
    const QWidget* next = QApplication::focusWidget();
    if (m_refusing || !leavingWithinWindow || !m_edited || !hasEmptyRequiredPosition() ||
        !isEnabled() || !isVisible() || !next || next == this || next->window() != window()) {
        QLineEdit::focusOutEvent(event);
        return;
    }
    // The line edit does not see this focus-out at all: a refused leave must not look like
    // the end of editing (editingFinished).
    refuseFocusLoss(reason);
}

void MaskedTimeEdit::refuseFocusLoss(Qt::FocusReason reason) {
    m_refusing = true;
    QApplication::beep();
    if (reason == Qt::MouseFocusReason && !m_swallowingMouse) {
        // The focus moves before the press reaches its widget, so the filter is in place
        // in time to drop the press as well as the release that follows.
        m_swallowingMouse = true;
        qApp->installEventFilter(this);
    }
    setFocus(Qt::OtherFocusReason);
    // The message comes after the focus change has finished: a modal box opened inside
    // the focus change would run its event loop in the middle of it.
    QMetaObject::invokeMethod(this, &MaskedTimeEdit::reportInvalidInput, Qt::QueuedConnection);
}

void MaskedTimeEdit::reportInvalidInput() {
    const QPointer<MaskedTimeEdit> guard(this);
    emit invalidInput(invalidInputMessage());
    if (!guard)
        return;
    m_refusing = false;
    stopSwallowingMouse();
}

void MaskedTimeEdit::stopSwallowingMouse() {
    if (!m_swallowingMouse)
        return;
    m_swallowingMouse = false;
    qApp->removeEventFilter(this);
}

bool MaskedTimeEdit::eventFilter(QObject* watched, QEvent* event) {
    if (m_swallowingMouse && watched != this && watched->isWidgetType() &&
        static_cast<QWidget*>(watched)->window() == window()) {
        switch (event->type()) {
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonDblClick:
        case QEvent::MouseMove:
        case QEvent::ContextMenu:
            return true;
        case QEvent::MouseButtonRelease:
            stopSwallowingMouse();
            return true;
        default:
            break;
        }
    }
    return QLineEdit::eventFilter(watched, event);
}
