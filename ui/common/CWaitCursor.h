// The wait cursor over the whole program while a dialog blocks its thread on a device (the web
// login and the CGI requests take up to their time-outs). The normal cursor comes back when the
// object goes, or earlier with Restore, before a message box is shown.
#pragma once

#include <QApplication>
#include <QCursor>

class CWaitCursor {
public:
    CWaitCursor() { QApplication::setOverrideCursor(QCursor(Qt::WaitCursor)); }
    ~CWaitCursor() { Restore(); }
    CWaitCursor(const CWaitCursor&) = delete;
    CWaitCursor& operator=(const CWaitCursor&) = delete;

    void Restore() {
        if (m_active) {
            m_active = false;
            QApplication::restoreOverrideCursor();
        }
    }

private:
    bool m_active = true;
};
