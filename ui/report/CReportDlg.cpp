/*
 * Builds the report dialog, keeps the preview in step with its fields, and writes the result as
 * HTML or PDF. Preview and save both go through Report(), which joins the stored pass to the
 * journal's changes since the chosen day; WriteReportHtml then makes the page. HTML is written
 * directly on the GUI thread. A PDF runs on m_worker, which reaches the widgets only through calls
 * queued to the dialog, so Finish runs on the GUI thread in both cases. The thread object outlives
 * its work until StopWorker joins and deletes it.
 */
#include "ui/report/CReportDlg.h"

#include "app/file_write.h"
#include "app/journal.h"
#include "app/report_html.h"
#include "app/string_ids.h"
#include "app/strings.h"
#include "ui/common/message_box.h"
#include "ui/report/report_of_pass.h"
#include "ui/report/report_pdf.h"

#include <QDateEdit>
#include <QDateTime>
#include <QFileDialog>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollBar>
#include <QTextBrowser>
#include <QThread>
#include <QTimer>
#include <QVBoxLayout>
#include <chrono>

namespace {

QString Text(uint16_t id) {
    return QString::fromStdU16String(UiString(id));
}

// Ignores case, so "Site.PDF" counts as a PDF both when OnSave completes a name and when SaveTo
// picks the format.
bool IsPdf(const QString& path) {
    return path.endsWith(QStringLiteral(".pdf"), Qt::CaseInsensitive);
}

int64_t NowMs() {
    return QDateTime::currentMSecsSinceEpoch();
}

} // namespace

CReportDlg::CReportDlg(REPORT_SOURCE source, QWidget* parent) : QDialog(parent), m_source(std::move(source)) {
    setWindowTitle(Text(IDS_REPORT_DEFAULT_TITLE));
    m_title = new QLineEdit(Text(IDS_REPORT_DEFAULT_TITLE), this);
    m_title->setObjectName(QStringLiteral("title"));
    m_since = new QDateEdit(QDate::currentDate(), this);
    m_since->setObjectName(QStringLiteral("since"));
    m_since->setCalendarPopup(true);
    m_preview = new QTextBrowser(this);
    m_preview->setObjectName(QStringLiteral("preview"));
    m_preview->setOpenLinks(false); // a device's link opens nothing from inside the preview
    m_progress = new QProgressBar(this);
    m_progress->setObjectName(QStringLiteral("progress"));
    m_progress->hide();
    m_status = new QLabel(this);
    m_status->setObjectName(QStringLiteral("status"));
    m_btnSave = new QPushButton(Text(IDS_REPORT_SAVE), this);
    m_btnSave->setObjectName(QStringLiteral("save"));
    m_btnSave->setDefault(true);
    m_btnClose = new QPushButton(Text(IDS_BATCH_CLOSE), this);
    m_btnClose->setObjectName(QStringLiteral("close"));

    auto* form = new QFormLayout;
    form->addRow(Text(IDS_REPORT_TITLE_LABEL), m_title);
    form->addRow(Text(IDS_REPORT_SINCE_LABEL), m_since);
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(m_status, 1);
    buttons->addWidget(m_progress, 1);
    buttons->addWidget(m_btnSave);
    buttons->addWidget(m_btnClose);
    auto* outer = new QVBoxLayout(this);
    outer->addLayout(form);
    outer->addWidget(m_preview, 1);
    outer->addLayout(buttons);
    resize(760, 620);

    // The preview follows the fields once typing pauses: a large report takes a moment to lay out.
    m_previewTimer = new QTimer(this);
    // Starting a running timer begins its interval anew, so a burst of keystrokes gives one
    // rebuild, 400 ms after the last of them.
    m_previewTimer->setSingleShot(true);
    m_previewTimer->setInterval(400);
    connect(m_previewTimer, &QTimer::timeout, this, &CReportDlg::UpdatePreview);
    connect(m_title, &QLineEdit::textChanged, m_previewTimer, qOverload<>(&QTimer::start));
    connect(m_since, &QDateEdit::dateChanged, m_previewTimer, qOverload<>(&QTimer::start));
    connect(m_btnSave, &QPushButton::clicked, this, &CReportDlg::OnSave);
    connect(m_btnClose, &QPushButton::clicked, this, &QDialog::reject);
    // The first preview does not wait for the timer. It comes last because Report() reads the
    // title and date widgets.
    UpdatePreview();
}

CReportDlg::~CReportDlg() {
    // The worker's code uses this dialog and m_stop, so it must have ended before the members are
    // destroyed.
    StopWorker();
}

SITE_REPORT CReportDlg::Report() const {
    SITE_REPORT report = ReportOfPass(m_source.devices, m_source.adapters);
    report.title = m_title->text().toStdString();
    report.madeMs = NowMs();
    // Local midnight at the start of the chosen day.
    report.changesSinceMs = QDateTime(m_since->date(), QTime(0, 0)).toMSecsSinceEpoch();
    // m_changesReadFor starts at -1, which is no day's midnight, so the first call reads the
    // journal. Later calls for the same day, such as those after each title edit, reuse m_changes.
    if (m_changesReadFor != report.changesSinceMs) {
        const std::chrono::system_clock::time_point since{std::chrono::milliseconds(report.changesSinceMs)};
        m_changes = ReportChanges(UserJournal().Read(since));
        m_changesReadFor = report.changesSinceMs;
    }
    AddChanges(report, m_changes, nullptr);
    return report;
}

