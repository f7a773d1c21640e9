/*
 * Shows the journal's entries as table rows and leads the user through undoing one of them. Reload
 * fills the oldest-first copy, the reversed list and the table together, so a table row is also an
 * index into the reversed list. OnUndo takes the selected entry through a chain of checks and
 * questions, each of which can stop it, then hands it to the runner and reloads. The questions go
 * through replaceable functions, which by default open the two modal dialogs at the end.
 */
#include "ui/journal/CChangesDlg.h"

#include "app/strings.h"
#include "base/text.h"
#include "ui/common/CIPAddressEdit.h"
#include "ui/common/message_box.h"

#include <QDateTime>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>
#include <chrono>
#include <utility>

namespace {

QString Text(uint16_t id) {
    return QString::fromStdU16String(UiString(id));
}

// A change's side as one cell: "dhcp" for DHCP, else the address; empty where it is not known.
QString AddressText(const JOURNAL_SETTINGS& settings) {
    // The mode is tested first, so a DHCP side that also recorded an address still reads "dhcp".
    if (settings.mode == "dhcp") {
        return QStringLiteral("dhcp");
    }
    return settings.ip ? QString::fromStdString(*settings.ip) : QString();
}

// States are matched by their exact text; one that is not in the table, an empty one included,
// gets the "unknown" caption.
QString StateText(const std::string& state) {
    static const std::pair<const char*, StringId> kStates[] = {{"confirmed", IDS_JOURNAL_CONFIRMED},
                                                               {"not-seen", IDS_JOURNAL_NOT_SEEN},
                                                               {"no-answer", IDS_JOURNAL_NO_ANSWER},
                                                               {"not-sent", IDS_REPORT_NOT_SENT},
                                                               {"written", IDS_JOURNAL_WRITTEN}};
    for (const auto& [name, id] : kStates) {
        if (state == name) {
            return Text(id);
        }
    }
    return Text(IDS_REPORT_UNKNOWN);
}

// Qt turns the epoch milliseconds into local time, so the same entry reads differently in another
// time zone.
QString TimeText(std::chrono::system_clock::time_point at) {
    const qint64 ms = std::chrono::duration_cast<std::chrono::milliseconds>(at.time_since_epoch()).count();
    return QDateTime::fromMSecsSinceEpoch(ms).toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
}

// The flags leave out editing, so a double click cannot change a cell. The item has no owner until
// setItem gives it to the table.
QTableWidgetItem* Cell(const QString& text) {
    auto* item = new QTableWidgetItem(text);
    item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable);
    return item;
}

} // namespace

// The journal is held by reference and must outlive the dialog.
CChangesDlg::CChangesDlg(CJournal& journal, DeviceFinder finder, UndoRunner undo, QWidget* parent)
    : QDialog(parent), m_journal(journal), m_finder(std::move(finder)), m_runUndo(std::move(undo)) {
    setObjectName(QStringLiteral("changesDialog"));
    setWindowTitle(Text(IDS_CHANGES_TITLE));

    m_table = new QTableWidget(0, kColumnCount, this);
    m_table->setObjectName(QStringLiteral("changes"));
    m_table->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_table->setSelectionMode(QAbstractItemView::SingleSelection);
    m_table->verticalHeader()->hide();
    m_table->horizontalHeader()->setStretchLastSection(true);
    m_table->setHorizontalHeaderLabels({Text(IDS_REPORT_TIME), Text(IDS_CHANGES_DEVICE),
                                        Text(IDS_REPORT_BEFORE), Text(IDS_REPORT_AFTER),
                                        Text(IDS_CHANGES_PATH), Text(IDS_CHANGES_STATE)});
    m_table->setAccessibleName(Text(IDS_CHANGES_TITLE));

    m_undo = new QPushButton(Text(IDS_CHANGES_UNDO), this);
    m_undo->setObjectName(QStringLiteral("undo"));
    // Buttons in a dialog are auto-default, so Enter could press this one when it has the focus;
    // an undo should take a deliberate click.
    m_undo->setAutoDefault(false);
    auto* close = new QPushButton(Text(IDS_OK), this);
    close->setObjectName(QStringLiteral("close"));
    connect(m_undo, &QPushButton::clicked, this, &CChangesDlg::OnUndo);
    connect(close, &QPushButton::clicked, this, &QDialog::accept);
    connect(m_table, &QTableWidget::itemSelectionChanged, this, &CChangesDlg::UpdateButtons);

    auto* buttons = new QHBoxLayout;
    buttons->addWidget(m_undo);
    buttons->addStretch(1);
    buttons->addWidget(close);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_table, 1);
    layout->addLayout(buttons);
    resize(760, 360);
    // Comes last because it fills the table and sets the state of the Undo button, both made
    // above.
    Reload();
}

