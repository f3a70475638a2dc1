#pragma once
// Four decimal octet fields separated by dots. Each field takes only 0..255 without leading
// zeros, and the keyboard moves the caret between fields on its own. The control knows nothing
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
    int fieldIndex(const QObject* object) const; // -1 for anything that is not a field

    QRegularExpressionValidator* octetPattern = nullptr;
    std::array<QLineEdit*, 4> fields{}; // index 0 holds the most significant octet
};

} // namespace nem
