// The columns of the device list, in the order the window adds a row's cells: the five of the
// classic list, then the optional ones that the header's context menu shows or hides.
#pragma once

#include "app/string_ids.h"
#include "ui/main/LIST_ROW.h"

#include <cstdint>
#include <iterator>

struct LIST_COLUMN {
    StringId captionId;
    int width; // pixels of the classic dialog font
    int32_t kind;
    bool optional; // hidden on the first start
};

inline constexpr LIST_COLUMN kListColumns[] = {
    {IDS_COLUMN_NO, 50, CELL_NO, false},
    {IDS_COLUMN_NAME, 120, CELL_NAME, false},
    {IDS_IP_ADDRESS, 120, CELL_IP, false},
    {IDS_MAC_ADDRESS, 120, CELL_MAC, false},
    {IDS_MODEL_NAME, 120, CELL_MODEL, false},
    {IDS_COLUMN_BRAND, 90, CELL_BRAND, true},
    {IDS_COLUMN_PORT, 50, CELL_PORT, true},
    {IDS_COLUMN_SUBNET, 60, CELL_SUBNET, true},
    {IDS_COLUMN_ADAPTER, 70, CELL_ADAPTER, true},
    {IDS_COLUMN_FIRST_SEEN, 125, CELL_FIRST_SEEN, true},
    {IDS_COLUMN_LAST_SEEN, 125, CELL_LAST_SEEN, true},
};
inline constexpr int kListColumnCount = static_cast<int>(std::size(kListColumns));
