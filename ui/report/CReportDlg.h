// File > Site report...: the handover report of the latest pass. The user gives the title and the
// day from which the changes count, looks at the preview, and saves the report as an HTML page or a
// PDF, as the save dialog's filter or the file's extension says. The PDF is laid out and written on
// a worker thread with its progress shown, so the window goes on meanwhile; closing the dialog
// stops it and leaves the target as it was.
#pragma once

#include "app/site_report.h"

#include <QDialog>
#include <atomic>
#include <cstdint>
#include <vector>

class QDateEdit;
class QLabel;
class QLineEdit;
class QProgressBar;
class QThread;
class QPushButton;
class QTextBrowser;
class QTimer;

// What the main window hands the dialog.
struct REPORT_SOURCE {
    std::vector<EXPORT_ROW> devices;      // the latest pass, as the list has it
    std::vector<REPORT_ADAPTER> adapters; // the adapters the search went through
};

class CReportDlg : public QDialog {
    Q_OBJECT
public:
    explicit CReportDlg(REPORT_SOURCE source, QWidget* parent = nullptr);
    ~CReportDlg() override;

    // The report as the fields give it now, made at this moment.
    SITE_REPORT Report() const;
    // Saves the report to `path`: a PDF when the name ends in .pdf, the HTML page otherwise. A PDF
    // is written on the worker and reports through saveFinished; HTML is written at once.
    void SaveTo(const QString& path);
    bool Saving() const { return m_worker && !m_finished; }
    // Closing, however it happens: a PDF being written is abandoned and its worker waited for.
    void done(int result) override;

signals:
    void saveFinished(bool saved);

private:
    void OnSave();
    void UpdatePreview();
    void Finish(bool saved, const QString& path, const QString& error);
    void StopWorker();

    REPORT_SOURCE m_source;
    // The journal's changes since the day chosen, read again only when the day changes.
    mutable std::vector<REPORT_CHANGE> m_changes;
    mutable int64_t m_changesReadFor = -1;
    QLineEdit* m_title = nullptr;
    QDateEdit* m_since = nullptr;
    QTextBrowser* m_preview = nullptr;
    QProgressBar* m_progress = nullptr;
    QLabel* m_status = nullptr;
    QPushButton* m_btnSave = nullptr;
    QPushButton* m_btnClose = nullptr;
    QTimer* m_previewTimer = nullptr;
    QThread* m_worker = nullptr; // a QThread: the document's layout uses timers
    std::atomic<bool> m_stop{false};
    bool m_finished = false;
};
