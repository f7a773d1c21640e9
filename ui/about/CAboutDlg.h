// The About box: the program's name with the version and special-build text of the executable's
// embedded version block, the copyright line, and the path of the file the version was read from
// (so an installer sees which copy of the program runs).
#pragma once

#include <QDialog>

class QLabel;
class QPushButton;

class CAboutDlg : public QDialog {
    Q_OBJECT
public:
    enum : int { IDC_VERSION = 1025, IDC_COPYRIGHT = 1026 };

    explicit CAboutDlg(QWidget* parent = nullptr);

    QLabel* VersionLabel() const { return m_version; }
    QLabel* CopyrightLabel() const { return m_copyright; }
    QLabel* PathLabel() const { return m_path; }
    QPushButton* OkButton() const { return m_btnOk; }

private:
    QLabel* m_version = nullptr;
    QLabel* m_copyright = nullptr;
    QLabel* m_path = nullptr;
    QPushButton* m_btnOk = nullptr;
};
