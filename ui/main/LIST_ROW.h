// The typed cells of one row of the device list.
#pragma once

#include <QString>
#include <cstdint>
#include <vector>

// Cell kinds: what a cell means, independent of the column it is shown in.
enum : int32_t {
    CELL_NO = 1,     // row number, "%d" from 1
    CELL_NAME = 2,   // device name
    CELL_IP = 3,     // IP address text
    CELL_MAC = 4,    // MAC address text; the row's key
    CELL_MODEL = 10, // model name
    // The optional columns of the list.
    CELL_BRAND = 11,      // brand text of the reply
    CELL_PORT = 12,       // web port; sorts as a number
    CELL_SUBNET = 13,     // same or foreign subnet, in words
    CELL_ADAPTER = 14,    // the local adapter the device was reached through
    CELL_FIRST_SEEN = 15, // local time of the first answer since the window opened
    CELL_LAST_SEEN = 16   // local time of the latest answer
};

// Position i is column i of the row; the two lists always have the same length and a row holds at
// most one cell of each kind.
struct LIST_ROW {
    std::vector<int32_t> kinds;
    std::vector<QString> texts;
};
