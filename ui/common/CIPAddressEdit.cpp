/*
 * Joins four line edits into one address field and moves the focus between them as the user types.
 * The validator refuses bad keystrokes, OnFieldEdited moves on after a third digit, and
 * eventFilter sees the keys before the edits do, to handle the dot, Backspace and the arrows at a
 * field's edge. Both move through FocusField. SetAddress and GetAddress convert between the four
 * texts and the octets, and SetText and Text build on them.
 */
#include "ui/common/CIPAddressEdit.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QValidator>
#include <algorithm>

namespace {

// One field: up to three digits, at most 255, or nothing. A keystroke that would leave anything
// else is refused, so a field never holds a number it cannot send.
class COctetValidator final : public QValidator {
public:
    using QValidator::QValidator;

    // Does not use Intermediate, so each keystroke is either taken or refused: after 25 a 6 is
    // refused, as 256 is too large, and the field keeps 25. Empty is acceptable so that a field
    // can be cleared. Leading zeros pass, and 007 reads as 7.
    State validate(QString& input, int&) const override {
        if (input.isEmpty()) {
            return Acceptable;
        }
        if (input.size() > 3) {
            return Invalid;
        }
        // Checked by character because toInt would also accept a sign or spaces.
        for (const QChar c : input) {
            if (c < u'0' || c > u'9') {
                return Invalid;
            }
        }
        return input.toInt() <= 255 ? Acceptable : Invalid;
    }
};

} // namespace

CIPAddressEdit::CIPAddressEdit(QWidget* parent) : QFrame(parent) {
    // Drawn as one entry field: a sunken frame on the text background, the dots between the fields.
    setFrameShape(QFrame::StyledPanel);
    setFrameShadow(QFrame::Sunken);
    setBackgroundRole(QPalette::Base);
    setAutoFillBackground(true);
    setFocusPolicy(Qt::StrongFocus);

    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(2, 1, 2, 1);
    layout->setSpacing(0);
    // One validator serves all four fields, as it keeps no state; the editor owns it as its
    // parent.
    auto* validator = new COctetValidator(this);
    for (int i = 0; i < 4; ++i) {
        if (i > 0) {
            auto* dot = new QLabel(QStringLiteral("."), this);
            dot->setBackgroundRole(QPalette::Base);
            layout->addWidget(dot);
        }
        auto* field = new QLineEdit(this);
        field->setObjectName(QStringLiteral("field%1").arg(i));
        field->setFrame(false);
        field->setAlignment(Qt::AlignCenter);
        field->setMaxLength(3);
        field->setValidator(validator);
        field->installEventFilter(this);
        // textEdited fires for the user's edits but not for setText, so filling the fields from
        // code does not move the focus.
        connect(field, &QLineEdit::textEdited, this, [this, i] { OnFieldEdited(i); });
        layout->addWidget(field, 1);
        m_fields[static_cast<size_t>(i)] = field;
    }
    // Focus given to the editor as a whole lands in the first field.
    setFocusProxy(m_fields[0]);
}

QSize CIPAddressEdit::minimumSizeHint() const {
    const QFontMetrics metrics(font());
    const QMargins margins = contentsMargins() + layout()->contentsMargins();
    // A field shows three digits with the small inner margins of a frameless edit.
    const int field = metrics.horizontalAdvance(QStringLiteral("000")) + 6;
    const int dots = 3 * metrics.horizontalAdvance(QLatin1Char('.'));
    const int height = std::max(m_fields[0]->minimumSizeHint().height(), metrics.height());
    // With digits 8 pixels wide and a dot of 4, a field needs 30, so the width is 120 + 12 plus
    // the margins of the frame widget and of its layout.
    return {4 * field + dots + margins.left() + margins.right(), height + margins.top() + margins.bottom()};
}

QSize CIPAddressEdit::sizeHint() const {
    const QMargins margins = contentsMargins() + layout()->contentsMargins();
    // The preferred width is the minimum one, so the editor does not ask for more room; the height
    // is that of an ordinary edit.
    return {minimumSizeHint().width(), m_fields[0]->sizeHint().height() + margins.top() + margins.bottom()};
}

void CIPAddressEdit::SetAddress(const Octets& octets) {
    for (size_t i = 0; i < m_fields.size(); ++i) {
        m_fields[i]->setText(QString::number(octets[i]));
    }
}

Octets CIPAddressEdit::GetAddress() const {
    Octets octets{};
    for (size_t i = 0; i < m_fields.size(); ++i) {
        octets[i] = m_fields[i]->text().toInt(); // blank reads 0
    }
    return octets;
}

void CIPAddressEdit::SetText(const QString& dotted) {
    SetAddress(ParseOctets(dotted.toStdU16String()));
}

QString CIPAddressEdit::Text() const {
    return QString::fromStdString(FormatOctets(GetAddress()));
}

int CIPAddressEdit::IndexOf(QObject* field) const {
    for (size_t i = 0; i < m_fields.size(); ++i) {
        if (m_fields[i] == field) {
            return static_cast<int>(i);
        }
    }
    // Tells eventFilter that the object is not one of the four fields.
    return -1;
}

void CIPAddressEdit::FocusField(int index, bool atEnd) {
    QLineEdit* field = Field(index);
    field->setFocus();
    // Moving back puts the cursor behind the last digit, so the next Backspace deletes it. Moving
    // forward selects the whole number, so typing replaces it.
    if (atEnd) {
        field->deselect();
        field->end(false);
    } else {
        field->selectAll();
    }
}

void CIPAddressEdit::OnFieldEdited(int index) {
    QLineEdit* field = Field(index);
    // The cursor must stand behind the third digit: inserting a digit in the middle of a number
    // leaves the focus where it is. The last field has nowhere to go.
    if (index < 3 && field->text().size() == 3 && field->cursorPosition() == 3) {
        FocusField(index + 1, false);
    }
}

bool CIPAddressEdit::eventFilter(QObject* watched, QEvent* event) {
    const int index = IndexOf(watched);
    if (index < 0 || event->type() != QEvent::KeyPress) {
        return QFrame::eventFilter(watched, event);
    }
    const auto* key = static_cast<QKeyEvent*>(event);
    QLineEdit* field = Field(index);
    // With a selection neither edge counts, so the key acts on the selection first: after a move
    // forward, Right clears the selection and a second Right moves on. An empty field is at both
    // edges at once.
    const bool atStart = field->cursorPosition() == 0 && !field->hasSelectedText();
    const bool atEnd = field->cursorPosition() == field->text().size() && !field->hasSelectedText();
    switch (key->key()) {
    case Qt::Key_Period:
        // A dot ends a field that holds a number; it is never typed into one.
        if (index < 3 && !field->text().isEmpty()) {
            FocusField(index + 1, false);
        }
        // Swallowed even when the focus stays, as in a blank field or the last one.
        return true;
    case Qt::Key_Backspace:
    case Qt::Key_Left:
        // Backspace at the start of a field that holds digits also just moves back; it deletes
        // nothing in either field.
        if (atStart && index > 0) {
            FocusField(index - 1, true);
            return true;
        }
        break;
    case Qt::Key_Right:
        if (atEnd && index < 3) {
            FocusField(index + 1, false);
            return true;
        }
        break;
    default:
        break;
    }
    return QFrame::eventFilter(watched, event);
}
