// The typed cells of one row of the device list.
#pragma once

#include <QString>
#include <cstdint>
#include <vector>

// Cell kinds: what a cell means, independent of the column it is shown in.
enum : int32_t {
    CELL_NO = 1,    // row number, "%d" from 1
    CELL_NAME = 2,  // device name
    CELL_IP = 3,    // IP address text
    CELL_MAC = 4,   // MAC address text; the row's key
    CELL_MODEL = 10 // model name
};

// Position i is column i of the row; the two lists always have the same length and a row holds at
// most one cell of each kind.
struct LIST_ROW {
    std::vector<int32_t> kinds;
    std::vector<QString> texts;
};
