/*
 * Holds the table that turns a device row into cell text and into a sort order, one entry per
 * column, with the helpers its entries call. A cell's text comes from the row plus the CELL_TEXTS
 * passed in, which supplies translated words and formatted times. Comparators return negative,
 * zero or positive and look only at the rows, so sorting does not depend on the language. An
 * entry's place in the table is its column number, which the two lookups at the end find by kind
 * or by layout key.
 */
#include "ui/main/list_columns.h"

#include "base/text.h"

#include <QDateTime>
#include <algorithm>
#include <string_view>

namespace {

// Compares instead of subtracting, so distant values cannot overflow. It serves bools too: false
// sorts before true, which puts the same subnet ahead of the foreign one.
template <typename T> int Order(const T& a, const T& b) {
    return a == b ? 0 : (a < b ? -1 : 1);
}

// The next part's leading number, empty parts skipped; false when no part is left.
bool NextPart(std::u16string_view text, size_t& at, int32_t& number) {
    // On return `at` stands on the dot after the part just read, or at the end of the text. The
    // next call steps over that dot here, and over any run of dots, so "10..5" yields 10 and then
    // 5.
    while (at < text.size() && text[at] == u'.') {
        ++at;
    }
    if (at >= text.size()) {
        return false;
    }
    size_t end = text.find(u'.', at);
    if (end == std::u16string_view::npos) {
        end = text.size();
    }
    number = LeadingNumber(text.substr(at, end - at));
    at = end;
    return true;
}

// The view borrows the string's own buffer without copying, so the string must outlive it and stay
// unchanged meanwhile.
std::u16string_view View(const QString& text) {
    return {reinterpret_cast<const char16_t*>(text.utf16()), static_cast<size_t>(text.size())};
}

int ByText(const QString& a, const QString& b) {
    return CompareCodeUnits(a, b);
}

} // namespace

// Moving an entry moves its column, since both lookups return the index in this table. The last
// value is given only for the site plan's columns; the others take the default, false.
const std::array<LIST_COLUMN, kListColumnCount> kListColumns{{
    {ColumnKind::No, "no", IDS_COLUMN_NO, 50, false, false,
     [](const DEVICE_ROW& r, const CELL_TEXTS&) { return QString::number(r.number); }, nullptr},
    {ColumnKind::Name, "name", IDS_COLUMN_NAME, 120, false, true,
     [](const DEVICE_ROW& r, const CELL_TEXTS&) { return r.name; },
     [](const DEVICE_ROW& a, const DEVICE_ROW& b) { return ByText(a.name, b.name); }},
    {ColumnKind::Ip, "ip", IDS_IP_ADDRESS, 120, false, true,
     [](const DEVICE_ROW& r, const CELL_TEXTS&) { return r.ip; },
     [](const DEVICE_ROW& a, const DEVICE_ROW& b) { return CompareAddresses(a.ip, b.ip); }},
    {ColumnKind::Mac, "mac", IDS_MAC_ADDRESS, 120, false, true,
     [](const DEVICE_ROW& r, const CELL_TEXTS&) { return r.mac; },
     [](const DEVICE_ROW& a, const DEVICE_ROW& b) { return ByText(a.mac, b.mac); }},
    {ColumnKind::Model, "model", IDS_MODEL_NAME, 120, false, true,
     [](const DEVICE_ROW& r, const CELL_TEXTS&) { return r.model; },
     [](const DEVICE_ROW& a, const DEVICE_ROW& b) { return ByText(a.model, b.model); }},
    {ColumnKind::Brand, "brand", IDS_COLUMN_BRAND, 90, true, true,
     [](const DEVICE_ROW& r, const CELL_TEXTS&) { return r.brand; },
     [](const DEVICE_ROW& a, const DEVICE_ROW& b) { return ByText(a.brand, b.brand); }},
    {ColumnKind::Port, "port", IDS_COLUMN_PORT, 50, true, false,
     [](const DEVICE_ROW& r, const CELL_TEXTS&) { return QString::number(r.port); },
     [](const DEVICE_ROW& a, const DEVICE_ROW& b) { return Order(a.port, b.port); }},
    {ColumnKind::Subnet, "subnet", IDS_COLUMN_SUBNET, 60, true, false,
     [](const DEVICE_ROW& r, const CELL_TEXTS& t) { return r.foreign ? t.foreignSubnet : t.sameSubnet; },
     [](const DEVICE_ROW& a, const DEVICE_ROW& b) { return Order(a.foreign, b.foreign); }},
    {ColumnKind::Adapter, "adapter", IDS_COLUMN_ADAPTER, 70, true, false,
     [](const DEVICE_ROW& r, const CELL_TEXTS&) { return r.adapter; },
     [](const DEVICE_ROW& a, const DEVICE_ROW& b) { return ByText(a.adapter, b.adapter); }},
    {ColumnKind::FirstSeen, "firstSeen", IDS_COLUMN_FIRST_SEEN, 125, true, false,
     [](const DEVICE_ROW& r, const CELL_TEXTS& t) { return t.Time(r.firstSeenMs); },
     [](const DEVICE_ROW& a, const DEVICE_ROW& b) {
         // Compared in whole seconds because the cell shows no finer: answers at 5200 ms and 5900
         // ms look the same and so tie.
         return Order(a.firstSeenMs / 1000, b.firstSeenMs / 1000);
     }},
    {ColumnKind::LastSeen, "lastSeen", IDS_COLUMN_LAST_SEEN, 125, true, false,
     [](const DEVICE_ROW& r, const CELL_TEXTS& t) { return t.Time(r.lastSeenMs); },
     [](const DEVICE_ROW& a, const DEVICE_ROW& b) {
         return Order(a.lastSeenMs / 1000, b.lastSeenMs / 1000);
     }},
    {ColumnKind::Site, "site", IDS_COLUMN_SITE, 100, true, true,
     [](const DEVICE_ROW& r, const CELL_TEXTS&) { return r.label; },
     [](const DEVICE_ROW& a, const DEVICE_ROW& b) { return ByText(a.label, b.label); }, true},
    {ColumnKind::Check, "check", IDS_COLUMN_CHECK, 90, true, false,
     [](const DEVICE_ROW& r, const CELL_TEXTS& t) {
         // A row without a check holds -1 and shows an empty cell; the upper bound keeps an
         // unknown state from reading past the array.
         return r.check >= 0 && r.check < static_cast<int>(t.checkStates.size())
                    ? t.checkStates[static_cast<size_t>(r.check)]
                    : QString();
     },
     [](const DEVICE_ROW& a, const DEVICE_ROW& b) { return Order(a.check, b.check); }, true},
}};

