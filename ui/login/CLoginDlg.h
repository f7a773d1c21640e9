// The Login dialog: the user name and password of the selected device, asked before the Setting
// dialog may open. A view over the Setting flow: OK hands the typed texts to the flow's login, which
// runs on the flow's worker while the dialog shows that it is busy (wait cursor, fields and OK
// disabled) and keeps Cancel. Wrong credentials keep the dialog open with IDS_INVALID_LOGIN. When the web
// server does not settle it (no answer over HTTP, as from a device in another subnet), the flow
// starts its multicast login and the dialog stays busy until the device answers or the login's
// listening period ends: an acceptance closes it with OK (the flow holds the answer), a refusal
// shows IDS_INVALID_LOGIN and silence IDS_NO_ANSWER, and the dialog is ready for another try.
// Cancel, Escape or the close box end the request or the wait at once and close the dialog.
#pragma once

#include "ui/common/CWaitCursor.h"

#include <QDialog>
#include <memory>
#include <string>

class CSettingFlow;
class QLabel;
class QLineEdit;
class QPushButton;

class CLoginDlg : public QDialog {
    Q_OBJECT
public:
    enum : int { IDC_PASSWORD = 1003, IDC_LABEL_USER = 1014, IDC_LABEL_PASSWORD = 1015, IDC_USER = 1016 };
    explicit CLoginDlg(QWidget* parent = nullptr);
    ~CLoginDlg() override;

    // Set by the owner before the dialog runs; the flow outlives the dialog.
    void SetFlow(CSettingFlow* flow) { m_pFlow = flow; }

    // Captions in the current language, the classic layout, centred over the owner window. Runs
    // once, just before the dialog is first shown.
    void OnInitDialog();
    // OK, and Enter: the login described above.
    void OnOK();
    // A login is under way.
    bool IsBusy() const { return m_pWait != nullptr; }

    QLabel* UserLabel() const { return m_lblUser; }
    QLabel* PasswordLabel() const { return m_lblPassword; }
    QLineEdit* UserEdit() const { return m_editUser; }
    QLineEdit* PasswordEdit() const { return m_editPassword; }
    QPushButton* OkButton() const { return m_btnOk; }
    QPushButton* CancelButton() const { return m_btnCancel; }

    void setVisible(bool visible) override;
    // However the dialog ends, a login under way is cancelled first.
    void done(int result) override;

signals:
    // The login under way has ended (whatever its outcome): tests and tools wait for it.
    void idle();

private:
    void SetBusy(bool busy);
    void OnLoginDone(int result);
    void OnMulticastAnswer(int answer);
    void CancelRequest();

    CSettingFlow* m_pFlow = nullptr;
    QLabel* m_lblUser = nullptr;
    QLabel* m_lblPassword = nullptr;
    QLineEdit* m_editUser = nullptr;
    QLineEdit* m_editPassword = nullptr;
    QPushButton* m_btnOk = nullptr;
    QPushButton* m_btnCancel = nullptr;
    std::unique_ptr<CWaitCursor> m_pWait; // while a login runs
    bool m_initialised = false;
};
