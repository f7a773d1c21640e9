/*
 * Renders an HTML page into a PDF on the calling thread. The text is laid out once, as a tall
 * strip cut into page heights, and each PDF page paints its own slice of that strip. Output goes
 * from the painter through the PDF writer into a QSaveFile, which replaces the target only at
 * commit, so every earlier return leaves the target untouched.
 */
#include "ui/report/report_pdf.h"

#include <QAbstractTextDocumentLayout>
#include <QLocale>
#include <QPageLayout>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>
#include <QSaveFile>
#include <QTextDocument>

namespace {

// Only the US system selects Letter; the UK imperial one gets A4.
QPageSize PaperOfThisSystem() {
    return QPageSize(QLocale::system().measurementSystem() == QLocale::ImperialUSSystem ? QPageSize::Letter
                                                                                        : QPageSize::A4);
}

// QTextDocument reads no @media rules: the page's print sizes, restated after its own style so
// that they win. Twelve columns fit a portrait page only at this size.
QString WithPrintSizes(QString html) {
    static const QString sizes =
        QStringLiteral("body,th,td{font-size:7pt}body{margin:0;font-family:\"Noto Sans\",\"Noto Sans "
                       "Thai\"}th,td{padding:1px 3px}h1{font-size:13pt}h2{font-size:10pt}"
                       "a{color:#111;text-decoration:none}"
                       "</style>");
    // The sizes go in at the first closing tag, whose 8 characters are replaced; the inserted text
    // ends with its own closing tag. A page without a style block is returned unchanged.
    const qsizetype end = html.indexOf(QStringLiteral("</style>"));
    if (end >= 0) {
        html.replace(end, 8, sizes);
    }
    return html;
}

} // namespace

bool WriteReportPdf(const PDF_JOB& job, const PdfProgress& progress, const std::atomic<bool>& stop,
                    QString& error) {
    QSaveFile file(job.path);
    if (!file.open(QIODevice::WriteOnly)) {
        error = file.errorString();
        return false;
    }
    QPdfWriter writer(&file);
    writer.setTitle(job.title);
    writer.setCreator(QStringLiteral("Tovanix"));
    writer.setResolution(300);
    writer.setPageLayout(QPageLayout(PaperOfThisSystem(), QPageLayout::Portrait, QMarginsF(15, 15, 15, 15),
                                     QPageLayout::Millimeter));

    QTextDocument document;
    // Makes the layout measure at the writer's 300 dpi, where 7pt is about 29 pixels, instead of
    // at screen resolution.
    document.documentLayout()->setPaintDevice(&writer);
    document.setHtml(WithPrintSizes(job.html));
    const QRectF page = writer.pageLayout().paintRectPixels(writer.resolution());
    document.setPageSize(page.size());
    // The paper's 15 mm margins are already outside the page size; the document's default margin
    // would add to them.
    document.setDocumentMargin(0);
    const int pages = document.pageCount(); // lays the whole document out
    // The layout itself cannot be interrupted, so this is the first chance to stop.
    if (stop) {
        error = QStringLiteral("cancelled");
        return false;
    }

    QPainter painter;
    if (!painter.begin(&writer)) {
        error = QStringLiteral("cannot paint on the PDF writer");
        return false;
    }
    for (int at = 0; at < pages; ++at) {
        if (stop) {
            painter.end();
            error = QStringLiteral("cancelled");
            return false;
        }
        // begin() has already opened the first page, so three pages need two calls.
        if (at > 0) {
            writer.newPage();
        }
        const QRectF shown(0, at * page.height(), page.width(), page.height());
        painter.save();
        // Moves the slice to the top of the paper: with a page height of 3000, the third page
        // shows 6000 to 9000, shifted up by 6000.
        painter.translate(0, -shown.top());
        painter.setClipRect(shown); // what lies on the next page stays off this one
        QAbstractTextDocumentLayout::PaintContext context;
        context.clip = shown;
        document.documentLayout()->draw(&painter, context);
        painter.restore();
        if (progress) {
            progress(at + 1, pages);
        }
    }
    // Ending the painter completes the PDF, so it must come before the commit.
    painter.end();
    if (!file.commit()) {
        error = file.errorString();
        return false;
    }
    return true;
}
