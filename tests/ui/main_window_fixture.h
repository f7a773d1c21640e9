// What the main window's tests share: a window on the offscreen platform whose search is a fake
// that the test feeds, this computer at 192.0.2.1, message boxes and opened web pages recorded
// instead of shown, and the ways a user reaches the list and its buttons.
#pragma once

#include "app/CAppContext.h"
#include "app/strings.h"
#include "support/fake_search.h"
#include "support/find_named.h"
#include "support/sim_device.h"
#include "ui/common/message_box.h"
#include "ui/main/CMainWindow.h"

#include <QAction>
#include <QMenu>
#include <QPushButton>
#include <QStringList>
#include <QTest>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace window_test {

inline DEVICE_RECORD Device(const std::string& name, const std::string& ip, const std::string& mac,
                            const std::string& model, int port = 80) {
    return sim_device::ReplyRecord(name, ip, mac, port, 0, model);
}

inline QStringList Names(CDeviceListView& list) {
    QStringList names;
    for (int row = 0; row < list.RowCount(); ++row) {
        names << list.Model().Text(row, ColumnKind::Name);
    }
    return names;
}

// The menu that holds the action.
inline QMenu* MenuOf(const QAction* action) {
    for (QObject* holder : action->associatedObjects()) {
        if (auto* menu = qobject_cast<QMenu*>(holder)) {
            return menu;
        }
    }
    return nullptr;
}

// The window's searches are fakes that send nothing, `latest` the one it made last; this computer
// is at 192.0.2.1.
inline void UseFakeNetwork(CMainWindow& window, CFakeSearch*& latest) {
    latest = nullptr;
    window.Seams().makeSearch = [&latest] {
        auto search = std::make_unique<CFakeSearch>();
        latest = search.get();
        return search;
    };
    window.Seams().readLocalAddress = [](Octets& octets) { octets = {192, 0, 2, 1}; };
}

struct BUTTONS {
    bool search;
    bool setting;
    bool connect;
    bool operator==(const BUTTONS&) const = default;
};

// The base of the window's test classes: their init and cleanup call SetUp and TearDown.
class CWindowTest : public QObject {
protected:
    void SetUp() {
        SelectLanguage(9);
        m_messages.clear();
        m_opened.clear();
        SetMessageBoxHook([this](uint16_t id, const QString&) { m_messages.push_back(id); });
        m_context = std::make_unique<CAppContext>();
        m_context->AddBrand(u"Halvorn");
        m_context->AddBrand(u"Zentro");
        m_context->SetBrowserLauncher([this](const std::u16string& url) { m_opened.push_back(url); });
        m_window = std::make_unique<CMainWindow>(m_context.get());
        UseFakeNetwork(*m_window, m_search);
    }

    void TearDown() {
        m_window.reset();
        m_context.reset();
        SetMessageBoxHook({});
        SelectLanguage(9);
    }

    void ShowWindow() {
        m_window->show();
        QVERIFY(QTest::qWaitForWindowExposed(m_window.get()));
        QTRY_VERIFY(m_search != nullptr && m_search->starts == 1);
    }

    QPoint RowCenter(int row) { return m_window->List().RowRect(row).center(); }

    void Click(int row) {
        QTest::mouseClick(m_window->List().viewport(), Qt::LeftButton, {}, RowCenter(row));
    }

    // What the mouse sends for a double-click: press, release, double-click, release.
    void DoubleClick(QPoint point) {
        QWidget* viewport = m_window->List().viewport();
        QTest::mouseClick(viewport, Qt::LeftButton, {}, point);
        QTest::mouseDClick(viewport, Qt::LeftButton, {}, point);
        QTest::mouseRelease(viewport, Qt::LeftButton, {}, point);
    }

    BUTTONS Buttons() const {
        return {Find<QPushButton>("search")->isEnabled(), Find<QPushButton>("setting")->isEnabled(),
                Find<QPushButton>("connect")->isEnabled()};
    }

    template <typename T> T* Find(const char* name) const { return FindNamed<T>(*m_window, name); }

    std::unique_ptr<CAppContext> m_context;
    std::unique_ptr<CMainWindow> m_window;
    CFakeSearch* m_search = nullptr;
    std::vector<uint16_t> m_messages;
    std::vector<std::u16string> m_opened;
};

} // namespace window_test

namespace QTest {
template <> inline char* toString(const window_test::BUTTONS& b) {
    return qstrdup(QStringLiteral("Search %1, Setting %2, Connect %3")
                       .arg(b.search ? "on" : "off", b.setting ? "on" : "off", b.connect ? "on" : "off")
                       .toUtf8()
                       .constData());
}
} // namespace QTest