void CReportDlg::UpdatePreview() {
    // setHtml replaces the document and returns to the top, so the position is kept across it. If
    // the new page is shorter, the scroll bar limits the value to its own range.
    const int scrolled = m_preview->verticalScrollBar() ? m_preview->verticalScrollBar()->value() : 0;
    m_preview->setHtml(QString::fromStdString(WriteReportHtml(Report())));
    m_preview->verticalScrollBar()->setValue(scrolled);
}

void CReportDlg::OnSave() {
    const QString html = Text(IDS_HTML_FILES), pdf = Text(IDS_PDF_FILES);
    // Goes in as the filter selected at first and comes back as the one the user left selected.
    QString chosen = pdf;
    QString path = QFileDialog::getSaveFileName(this, QString(), QStringLiteral("site-report.pdf"),
                                                pdf + QStringLiteral(";;") + html, &chosen);
    if (path.isEmpty()) {
        return;
    }
    // Only .html and .pdf count as extensions here: "site.v2" becomes "site.v2.pdf" under the PDF
    // filter, and "site.htm" becomes "site.htm.html" under the HTML one.
    if (!path.endsWith(QStringLiteral(".html"), Qt::CaseInsensitive) && !IsPdf(path)) {
        path += chosen == html ? QStringLiteral(".html") : QStringLiteral(".pdf");
    }
    SaveTo(path);
}

void CReportDlg::SaveTo(const QString& path) {
    if (Saving()) {
        return;
    }
    // The thread of an earlier PDF save is still held after its Finish; it is released here before
    // m_worker is assigned again.
    StopWorker();
    // Report and page are made on the GUI thread, since they read widgets. The worker gets
    // finished strings and sees no later edits.
    const SITE_REPORT report = Report();
    const std::string page = WriteReportHtml(report);
    if (!IsPdf(path)) {
        std::string error;
        const bool saved = WriteFileWhole(path.toStdString(), page, error);
        Finish(saved, path, QString::fromStdString(error));
        return;
    }
    m_btnSave->setEnabled(false);
    m_status->clear();
    m_progress->setRange(0, 0); // laying out: no page count yet
    m_progress->show();
    // StopWorker may have left this true, and a worker started with it so would give up right
    // after the layout.
    m_stop = false;
    m_finished = false;
    PDF_JOB job{QString::fromStdString(page), QString::fromStdString(report.title), path};
    const QString pageText = Text(IDS_REPORT_PDF_PROGRESS);
    m_worker = QThread::create([this, job = std::move(job), pageText] {
        QString error;
        // Called on the worker thread after each page; it only posts the numbers, and the bar is
        // changed on the dialog's thread.
        const auto progress = [this, pageText](int at, int pages) {
            QMetaObject::invokeMethod(
                this,
                [this, pageText, at, pages] {
                    m_progress->setRange(0, pages);
                    m_progress->setValue(at);
                    m_progress->setFormat(pageText.arg(at).arg(pages));
                },
                Qt::QueuedConnection);
        };
        const bool saved = WriteReportPdf(job, progress, m_stop, error);
        // Posted after the last progress call to the same receiver, so Finish runs after the bar's
        // final update.
        QMetaObject::invokeMethod(
            this, [this, saved, path = job.path, error] { Finish(saved, path, error); },
            Qt::QueuedConnection);
    });
    m_worker->start();
}

// The common end of both formats. Setting m_finished makes Saving() false although the finished
// thread object may still be held.
void CReportDlg::Finish(bool saved, const QString& path, const QString& error) {
    m_finished = true;
    m_progress->hide();
    m_btnSave->setEnabled(true);
    if (saved) {
        m_status->setText(Text(IDS_EXPORT_DONE).arg(m_source.devices.size()).arg(path));
    } else {
        m_status->setText(Text(IDS_EXPORT_FAILED).arg(path));
        // When the dialog is closed during a write, the queued Finish can arrive after it is
        // hidden; the failure then goes to the label without a message box.
        if (isVisible()) {
            ShowMessage(this, IDS_EXPORT_FAILED,
                        Text(IDS_EXPORT_FAILED).arg(path + QStringLiteral(": ") + error));
        }
    }
    emit saveFinished(saved);
}

// Does nothing without a worker, so repeated calls are harmless. The wait lasts until
// WriteReportPdf next looks at the flag: after the layout, or before the next page. The worker
// posts its calls without waiting for them, so blocking the GUI thread here cannot deadlock.
void CReportDlg::StopWorker() {
    if (m_worker) {
        m_stop = true;
        m_worker->wait();
        delete m_worker;
        m_worker = nullptr;
    }
}

// Accept, reject and the close box all end up here, so the worker is joined before the dialog
// hides.
void CReportDlg::done(int result) {
    StopWorker();
    QDialog::done(result);
}
