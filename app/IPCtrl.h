#pragma once
// Four decimal octet fields separated by dots. Each field takes only 0..255 without leading
// zeros, and the keyboard moves the caret between fields on its own: a field that a key filled
// hands on to the next, and a dot or comma typed right after such a move is taken as that move,
// so typing an address key by key, dots included, gives that address. The control knows nothing
// about networking: it neither parses nor checks the address as a whole.

#include <QFrame>
#include <QString>

#include <array>
#include <cstdint>

class QLineEdit;
class QRegularExpressionValidator;

namespace nem {

class IPCtrl : public QFrame {
    Q_OBJECT

public:
    explicit IPCtrl(QWidget* parent = nullptr);

    // The four field texts joined with "."; empty fields stay as empty parts.
    QString text() const;
    // Host-order address; field 0 gets the most significant byte.
    void setAddress(std::uint32_t address);

    bool eventFilter(QObject* watched, QEvent* event) override;

Q_SIGNALS:
    void signalTextChanged(QLineEdit* pEdit);

public Q_SLOTS:
    // Runs one event-loop turn after the key press, so the field has already taken the key.
    void slotTextChanged(QLineEdit* pEdit);

private:
    void moveNextField(int i);
    void movePrevField(int i);
    // Moves on from field i because a key completed it; the next dot or comma is that move.
    void advanceFrom(int i);
    int fieldIndex(const QObject* object) const; // -1 for anything that is not a field

    QRegularExpressionValidator* octetPattern = nullptr;
    std::array<QLineEdit*, 4> fields{}; // index 0 holds the most significant octet
    // Each field's text before the key it handled last: a key that left it as it was (End,
    // Ctrl+A, a refused digit) does not complete the field.
    std::array<QString, 4> textBeforeKey;
    // The field the control moved to on its own, until the next key that is not a modifier
    // alone; -1 when the last move, if any, was the user's.
    int advancedTo = -1;
};

} // namespace nem
