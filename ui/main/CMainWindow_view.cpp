// The main window's view of the list: the filter box, the columns shown, the adapter a device was
// reached through, and the layout remembered between starts.
#include "app/network_settings.h"
#include "app/string_ids.h"
#include "app/strings.h"
#include "base/ipv4_address.h"
#include "base/text.h"
#include "discovery/adapter_kind.h"
#include "ui/main/CAdapterChoice.h"
#include "ui/main/CMainWindow.h"

#include <QAction>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMenu>
#include <QSettings>

namespace {

QString Text(uint16_t id) {
    return QString::fromStdU16String(UiString(id));
}

bool ParseIPv4(const std::string& text, uint32_t& address) {
    Octets octets{};
    if (!ParseStrictOctets(std::string_view(text), octets)) {
        return false;
    }
    address = OctetsToNumber(octets);
    return true;
}

} // namespace

void CMainWindow::BuildFilter(QWidget* parent) {
    m_filterEdit = new QLineEdit(parent);
    m_filterEdit->setObjectName(QStringLiteral("filter"));
    m_filterEdit->setClearButtonEnabled(true);
    m_filterEdit->installEventFilter(this);
    connect(m_filterEdit, &QLineEdit::textChanged, this,
            [this](const QString& text) { m_list->Filter().SetFilterText(text); });

    QHeaderView* header = m_list->horizontalHeader();
    header->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(header, &QHeaderView::customContextMenuRequested, this, &CMainWindow::ShowColumnMenu);
}

bool CMainWindow::eventFilter(QObject* watched, QEvent* event) {
    // Escape in a filter that holds text clears it; in an empty one it closes the window as usual.
    if (watched == m_filterEdit && event->type() == QEvent::KeyPress &&
        static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape && !m_filterEdit->text().isEmpty()) {
        m_filterEdit->clear();
        return true;
    }
    return QMainWindow::eventFilter(watched, event);
}

void CMainWindow::SetViewCaptions() {
    m_filterEdit->setPlaceholderText(Text(IDS_FILTER_PLACEHOLDER));
    m_filterEdit->setAccessibleName(Text(IDS_NAME_FILTER));
    m_filterEdit->setToolTip(Text(IDS_NAME_FILTER));
    m_list->setAccessibleName(Text(IDS_NAME_LIST));
    m_list->Model().SetLanguageTexts();
    m_list->FitCaptions();
}

void CMainWindow::ShowColumnMenu(const QPoint& at) {
    QMenu menu(this);
    for (int column = 0; column < kListColumnCount; ++column) {
        const LIST_COLUMN& kind = kListColumns[static_cast<size_t>(column)];
        if (!kind.optional || (kind.site && !m_site->IsOpen())) {
            continue;
        }
        QAction* action = menu.addAction(m_list->Model().Caption(column));
        action->setCheckable(true);
        action->setChecked(m_list->IsShown(column));
        connect(action, &QAction::toggled, this,
                [this, column](bool shown) { m_list->SetShown(column, shown); });
    }
    menu.exec(m_list->horizontalHeader()->mapToGlobal(at));
}

QString CMainWindow::AdapterFor(const QString& ip) const {
    uint32_t device = 0;
    if (!ParseIPv4(ip.toStdString(), device)) {
        return {};
    }
    for (const RAW_ADAPTER& adapter : m_passAdapters) {
        uint32_t address = 0, mask = 0;
        if (ParseIPv4(adapter.address, address) && ParseIPv4(adapter.subnetMask, mask) && address != 0 &&
            (address & mask) == (device & mask)) {
            return QString::fromStdString(adapter.name);
        }
    }
    // A device of a foreign subnet answers through the one adapter there is; with several, which one
    // carried it is not known.
    return m_passAdapters.size() == 1 ? QString::fromStdString(m_passAdapters.front().name) : QString();
}

QString CMainWindow::AdapterKindText(const QString& name) const {
    const auto known = m_rowTexts.kinds.constFind(name);
    if (known != m_rowTexts.kinds.constEnd()) {
        return known.value();
    }
    return m_rowTexts.kinds[name] = DescribeAdapterKind(name);
}

