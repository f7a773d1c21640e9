#include "cli/journal_lines.h"

#include "app/journal_json.h"
#include "base/text.h"
#include "cli/printable.h"

std::string JournalLine(const JOURNAL_ENTRY& entry) {
    // The file is the user's, but anything may have been written into it.
    const auto shown = [](const std::string& text) { return Printable(Utf8ToUtf16(text)); };
    return shown(entry.id) + '\t' + shown(entry.time) + '\t' + shown(entry.mac) + '\t' + shown(entry.name) +
           '\t' + shown(entry.path) + '\t' + shown(JournalAddressText(entry.before)) + '\t' +
           shown(JournalAddressText(entry.after)) + '\t' + shown(entry.state);
}
