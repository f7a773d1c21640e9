/*
 * Both overloads end in one place, where a hook that is set receives the id and text; otherwise a
 * modal warning box blocks until it is closed.
 */
#include "ui/common/message_box.h"

#include "app/strings.h"

#include <QMessageBox>

namespace {
MessageBoxHook& Hook() {
    // Built on first use, so it is ready whenever a hook is set.
    static MessageBoxHook hook;
    return hook;
}
} // namespace

void ShowMessage(QWidget* parent, StringId stringId) {
    ShowMessage(parent, stringId, QString::fromStdU16String(UiString(stringId)));
}

void ShowMessage(QWidget* parent, StringId stringId, const QString& text) {
    if (Hook()) {
        Hook()(stringId, text);
        return;
    }
    QMessageBox box(QMessageBox::Warning, QStringLiteral("Tovanix"), text, QMessageBox::Ok, parent);
    box.exec();
}

void SetMessageBoxHook(MessageBoxHook hook) {
    Hook() = std::move(hook);
}
