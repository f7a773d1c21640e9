// The Site report dialog on the offscreen platform: the PDF it saves holds every device as text
// that a reader can search (CJK and Thai names included), repeats the device table's header on
// every page, and a dialog closed mid-write leaves no file behind; the HTML is the report's page.
#include "app/journal.h"
#include "app/site_report.h"
#include "ui/report/CReportDlg.h"

#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QProcess>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

namespace {

EXPORT_ROW Device(int no, const std::string& name) {
    EXPORT_ROW row;
    row.no = no;
    row.name = name;
    row.ip = "10.20." + std::to_string(no / 200) + "." + std::to_string(no % 200 + 1);
    // Six pairs of digits and five colons make 17 characters, plus the terminating zero.
    char mac[18];
    std::snprintf(mac, sizeof mac, "00:1a:2b:3c:%02x:%02x", (no >> 8) & 0xff, no & 0xff);
    row.mac = mac;
    row.model = "NVR-" + std::to_string(no);
    row.brand = "Acme";
    row.port = 80;
    row.adapter = "eth0";
    row.firstSeenMs = row.lastSeenMs = 1'800'000'000'000;
    return row;
}

// Numbers the devices from 1 to count. The given names go to the first devices in order, and the
// rest are called "Recorder" plus their number: with 12 devices and three names, the fourth is
// "Recorder 4".
REPORT_SOURCE Source(int count, std::vector<std::string> names = {}) {
    REPORT_SOURCE source;
    for (int no = 1; no <= count; ++no) {
        const size_t at = static_cast<size_t>(no - 1);
        source.devices.push_back(
            Device(no, at < names.size() ? names[at] : "Recorder " + std::to_string(no)));
    }
    source.adapters.push_back({"eth0", "10.20.0.250", "255.255.0.0"});
    return source;
}

// The text of the PDF's pages `first` to `last` (all pages for 0), as pdftotext reads it.
QString PdfText(const QString& path, int first = 0, int last = 0) {
    QStringList arguments{QStringLiteral("-enc"), QStringLiteral("UTF-8")};
    if (first > 0) {
        arguments << QStringLiteral("-f") << QString::number(first) << QStringLiteral("-l")
                  << QString::number(last);
    }
    // The final "-" makes pdftotext write to standard output instead of to a file beside the PDF.
    arguments << path << QStringLiteral("-");
    QProcess process;
    process.start(QStringLiteral("pdftotext"), arguments);
    // A program that does not start, times out or reports an error gives an empty text, which then
    // fails the caller's checks for expected content.
    if (!process.waitForFinished(60000) || process.exitCode() != 0) {
        return QString();
    }
    return QString::fromUtf8(process.readAllStandardOutput());
}

// Compatibility-normalised and without blanks: a PDF reader may compose, decompose or break a
// name differently from how it was given.
QString Comparable(const QString& text) {
    QString out = text.normalized(QString::NormalizationForm_KC);
    // Removes line breaks as well as blanks, so a name wrapped inside a table cell still matches.
    // Text searched for in the result must itself be free of blanks or pass through here too.
    out.remove(QRegularExpression(QStringLiteral("\\s")));
    return out;
}

// Saves and returns the success flag of saveFinished; a timeout after two minutes also counts as
// failure.
bool SaveAndWait(CReportDlg& dialog, const QString& path) {
    QSignalSpy finished(&dialog, &CReportDlg::saveFinished);
    dialog.SaveTo(path);
    // The signal may already have come during SaveTo. Waiting then would be for a second signal
    // and run into the timeout, so the spy is created before the call and looked at first.
    if (finished.isEmpty() && !finished.wait(120000)) {
        return false;
    }
    return finished.first().first().toBool();
}

} // namespace

// Saves reports from made-up devices to a temporary folder and examines the files from outside:
// PDFs through the pdftotext program, HTML as raw bytes. Source builds the input, SaveAndWait runs
// the dialog's asynchronous save to its end, and PdfText with Comparable makes the extracted text
// fit for searching. Closing during a write calls SaveTo directly, because it must act before the
// save has finished.
class TestReportDialog : public QObject {
    Q_OBJECT
private slots:
    // Runs once before the tests; a skip here skips all tests of the class, the HTML ones
    // included.
    void initTestCase() {
        if (QStandardPaths::findExecutable(QStringLiteral("pdftotext")).isEmpty()) {
            QSKIP("pdftotext (poppler-utils) is not installed");
        }
    }

