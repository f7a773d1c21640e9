// View > Changes...: the change journal, newest first (time, device, settings before and after, the
// path the change took, its state), and Undo for the selected change. Undo checks what the CLI's
// `undo` checks: a change that recorded no old address cannot be undone; one that recorded only the
// address (a multicast move) gets a mask and gateway proposed for the user to confirm (the
// address's /24 and its .1); a change that is not the device's newest, or a device that no longer
// shows what the change gave it, is warned of and the user may go on. The undo itself (login, path
// choice, apply) is the main window's, through the runner; its own journal entry is listed after.
#pragma once

#include "app/journal.h"
#include "app/string_ids.h"
#include "app/undo.h"

#include <QDialog>
#include <QString>
#include <functional>
#include <string>
#include <vector>

class QPushButton;
class QTableWidget;

class CChangesDlg : public QDialog {
    Q_OBJECT
public:
    enum Column : int { ColTime, ColDevice, ColBefore, ColAfter, ColPath, ColState, kColumnCount };

    // The address the device with this MAC shows in the list now; false when it is not listed.
    using DeviceFinder = std::function<bool(const std::string& mac, std::u16string& ip)>;
    // Gives the device of the change the settings in `undo`; returns once it is done or refused.
    using UndoRunner =
        std::function<void(QWidget& owner, const JOURNAL_ENTRY& entry, const UNDO_VALUES& undo)>;
    // A question with Yes and No; true for Yes.
    using Question = std::function<bool(QWidget& owner, StringId id, const QString& text)>;
    // The mask and gateway for a change that recorded only `ip`, proposed in `mask` and `gateway`;
    // false when the user cancels.
    using ValuesConfirm =
        std::function<bool(QWidget& owner, const QString& ip, Octets& mask, Octets& gateway)>;

    CChangesDlg(CJournal& journal, DeviceFinder finder, UndoRunner undo, QWidget* parent = nullptr);

    void SetQuestion(Question question) { m_question = std::move(question); }
    void SetValuesConfirm(ValuesConfirm confirm) { m_confirmValues = std::move(confirm); }

    QTableWidget* Table() const { return m_table; }
    QPushButton* UndoButton() const { return m_undo; }
    // The changes as listed, newest first.
    const std::vector<JOURNAL_ENTRY>& Listed() const { return m_listed; }

    // Reads the journal again.
    void Reload();
    // Undo for the selected row.
    void OnUndo();

    // The default question and mask-and-gateway dialog.
    static bool AskYesNo(QWidget& owner, StringId id, const QString& text);
    static bool ConfirmValues(QWidget& owner, const QString& ip, Octets& mask, Octets& gateway);

private:
    void UpdateButtons();

    CJournal& m_journal;
    DeviceFinder m_finder;
    UndoRunner m_runUndo;
    Question m_question = &CChangesDlg::AskYesNo;
    ValuesConfirm m_confirmValues = &CChangesDlg::ConfirmValues;
    QTableWidget* m_table = nullptr;
    QPushButton* m_undo = nullptr;
    std::vector<JOURNAL_ENTRY> m_journalOldestFirst;
    std::vector<JOURNAL_ENTRY> m_listed;
};
