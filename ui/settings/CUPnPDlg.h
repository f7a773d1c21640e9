// The UPnP page of the Setting dialog: the device's UPnP name in one labelled, horizontally
// scrolling edit box. The Setting dialog gives the page the name before it initialises it. Neither
// apply path sends the name: the web write sends the host name the device reported, and the
// multicast command carries no name.
#pragma once

#include <QWidget>
#include <string>

class QLabel;
class QLineEdit;

class CUPnPDlg : public QWidget {
    Q_OBJECT
public:
    enum : int { IDC_NAME = 1002, IDC_LABEL = 1022 };
    // The longest name the Setting dialog passes.
    enum : int { kMaxNameLength = 128 };

    explicit CUPnPDlg(QWidget* parent = nullptr);

    // Read only by OnInitDialog.
    void SetName(std::u16string name) { m_name = std::move(name); }
    // The label's caption in the current language and the name in the box.
    void OnInitDialog();

    QLabel* Label() const { return m_label; }
    QLineEdit* NameBox() const { return m_editName; }

protected:
    // Enter and Escape end nothing here: the Setting dialog's own buttons act for the whole dialog.
    void keyPressEvent(QKeyEvent* event) override;

private:
    QLabel* m_label = nullptr;
    QLineEdit* m_editName = nullptr;
    std::u16string m_name;
};