QString CMainWindow::DescribeAdapterKind(const QString& name) const {
    for (const RAW_ADAPTER& adapter : m_passAdapters) {
        if (QString::fromStdString(adapter.name) != name) {
            continue;
        }
        switch (KindOf(adapter)) {
        case AdapterKind::Wired:
            return Text(IDS_ADAPTER_WIRED);
        case AdapterKind::Wireless:
            return Text(IDS_ADAPTER_WIFI);
        case AdapterKind::Vlan:
            return Text(IDS_ADAPTER_VLAN)
                .arg(adapter.vlanId < 0 ? QStringLiteral("?") : QString::number(adapter.vlanId),
                     adapter.vlanParent.empty() ? QStringLiteral("?")
                                                : QString::fromStdString(adapter.vlanParent));
        case AdapterKind::Virtual:
            return Text(IDS_ADAPTER_VIRTUAL).arg(QString::fromStdString(DescribeKind(adapter)));
        }
    }
    return {};
}

void CMainWindow::UseSettings(const QString& file) {
    m_settings = std::make_unique<QSettings>(file, QSettings::IniFormat);
    RestoreSettings();
    m_site->UseSettings(m_settings.get());
}

// The list's layout is kept by the columns' keys: the shown ones in their order, every column's
// width, and the keys this version knew. A column added by a later version is not among those keys
// and starts as a first start would show it.
void CMainWindow::RestoreSettings() {
    if (!m_settings) {
        return;
    }
    // The first start has nothing here and keeps the classic layout.
    if (const QByteArray geometry = m_settings->value(QStringLiteral("window/geometry")).toByteArray();
        !geometry.isEmpty()) {
        restoreGeometry(geometry);
    }
    m_settings->beginGroup(QStringLiteral("list"));
    if (m_settings->contains(QStringLiteral("shown"))) {
        const QStringList known = m_settings->value(QStringLiteral("known")).toStringList();
        std::vector<int> shown;
        for (const QString& key : m_settings->value(QStringLiteral("shown")).toStringList()) {
            if (const int column = ColumnByKey(key.toStdString()); column >= 0) {
                shown.push_back(column);
            }
        }
        for (int column = 0; column < kListColumnCount; ++column) {
            const LIST_COLUMN& kind = kListColumns[static_cast<size_t>(column)];
            if ((!kind.optional || kind.site) && !known.contains(QString::fromLatin1(kind.key))) {
                shown.push_back(column);
            }
        }
        m_list->ShowColumns(shown);
    }
    for (int column = 0; column < kListColumnCount; ++column) {
        const int width = m_settings
                              ->value(QStringLiteral("width/") +
                                          QString::fromLatin1(kListColumns[static_cast<size_t>(column)].key),
                                      0)
                              .toInt();
        m_list->SetColumnWidth(column, width);
    }
    // The header shows the remembered order; the rows are sorted by it whenever a pass has ended.
    m_list->SetSortOrder(ColumnByKey(m_settings->value(QStringLiteral("sort")).toString().toStdString()),
                         m_settings->value(QStringLiteral("sortAscending"), true).toBool());
    m_settings->endGroup();
    m_adapterChoice->Restore(*m_settings);
    const int language = m_settings->value(QStringLiteral("language"), 9).toInt();
    if (language != 9) {
        OnLanguage(language);
    }
}

void CMainWindow::SaveSettings() {
    if (!m_settings) {
        return;
    }
    m_settings->setValue(QStringLiteral("window/geometry"), saveGeometry());
    m_settings->beginGroup(QStringLiteral("list"));
    QStringList shown, known;
    // The site plan's columns stay wanted, in their places, while no plan shows them.
    for (const int column : m_list->WantedColumns()) {
        shown << QString::fromLatin1(kListColumns[static_cast<size_t>(column)].key);
    }
    for (int column = 0; column < kListColumnCount; ++column) {
        const QString key = QString::fromLatin1(kListColumns[static_cast<size_t>(column)].key);
        known << key;
        m_settings->setValue(QStringLiteral("width/") + key, m_list->ColumnWidth(column));
    }
    m_settings->setValue(QStringLiteral("shown"), shown);
    m_settings->setValue(QStringLiteral("known"), known);
    const int sortColumn = m_list->SortColumn();
    m_settings->setValue(
        QStringLiteral("sort"),
        sortColumn >= 0 ? QString::fromLatin1(kListColumns[static_cast<size_t>(sortColumn)].key) : QString());
    m_settings->setValue(QStringLiteral("sortAscending"), m_list->SortAscending());
    m_settings->endGroup();
    m_settings->setValue(QStringLiteral("language"), m_languageCode);
    m_adapterChoice->Save(*m_settings);
    m_settings->sync();
}
