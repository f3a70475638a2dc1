#include "IPCtrl.h"

#include <QEvent>
#include <QFont>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QRegularExpression>
#include <QRegularExpressionValidator>
#include <QStringList>

namespace nem {

IPCtrl::IPCtrl(QWidget* parent) : QFrame(parent) {
    setFrameShape(QFrame::StyledPanel);
    setFrameShadow(QFrame::Sunken);
    setMaximumWidth(120);

    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);

    // 0..255 without leading zeros; anything that cannot grow into such a number is refused
    // keystroke by keystroke, and an empty field stays allowed.
    octetPattern = new QRegularExpressionValidator(
        QRegularExpression(
            QStringLiteral("^(0|[1-9]|[1-9][0-9]|1[0-9][0-9]|2([0-4][0-9]|5[0-5]))$")),
        this);

    for (std::size_t i = 0; i < fields.size(); ++i) {
        if (i != 0) {
            auto* dot = new QLabel(QStringLiteral("."), this);
            dot->setStyleSheet(QStringLiteral("background: white"));
            row->addWidget(dot, 0);
        }
        auto* field = new QLineEdit(this);
        field->setFrame(false);
        field->setAlignment(Qt::AlignCenter);
        QFont font = field->font();
        font.setStyleHint(QFont::Monospace, QFont::PreferDefault);
        font.setFixedPitch(true);
        field->setFont(font);
        field->setValidator(octetPattern);
        // Sends the field's events through eventFilter first, on which all the automatic movement
        // depends.
        field->installEventFilter(this);
        row->addWidget(field, 1);
        fields[i] = field;
    }

    // Queued, so the slot sees the field's text after the field has handled the key press.
    connect(this, &IPCtrl::signalTextChanged, this, &IPCtrl::slotTextChanged, Qt::QueuedConnection);
}

QString IPCtrl::text() const {
    QStringList parts;
    for (const QLineEdit* field : fields)
        parts << field->text();
    return parts.join(QLatin1Char('.'));
}

// Shifts run 24, 16, 8, 0, so 0xC0A80114 fills in 192, 168, 1 and 20. The focus does not move,
// because the signal comes only from key presses.
void IPCtrl::setAddress(std::uint32_t address) {
    for (std::size_t i = 0; i < fields.size(); ++i) {
        const auto shift = static_cast<unsigned>(8 * (fields.size() - 1 - i));
        fields[i]->setText(QString::number((address >> shift) & 0xFFu));
    }
}

int IPCtrl::fieldIndex(const QObject* object) const {
    for (std::size_t i = 0; i < fields.size(); ++i) {
        if (fields[i] == object)
            return static_cast<int>(i);
    }
    return -1;
}

void IPCtrl::moveNextField(int i) {
    if (i == 3)
        return;
    QLineEdit* next = fields[static_cast<std::size_t>(i + 1)];
    next->setFocus(Qt::OtherFocusReason);
    next->setCursorPosition(0);
    // With the old octet selected, the next digit replaces it instead of being added to it.
    next->selectAll();
}

void IPCtrl::advanceFrom(int i) {
    moveNextField(i);
    advancedTo = i < 3 ? i + 1 : -1;
}

void IPCtrl::movePrevField(int i) {
    if (i == 0)
        return;
    QLineEdit* previous = fields[static_cast<std::size_t>(i - 1)];
    previous->setFocus(Qt::OtherFocusReason);
    // The caret goes to the end, so a further Backspace deletes the last digit there. The press
    // that caused the move still goes to the field it was made in, where it finds nothing to
    // delete.
    previous->setCursorPosition(static_cast<int>(previous->text().size()));
}

bool IPCtrl::eventFilter(QObject* watched, QEvent* event) {
    const int i = fieldIndex(watched);
    // A click puts the caret where the user wants it: a dot typed then is the user's own move.
    if (i >= 0 && event->type() == QEvent::MouseButtonPress)
        advancedTo = -1;
    if (i >= 0 && event->type() == QEvent::KeyPress) {
        QLineEdit* field = fields[static_cast<std::size_t>(i)];
        const QString text = field->text();
        const int cursor = field->cursorPosition();
        const int key = static_cast<QKeyEvent*>(event)->key();
        const bool rightAfterAdvance = advancedTo == i;
        // Shift, Ctrl and the like are pressed on the way to the key that follows.
        if (key != Qt::Key_Shift && key != Qt::Key_Control && key != Qt::Key_Alt &&
            key != Qt::Key_Meta && key != Qt::Key_AltGr)
            advancedTo = -1;
        textBeforeKey[static_cast<std::size_t>(i)] = text;
        switch (key) {
        case Qt::Key_Left:
            if (cursor == 0)
                movePrevField(i);
            break;
        case Qt::Key_Right:
            if (text.isEmpty() || cursor == text.size())
                moveNextField(i);
            break;
        case Qt::Key_Backspace:
            if (text.isEmpty() || cursor == 0)
                movePrevField(i);
            break;
        case Qt::Key_Comma:
        case Qt::Key_Period:
            // The separator the user typed for a field that was already left.
            if (!rightAfterAdvance)
                moveNextField(i);
            break;
        case Qt::Key_0:
            // A zero can only be the whole octet, so the field is complete.
            if (text.isEmpty() || text == QLatin1String("0")) {
                field->setText(QStringLiteral("0"));
                advanceFrom(i);
            }
            Q_EMIT signalTextChanged(field);
            break;
        default:
            Q_EMIT signalTextChanged(field);
            break;
        }
    }
    // Never consumed: the field still handles every key after this (the validator refuses dots).
    return QFrame::eventFilter(watched, event);
}

void IPCtrl::slotTextChanged(QLineEdit* pEdit) {
    const int i = fieldIndex(pEdit);
    if (i < 0 || i == 3)
        return;
    const QString text = pEdit->text();
    // Only a key that changed the text completes the field, and only while the caret is still
    // there: a field left meanwhile (by a dot typed before this ran) hands nothing on.
    if (text == textBeforeKey[static_cast<std::size_t>(i)] || !pEdit->hasFocus())
        return;
    if ((text.size() == 3 && pEdit->cursorPosition() == 3) || text == QLatin1String("0")) {
        QLineEdit* next = fields[static_cast<std::size_t>(i + 1)];
        next->setFocus(Qt::OtherFocusReason);
        next->selectAll();
        advancedTo = i + 1;
    }
}

} // namespace nem
