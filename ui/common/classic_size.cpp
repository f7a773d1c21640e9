#include "ui/common/classic_size.h"

#include <QVariant>
#include <QWidget>

namespace {
constexpr char kProperty[] = "classicSize";
} // namespace

void SetClassicSize(QWidget* widget, QSize classic) {
    widget->setProperty(kProperty, classic);
    widget->setMinimumSize(classic);
}

void FitClassicSizes(QWidget* root) {
    const QList<QWidget*> widgets = root->findChildren<QWidget*>();
    // findChildren lists a widget before what it contains; backwards, contents come first, so a
    // container's own hint already includes its contents' new least sizes.
    for (auto it = widgets.crbegin(); it != widgets.crend(); ++it) {
        QWidget* widget = *it;
        const QVariant classic = widget->property(kProperty);
        if (classic.isValid()) {
            widget->setMinimumSize(classic.toSize().expandedTo(widget->minimumSizeHint()));
        }
    }
}
