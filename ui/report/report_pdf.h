// The site report as a PDF: the report's own HTML laid out by QTextDocument and painted page by
// page into Qt's PDF writer, so names stay text that a reader can select and search. No widgets:
// it runs on a worker thread while the window goes on.
#pragma once

#include <QString>
#include <atomic>
#include <functional>

struct PDF_JOB {
    QString html;  // the whole report page
    QString title; // the document's title in the PDF's information
    QString path;  // the file to write; replaced only when the whole PDF was written
};

// Called after each page: pages written so far, and how many there are.
using PdfProgress = std::function<void(int page, int pages)>;

// Writes the PDF on the calling thread (not the GUI thread's business: it may take seconds). A4, or
// Letter where the system's measures are American; the table headers repeat on every page. Returns
// false with the reason in `error` when the file could not be written or `stop` turned true; the
// target is then left as it was.
bool WriteReportPdf(const PDF_JOB& job, const PdfProgress& progress, const std::atomic<bool>& stop,
                    QString& error);