void CChangesDlg::Reload() {
    m_journalOldestFirst = m_journal.Read();
    // Journal entries 1, 2, 3 are listed as 3, 2, 1, so row 0 is the newest.
    m_listed.assign(m_journalOldestFirst.rbegin(), m_journalOldestFirst.rend());
    // Deletes the old cells but keeps the header captions, which clear() would remove too.
    m_table->clearContents();
    m_table->setRowCount(static_cast<int>(m_listed.size()));
    for (int row = 0; row < m_table->rowCount(); ++row) {
        const JOURNAL_ENTRY& entry = m_listed[static_cast<size_t>(row)];
        const QString name = QString::fromStdString(entry.name);
        const QString mac = QString::fromStdString(entry.mac);
        m_table->setItem(row, ColTime, Cell(TimeText(entry.at)));
        // A device named Hall shows as "Hall (its MAC)", one without a name as the MAC alone.
        m_table->setItem(row, ColDevice,
                         Cell(name.isEmpty() ? mac : name + QStringLiteral(" (") + mac + u')'));
        m_table->setItem(row, ColBefore, Cell(AddressText(entry.before)));
        m_table->setItem(row, ColAfter, Cell(AddressText(entry.after)));
        // Any path other than "multicast" is shown as the web path.
        m_table->setItem(row, ColPath,
                         Cell(Text(entry.path == "multicast" ? IDS_PATH_MULTICAST : IDS_PATH_WEB)));
        QTableWidgetItem* state = Cell(StateText(entry.state));
        if (!entry.undoes.empty()) {
            state->setToolTip(Text(IDS_REPORT_UNDOES).arg(QString::fromStdString(entry.undoes)));
        }
        m_table->setItem(row, ColState, state);
    }
    m_table->resizeColumnsToContents();
    // Called directly because refilling the table need not emit a selection change.
    UpdateButtons();
}

void CChangesDlg::UpdateButtons() {
    // A row can stay current after Ctrl+click has deselected it, so both conditions are needed.
    m_undo->setEnabled(m_table->currentRow() >= 0 && !m_table->selectedItems().isEmpty());
}

