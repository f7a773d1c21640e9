// No caption of the Login dialog or of the Setting dialog's pages is cut, in any of the twelve
// menu languages, with the default font and with a font twice as large (as at 200 % text scaling):
// every label and button gets at least the room its text asks for, inside its dialog.
#include "app/strings.h"
#include "support/dialog_fixture.h"
#include "ui/login/CLoginDlg.h"
#include "ui/main/language_menu.h"
#include "ui/settings/CSettingDlg.h"

#include <QAbstractButton>
#include <QApplication>
#include <QLabel>
#include <QTabBar>
#include <QTabWidget>
#include <QTest>

using namespace dialog_test;

namespace {

// Every label and button of the dialog that is shown has its size hint and lies inside the dialog.
QStringList CutCaptions(QWidget& dialog) {
    // One entry for each caption that fails, with its actual and wanted size for the failure
    // message. Empty means that nothing is cut.
    QStringList cut;
    const QRect inside = dialog.rect();
    const auto check = [&](QWidget* widget, const QString& text) {
        // Widgets on a tab page that is not current are not visible and are skipped, so the caller
        // has to bring up each page and check again.
        if (!widget->isVisible() || text.isEmpty()) {
            return;
        }
        // Takes the larger width and the larger height of the two hints: 40x20 and 60x15 ask for
        // 60x20.
        const QSize wanted = widget->minimumSizeHint().expandedTo(widget->sizeHint());
        // Widgets may sit deep inside pages and groups, so their position is mapped to the dialog
        // before it is compared with the dialog's rectangle.
        const QRect where(widget->mapTo(&dialog, QPoint(0, 0)), widget->size());
        if (widget->width() < wanted.width() || widget->height() < wanted.height() ||
            !inside.contains(where)) {
            cut << QStringLiteral("%1 (%2x%3, wants %4x%5)")
                       .arg(text)
                       .arg(widget->width())
                       .arg(widget->height())
                       .arg(wanted.width())
                       .arg(wanted.height());
        }
    };
    for (QLabel* label : dialog.findChildren<QLabel*>()) {
        check(label, label->text());
    }
    for (QAbstractButton* button : dialog.findChildren<QAbstractButton*>()) {
        check(button, button->text());
    }
    // A tab's text belongs to the bar and not to a label or button of its own, so the loops above
    // miss it. Only its width is checked.
    for (QTabBar* bar : dialog.findChildren<QTabBar*>()) {
        for (int i = 0; i < bar->count(); ++i) {
            if (bar->tabRect(i).width() < bar->fontMetrics().horizontalAdvance(bar->tabText(i))) {
                cut << bar->tabText(i);
            }
        }
    }
    return cut;
}

} // namespace

class TestDialogCaptions : public QObject {
    Q_OBJECT
private slots:
    // Kept before any row changes the font, as the base for scaling and for the reset in cleanup.
    void initTestCase() { m_font = QApplication::font(); }
    void noCaptionIsCut_data();
    void noCaptionIsCut();
    void cleanup();

private:
    QFont m_font;
};

void TestDialogCaptions::noCaptionIsCut_data() {
    QTest::addColumn<int>("language");
    QTest::addColumn<int>("fontScale");
    for (const int scale : {1, 2}) {
        for (const LANGUAGE_ITEM& item : kLanguageItems) {
            const QByteArray name =
                QString::fromUtf16(item.caption).toUtf8() + " x" + QByteArray::number(scale);
            QTest::newRow(name.constData()) << int(item.code) << scale;
        }
    }
}

void TestDialogCaptions::noCaptionIsCut() {
    QFETCH(int, language);
    QFETCH(int, fontScale);
    QFont font = m_font;
    // Scales from the saved font, so 9 pt becomes 18 pt however many rows ran before.
    font.setPointSizeF(m_font.pointSizeF() * fontScale);
    // Font and language are set before any window is built, so that the dialogs are laid out with
    // both.
    QApplication::setFont(font);
    SelectLanguage(language);

    MAIN_WINDOW main({192, 0, 2, 1});
    // The selection provides the m_pCurrentDevice that is dereferenced for the flow below.
    main.ListAndSelect(ReplyRecord("Far", "198.51.100.20", "02:00:5e:10:00:03"));

    // Being declared after `main`, the dialogs are destroyed before their parent window, which
    // would otherwise delete objects on the stack.
    CLoginDlg login(main.window.get());
    login.show();
    QVERIFY(QTest::qWaitForWindowExposed(&login));
    const QStringList loginCut = CutCaptions(login);
    QVERIFY2(loginCut.isEmpty(), qPrintable(loginCut.join(QStringLiteral("; "))));
    login.reject();

    const auto command = std::make_shared<CFakeCommand>();
    // An empty adapter list and a fake command keep the Setting dialog independent of the
    // machine's network.
    main.window->SetAdapterReader([] { return std::vector<RAW_ADAPTER>{}; });
    main.window->SetCommandFactories({}, [command] { return command; });
    const auto flow = main.window->SettingFlow().MakeFlow(*main.context.m_pCurrentDevice);
    CSettingDlg setting(main.window.get());
    // The dialog gets a plain pointer; `flow` is declared before it and so outlives it.
    setting.SetFlow(flow.get());
    setting.SetUpnpName(u"Far");
    setting.show();
    QVERIFY(QTest::qWaitForWindowExposed(&setting));
    for (const int tab : {CSettingDlg::kPageUpnp, CSettingDlg::kPageNetwork}) {
        setting.Tabs()->setCurrentIndex(tab);
        // Lets pending layout events of the new page run before its widgets are measured.
        QApplication::processEvents();
        const QStringList cut = CutCaptions(setting);
        QVERIFY2(cut.isEmpty(), qPrintable(cut.join(QStringLiteral("; "))));
    }
    setting.reject();
}

// Runs after each row, even a failed one, because font and language apply to the whole program and
// would carry over.
void TestDialogCaptions::cleanup() {
    QApplication::setFont(m_font);
    SelectLanguage(9);
}

QTEST_MAIN(TestDialogCaptions)
#include "test_dialog_captions.moc"
