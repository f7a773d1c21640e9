// The Login dialog: the user name and password of the selected device, asked before the Setting
// dialog may open. OK tries the device's web login first. Wrong credentials keep the dialog open
// with message 140. When the web server does not settle it (no answer over HTTP, as from a device in
// another subnet), the credentials go into the device record, the multicast authentication command
// starts, and the dialog closes; the command's answer reaches the main window's OnAuthResult.
#pragma once

#include <QDialog>
#include <functional>
#include <string>

class CAppContext;
class CTovanixDlg;
class IAuth;
class QLabel;
class QLineEdit;
class QPushButton;

class CLoginDlg : public QDialog {
    Q_OBJECT
public:
    enum : int { IDC_PASSWORD = 1003, IDC_LABEL_USER = 1014, IDC_LABEL_PASSWORD = 1015, IDC_USER = 1016 };
    // Makes the authentication command of the multicast fallback; it must outlive the dialog.
    using CommandFactory = std::function<IAuth*()>;

    explicit CLoginDlg(QWidget* parent = nullptr);

    // Set by the main window before the dialog runs.
    void SetUrl(std::u16string url) { m_url = std::move(url); }
    void SetContext(CAppContext* context) { m_pContext = context; }
    void SetOwner(CTovanixDlg* owner) { m_pOwner = owner; }
    // Tests replace the real command (kept for the process) with one that sends nothing.
    void SetCommandFactory(CommandFactory factory) { m_makeCommand = std::move(factory); }

    // Captions in the current language, the classic layout, centred over the owner window. Runs
    // once, just before the dialog is first shown.
    void OnInitDialog();
    // OK, and Enter: the login described above.
    void OnOK();

    // What was typed when the dialog closed with OK.
    const std::u16string& User() const { return m_user; }
    const std::u16string& Password() const { return m_password; }

    QLabel* UserLabel() const { return m_lblUser; }
    QLabel* PasswordLabel() const { return m_lblPassword; }
    QLineEdit* UserEdit() const { return m_editUser; }
    QLineEdit* PasswordEdit() const { return m_editPassword; }
    QPushButton* OkButton() const { return m_btnOk; }
    QPushButton* CancelButton() const { return m_btnCancel; }

    void setVisible(bool visible) override;

private:
    CAppContext* m_pContext = nullptr;
    std::u16string m_url;
    QLabel* m_lblUser = nullptr;
    QLabel* m_lblPassword = nullptr;
    QLineEdit* m_editUser = nullptr;
    QLineEdit* m_editPassword = nullptr;
    QPushButton* m_btnOk = nullptr;
    QPushButton* m_btnCancel = nullptr;
    std::u16string m_user;
    std::u16string m_password;
    CTovanixDlg* m_pOwner = nullptr;
    IAuth* m_pAuth = nullptr; // made by the first multicast fallback of this dialog, never freed
    CommandFactory m_makeCommand;
    bool m_initialised = false;
};