    void pdfHoldsEveryDeviceAsText() {
        const std::string chinese =
            "\xE5\x8C\x97\xE9\x97\xA8\xE5\xBD\x95\xE5\x83\x8F\xE6\x9C\xBA"; // 北门录像机
        const std::string thai = "\xE0\xB8\x81\xE0\xB8\xA5\xE0\xB9\x89\xE0\xB8\xAD\xE0\xB8\x87\xE0\xB8\xAB"
                                 "\xE0\xB8\x99\xE0\xB9\x89\xE0\xB8\xB2\xE0\xB8\x9A\xE0\xB9\x89\xE0\xB8\xB2"
                                 "\xE0\xB8\x99"; // กล้องหน้าบ้าน
        CReportDlg dialog(Source(12, {"Gate", chinese, thai}));
        // The field is found by its object name, so renaming it in the dialog breaks this lookup.
        dialog.findChild<QLineEdit*>(QStringLiteral("title"))
            ->setText(QStringLiteral("Harbour Street handover"));
        QTemporaryDir folder;
        const QString path = folder.filePath(QStringLiteral("report.pdf"));
        QVERIFY(SaveAndWait(dialog, path));

        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadOnly));
        QVERIFY(file.read(5) == "%PDF-");
        const QString text = PdfText(path);
        const QString flat = Comparable(text);
        // Searched in the unflattened text, because the title contains blanks that Comparable
        // would have removed.
        QVERIFY(text.contains(QStringLiteral("Harbour Street handover")));
        // The names are left out here: addresses and MACs depend only on the number, so this list
        // matches the one in the dialog.
        for (const EXPORT_ROW& device : Source(12).devices) {
            QVERIFY2(flat.contains(QString::fromStdString(device.mac)), device.mac.c_str());
            QVERIFY2(flat.contains(QString::fromStdString(device.ip)), device.ip.c_str());
        }
        QVERIFY2(flat.contains(Comparable(QString::fromStdString(chinese))), qPrintable(text));
        QVERIFY2(flat.contains(Comparable(QString::fromStdString(thai))), qPrintable(text));
        // The report must be the only file in the folder, so nothing temporary from the write may
        // remain.
        QCOMPARE(QDir(folder.path()).entryList(QDir::Files), QStringList{QStringLiteral("report.pdf")});
    }

    void deviceTableHeaderOnEveryPage() {
        CReportDlg dialog(Source(400));
        QTemporaryDir folder;
        const QString path = folder.filePath(QStringLiteral("long.pdf"));
        QVERIFY(SaveAndWait(dialog, path));
        const QString all = PdfText(path);
        // pdftotext ends each page with a form feed, so their number is the number of pages.
        const int pages = static_cast<int>(all.count(QChar(u'\f')));
        // With fewer than three pages the loop below would have no page to check and the test
        // would pass without testing anything.
        QVERIFY2(pages >= 3, qPrintable(QString::number(pages)));
        // The device table starts on the first page; every later page it spans opens with its header.
        for (int page = 2; page < pages; ++page) {
            const QString text = PdfText(path, page, page);
            // The generated devices share this MAC prefix, so a page without it holds no device
            // rows and needs no table header.
            if (!text.contains(QStringLiteral("00:1a:2b:3c:"))) {
                continue; // past the device table
            }
            QVERIFY2(text.contains(QStringLiteral("Mac Address")) &&
                         text.contains(QStringLiteral("IP Address")),
                     qPrintable(QStringLiteral("page %1").arg(page)));
        }
    }

    void htmlIsTheReportPage() {
        // Today's changes in this test's journal: one of a listed device, one of a device elsewhere.
        CJournal journal(JournalFolder());
        std::string listedId, elsewhereId, error;
        // This MAC is the one Device gives number 2, so the change belongs to a recorder in the
        // report below. The second change has a MAC that no listed device has.
        JOURNAL_CHANGE listed{"00:1a:2b:3c:00:02", "Recorder 2", "NVR-2", JournalPath::Web, {}, {}, {}};
        listed.after.mode = "dhcp";
        QVERIFY2(journal.RecordWrite(listed, listedId, error), error.c_str());
        JOURNAL_CHANGE elsewhere{"02:00:5e:77:00:01", "Elsewhere", "", JournalPath::Web, {}, {}, {}};
        QVERIFY2(journal.RecordWrite(elsewhere, elsewhereId, error), error.c_str());

        CReportDlg dialog(Source(3, {"<script>alert(1)</script>"}));
        QTemporaryDir folder;
        const QString path = folder.filePath(QStringLiteral("report.html"));
        QVERIFY(SaveAndWait(dialog, path));
        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QByteArray page = file.readAll();
        QVERIFY(page.contains("Site report"));
        QVERIFY(page.contains("00:1a:2b:3c:00:03"));
        // The device name must reach the page escaped: its text may appear, but not as a tag.
        QVERIFY(!page.contains("<script"));
        // The journal is filtered by the report's devices: the listed change appears with its ID,
        // while the other device's MAC is absent.
        QVERIFY(page.contains(listedId.c_str()));
        QVERIFY(!page.contains("02:00:5e:77:00:01"));
    }

    void closingMidWriteLeavesNothing() {
        QTemporaryDir folder;
        const QString path = folder.filePath(QStringLiteral("big.pdf"));
        // 3000 devices keep the write busy long enough for the dialog to be closed in the middle
        // of it. The dialog is on the heap so that it can be destroyed before the folder is
        // examined.
        auto* dialog = new CReportDlg(Source(3000));
        dialog->show();
        dialog->SaveTo(path);
        QVERIFY(dialog->Saving());
        dialog->reject();
        // Checked straight after reject(), with no event loop in between: closing must have ended
        // the save by the time it returns.
        QVERIFY(!dialog->Saving());
        delete dialog;
        // Delivers what is still queued, so that a late step of the abandoned write would show up
        // in the folder check.
        QCoreApplication::processEvents();
        QVERIFY(QDir(folder.path()).entryList(QDir::Files).isEmpty());
    }

    void unwritableTargetFails() {
        CReportDlg dialog(Source(2));
        // The folder does not exist, so neither format can create its file, and the save must not
        // report success.
        QVERIFY(!SaveAndWait(dialog, QStringLiteral("/nonexistent-folder/report.pdf")));
        QVERIFY(!SaveAndWait(dialog, QStringLiteral("/nonexistent-folder/report.html")));
    }
};

QTEST_MAIN(TestReportDialog)
#include "test_report_dialog.moc"
