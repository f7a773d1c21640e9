// Message boxes of the windows: one OK button, the application's name as the title, the text a
// string-table entry loaded in the current language when the box opens.
#pragma once

#include "app/string_ids.h"

#include <QString>
#include <cstdint>
#include <functional>

class QWidget;

void ShowMessage(QWidget* parent, StringId stringId);
// The same for a text made from that id (its arguments filled in).
void ShowMessage(QWidget* parent, StringId stringId, const QString& text);

// While a hook is set, ShowMessage hands it the id and the loaded text instead of opening a box, so
// that tests can watch the messages without blocking on a modal box. An empty hook restores boxes.
using MessageBoxHook = std::function<void(uint16_t stringId, const QString& text)>;
void SetMessageBoxHook(MessageBoxHook hook);
