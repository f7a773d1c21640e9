// A four-field IPv4 address editor: each field takes 0 to 255, a blank field reads as 0, and the
// whole editor can be disabled. Typing a dot or a third digit moves on to the next field; Backspace
// in an empty field and the arrow keys at a field's edge move back and forth between fields.
#pragma once

#include "base/ipv4_address.h"

#include <QFrame>
#include <QString>
#include <array>

class QLineEdit;

class CIPAddressEdit : public QFrame {
    Q_OBJECT
public:
    explicit CIPAddressEdit(QWidget* parent = nullptr);

    // Shows the four numbers, each taken as it is (callers give 0..255).
    void SetAddress(const Octets& octets);
    // The four numbers shown; a blank field is 0.
    Octets GetAddress() const;
    // Shows a dotted text as the Network page reads one (see ParseOctets).
    void SetText(const QString& dotted);
    // "%d.%d.%d.%d" of GetAddress.
    QString Text() const;

    QLineEdit* Field(int index) const { return m_fields.at(static_cast<size_t>(index)); }

    // Room for four three-digit numbers and their dots, not the width of four ordinary edits.
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    int IndexOf(QObject* field) const;
    void FocusField(int index, bool atEnd);
    void OnFieldEdited(int index);

    std::array<QLineEdit*, 4> m_fields{};
};
