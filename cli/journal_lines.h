// A journal entry as one tab-separated line: id, time, MAC, name, path, address before, address
// after, state. Device texts are made printable.
#pragma once

#include "app/journal.h"

#include <string>

std::string JournalLine(const JOURNAL_ENTRY& entry);
