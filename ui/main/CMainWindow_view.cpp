// The main window's view of the list: the filter box, the optional columns and what they show.
#include "app/network_settings.h"
#include "app/string_ids.h"
#include "app/strings.h"
#include "base/ipv4_address.h"
#include "base/text.h"
#include "ui/main/CMainWindow.h"
#include "ui/main/list_columns.h"

#include <QAction>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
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
    // The subnet cells are words of the current language.
    m_subnetWords = {Text(IDS_SUBNET_SAME), Text(IDS_SUBNET_FOREIGN)};
    for (int row = 0; row < m_list->RowCount(); ++row) {
        if (const CDeviceListModel::ROW* cues = m_list->Model().Row(row)) {
            m_list->SetCell(row, CELL_SUBNET, m_subnetWords[cues->bForeign ? 1 : 0]);
        }
    }
}

void CMainWindow::ShowColumnMenu(const QPoint& at) {
    QMenu menu(this);
    for (int column = 0; column < kListColumnCount; ++column) {
        if (!kListColumns[column].optional) {
            continue;
        }
        QAction* action = menu.addAction(m_list->ColumnCaption(column));
        action->setCheckable(true);
        action->setChecked(!m_list->isColumnHidden(column));
        connect(action, &QAction::toggled, this,
                [this, column](bool shown) { m_list->setColumnHidden(column, !shown); });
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

QString CMainWindow::SeenTime(qint64 ms) const {
    // Local time is looked up anew on every conversion (the zone file is read again), and a burst
    // of devices answers within the same second: the last second's text is kept.
    const qint64 second = ms / 1000;
    if (second != m_seenSecond) {
        m_seenSecond = second;
        m_seenText =
            QDateTime::fromMSecsSinceEpoch(second * 1000).toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    }
    return m_seenText;
}

void CMainWindow::AppendOptionalCells(LIST_ROW& into, const DEVICE_RECORD& record, bool foreign,
                                      qint64 firstSeenMs, qint64 now) const {
    const QString ip = QString::fromStdU16String(record.strIp);
    const QString cells[] = {QString::fromStdU16String(record.GetBrandText()),
                             QString::number(record.Http.nPort),
                             m_subnetWords[foreign ? 1 : 0],
                             record.strArrivalAdapter.empty()
                                 ? AdapterFor(ip)
                                 : QString::fromStdU16String(record.strArrivalAdapter),
                             SeenTime(firstSeenMs),
                             SeenTime(now)};
    constexpr int32_t kinds[] = {CELL_BRAND,   CELL_PORT,       CELL_SUBNET,
                                 CELL_ADAPTER, CELL_FIRST_SEEN, CELL_LAST_SEEN};
    for (size_t i = 0; i < std::size(kinds); ++i) {
        into.kinds.push_back(kinds[i]);
        into.texts.push_back(cells[i]);
    }
}

void CMainWindow::UpdateOptionalCells(int row, const DEVICE_RECORD& record, bool foreign) {
    CDeviceListModel::ROW* cues = m_list->Model().MutableRow(row);
    if (!cues) {
        return;
    }
    const qint64 now = QDateTime::currentMSecsSinceEpoch();
    cues->lastSeenMs = now;
    LIST_ROW cells;
    AppendOptionalCells(cells, record, foreign, cues->firstSeenMs, now);
    for (size_t i = 0; i < cells.kinds.size(); ++i) {
        if (m_list->GetCell(row, cells.kinds[i]) != cells.texts[i]) {
            m_list->SetCell(row, cells.kinds[i], cells.texts[i]);
        }
    }
}

void CMainWindow::UseSettings(const QString& file) {
    m_settings = std::make_unique<QSettings>(file, QSettings::IniFormat);
    RestoreSettings();
}

void CMainWindow::RestoreSettings() {
    if (!m_settings) {
        return;
    }
    // The first start has nothing here and keeps the classic layout.
    if (const QByteArray geometry = m_settings->value(QStringLiteral("window/geometry")).toByteArray();
        !geometry.isEmpty()) {
        restoreGeometry(geometry);
    }
    QHeaderView* header = m_list->horizontalHeader();
    if (const QByteArray columns = m_settings->value(QStringLiteral("list/columns")).toByteArray();
        !columns.isEmpty() && header->restoreState(columns)) {
        // A restored state with fewer columns than this version has (an older file) shows the rest
        // as the first start would.
        for (int column = 0; column < kListColumnCount; ++column) {
            if (header->sectionSize(column) == 0 && !header->isSectionHidden(column)) {
                header->resizeSection(column, header->defaultSectionSize());
            }
        }
    }
    // The header remembers the indicator; the rows are sorted by it whenever a pass has ended.
    const int sortColumn = m_settings->value(QStringLiteral("list/sortColumn"), -1).toInt();
    const bool ascending = m_settings->value(QStringLiteral("list/sortAscending"), true).toBool();
    header->setSortIndicator(sortColumn < kListColumnCount ? sortColumn : -1,
                             ascending ? Qt::AscendingOrder : Qt::DescendingOrder);
    const int language = m_settings->value(QStringLiteral("language"), 9).toInt();
    if (language != 9) {
        OnLanguage(language);
    }
}

void CMainWindow::SaveSettings() {
    if (!m_settings) {
        return;
    }
    const QHeaderView* header = m_list->horizontalHeader();
    m_settings->setValue(QStringLiteral("window/geometry"), saveGeometry());
    m_settings->setValue(QStringLiteral("list/columns"), header->saveState());
    m_settings->setValue(QStringLiteral("list/sortColumn"), header->sortIndicatorSection());
    m_settings->setValue(QStringLiteral("list/sortAscending"),
                         header->sortIndicatorOrder() == Qt::AscendingOrder);
    m_settings->setValue(QStringLiteral("language"), m_languageCode);
    m_settings->sync();
}