QString CELL_TEXTS::Time(qint64 ms) const {
    const qint64 second = ms / 1000;
    // The text is formatted again only when the second changes: 7100 ms and 7900 ms both fall in
    // second 7 and share one string. The method is const but writes this cache, so one CELL_TEXTS
    // must not be used by two threads at once.
    if (second != m_second) {
        m_second = second;
        m_time =
            QDateTime::fromMSecsSinceEpoch(second * 1000).toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    }
    return m_time;
}

int ColumnOf(ColumnKind kind) {
    for (int column = 0; column < kListColumnCount; ++column) {
        if (kListColumns[static_cast<size_t>(column)].kind == kind) {
            return column;
        }
    }
    return -1;
}

int ColumnByKey(std::string_view key) {
    for (int column = 0; column < kListColumnCount; ++column) {
        // The key parameter is a string_view, so this compares the characters and not the
        // pointers.
        if (key == kListColumns[static_cast<size_t>(column)].key) {
            return column;
        }
    }
    return -1;
}

int CompareAddresses(const QString& a, const QString& b) {
    const std::u16string_view left = View(a), right = View(b);
    size_t atLeft = 0, atRight = 0;
    int32_t numberLeft = 0, numberRight = 0;
    while (NextPart(left, atLeft, numberLeft) && NextPart(right, atRight, numberRight)) {
        if (numberLeft != numberRight) {
            return numberLeft < numberRight ? -1 : 1;
        }
    }
    return 0;
}

int CompareCodeUnits(const QString& a, const QString& b) {
    const qsizetype common = std::min(a.size(), b.size());
    for (qsizetype i = 0; i < common; ++i) {
        // No locale or case folding takes part: "Z" (0x5A) goes before "a" (0x61), and the order
        // is the same on every system.
        const char16_t left = a.at(i).unicode();
        const char16_t right = b.at(i).unicode();
        if (left != right) {
            return left < right ? -1 : 1;
        }
    }
    return Order(a.size(), b.size());
}