void CChangesDlg::OnUndo() {
    const int row = m_table->currentRow();
    // This method is public and may run with no current row, when currentRow() is -1.
    if (row < 0 || row >= static_cast<int>(m_listed.size())) {
        return;
    }
    // A copy, because the dialogs below run event loops in which a Reload would replace m_listed
    // and leave a reference dangling.
    const JOURNAL_ENTRY entry = m_listed[static_cast<size_t>(row)];
    const QString mac = QString::fromStdString(entry.mac);

    // What the change lacks first, then where the device stands, as `undo` checks them.
    UNDO_VALUES undo = UndoValues(entry.before, std::nullopt, std::nullopt);
    if (undo.needsIp) {
        ShowMessage(this, IDS_UNDO_NO_ADDRESS);
        return;
    }
    // The dereference of before.ip below relies on needsIp having been ruled out above.
    if (!undo.Complete()) {
        const QString ip = QString::fromStdString(*entry.before.ip);
        // The address's /24 and its .1, for the user to confirm or correct.
        Octets mask{255, 255, 255, 0};
        Octets gateway = undo.values.ip;
        // Only the last octet changes: an old address ending in 5.40 proposes a gateway ending in
        // 5.1.
        gateway[3] = 1;
        if (!m_confirmValues(*this, ip, mask, gateway)) {
            return;
        }
        // Computed again so that the mask and gateway the user confirmed, not the proposals, go
        // into the undo.
        undo = UndoValues(entry.before, mask, gateway);
    }
    std::u16string seenIp;
    // Without a finder the device counts as not listed. On success seenIp holds the address that
    // the last check compares.
    if (!m_finder || !m_finder(entry.mac, seenIp)) {
        ShowMessage(this, IDS_UNDO_NOT_LISTED, Text(IDS_UNDO_NOT_LISTED).arg(mac));
        return;
    }
    // The question is asked only when the check fails, so undoing the newest change raises none
    // here. It needs the oldest-first copy, not the displayed order.
    if (!IsNewestChange(m_journalOldestFirst, entry) &&
        !m_question(*this, IDS_UNDO_NOT_NEWEST, Text(IDS_UNDO_NOT_NEWEST).arg(mac))) {
        return;
    }
    // One arg() call fills in all three texts, so a "%1" inside one of them is not replaced in
    // turn.
    if (!ShowsChangedAddress(entry, seenIp) &&
        !m_question(
            *this, IDS_UNDO_ELSEWHERE,
            Text(IDS_UNDO_ELSEWHERE).arg(mac, QString::fromStdU16String(seenIp), AddressText(entry.after)))) {
        return;
    }
    if (m_runUndo) {
        m_runUndo(*this, entry, undo);
    }
    // Runs after the runner has returned, and also without one. Rows may shift, so the current row
    // can now stand for another change.
    Reload();
}

bool CChangesDlg::AskYesNo(QWidget& owner, StringId, const QString& text) {
    QMessageBox box(QMessageBox::Question, QStringLiteral("Tovanix"), text,
                    QMessageBox::Yes | QMessageBox::No, &owner);
    // The text can carry values from the journal; as plain text, markup in them is shown, not
    // rendered.
    box.setTextFormat(Qt::PlainText);
    // Enter means No, so going on past a warning takes a deliberate Yes.
    box.setDefaultButton(QMessageBox::No);
    return box.exec() == QMessageBox::Yes;
}

// Mask and gateway come in as proposals and are overwritten only on OK; after Cancel the caller's
// values are unchanged.
bool CChangesDlg::ConfirmValues(QWidget& owner, const QString& ip, Octets& mask, Octets& gateway) {
    QDialog dialog(&owner);
    // The caption is written for a button, where & marks the shortcut key; a window title would
    // show it.
    dialog.setWindowTitle(Text(IDS_CHANGES_UNDO).remove(u'&'));
    auto* text = new QLabel(Text(IDS_UNDO_VALUES).arg(ip), &dialog);
    text->setTextFormat(Qt::PlainText);
    text->setWordWrap(true);
    auto* maskEdit = new CIPAddressEdit(&dialog);
    maskEdit->setObjectName(QStringLiteral("undoMask"));
    maskEdit->SetAddress(mask);
    auto* gatewayEdit = new CIPAddressEdit(&dialog);
    gatewayEdit->setObjectName(QStringLiteral("undoGateway"));
    gatewayEdit->SetAddress(gateway);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, &dialog);
    buttons->button(QDialogButtonBox::Ok)->setText(Text(IDS_OK));
    buttons->button(QDialogButtonBox::Cancel)->setText(Text(IDS_CANCEL));
    QObject::connect(buttons, &QDialogButtonBox::accepted, &dialog, &QDialog::accept);
    QObject::connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
    auto* form = new QFormLayout;
    form->addRow(Text(IDS_SUBNET_MASK), maskEdit);
    form->addRow(Text(IDS_DEFAULT_GATEWAY), gatewayEdit);
    auto* layout = new QVBoxLayout(&dialog);
    layout->addWidget(text);
    layout->addLayout(form);
    layout->addWidget(buttons);
    if (dialog.exec() != QDialog::Accepted) {
        return false;
    }
    // Read before returning, since the dialog on the stack owns both edits and deletes them with
    // itself.
    mask = maskEdit->GetAddress();
    gateway = gatewayEdit->GetAddress();
    return true;
}
