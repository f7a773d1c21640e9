// The columns of the device list: what each shows of a row, how it orders rows, its caption, its
// width and whether it starts hidden. A new column is one entry in kListColumns (and a field of
// DEVICE_ROW when it shows something new); the model, the filter, the header's menu, copy and the
// remembered layout take it from there.
#pragma once

#include "app/string_ids.h"
#include "ui/main/DEVICE_ROW.h"

#include <QString>
#include <array>
#include <cstdint>
#include <string_view>

enum class ColumnKind : int32_t {
    No,
    Name,
    Ip,
    Mac,
    Model,
    Brand,
    Port,
    Subnet,
    Adapter,
    FirstSeen,
    LastSeen,
    Site,
    Check
};

// What a cell's text is made of besides its row: words of the current language, and the last time
// formatted (local time is looked up anew on every conversion, and a burst of devices answers
// within one second).
struct CELL_TEXTS {
    QString sameSubnet;
    QString foreignSubnet;
    std::array<QString, 6> checkStates; // by SiteState
    QString Time(qint64 ms) const;

private:
    mutable qint64 m_second = -1;
    mutable QString m_time;
};

struct LIST_COLUMN {
    ColumnKind kind;
    const char* key; // the column's name in the remembered layout; never changes
    StringId captionId;
    int width;       // pixels of the classic dialog font
    bool optional;   // hidden on the first start
    bool searchable; // the filter box looks in it
    QString (*text)(const DEVICE_ROW& row, const CELL_TEXTS& texts);
    // Negative, zero or positive as `a` goes before, with or after `b` in ascending order; null for
    // a column that never reorders the rows (the number).
    int (*compare)(const DEVICE_ROW& a, const DEVICE_ROW& b);
    // A column of the site plan: shown by default, but only while a plan is open.
    bool site = false;
};

inline constexpr int kListColumnCount = 13;
// In the order of the model's columns: the five of the classic list, then the optional ones, then
// the site plan's.
extern const std::array<LIST_COLUMN, kListColumnCount> kListColumns;

// The model column of a kind.
int ColumnOf(ColumnKind kind);
// The model column with this layout key; -1 for none.
int ColumnByKey(std::string_view key);
// Address order: the numbers between the dots, compared as numbers for as many parts as both have
// (empty parts skipped, each part read up to its first non-digit).
int CompareAddresses(const QString& a, const QString& b);
// Code unit by code unit, as unsigned 16-bit values; a text that ends first is the smaller.
int CompareCodeUnits(const QString& a, const QString& b);
