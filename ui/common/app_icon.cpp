#include "ui/common/app_icon.h"

#include <QPainter>
#include <QPixmap>

// A recorder front (a dark box with three lamps) on a blue tile with a white wave above it: a
// device found on the network. resources/icons/tovanix.svg is the same drawing for the icon theme.
QImage DrawAppIcon(int size) {
    QImage image(size, size, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.scale(size / 32.0, size / 32.0);

    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(0x1f, 0x5f, 0xa8));
    painter.drawRoundedRect(QRectF(1, 1, 30, 30), 6, 6);

    painter.setBrush(QColor(0x22, 0x26, 0x2e));
    painter.drawRoundedRect(QRectF(5, 17, 22, 9), 2, 2);
    const QColor lamps[] = {QColor(0x4c, 0xd9, 0x64), QColor(0x4c, 0xd9, 0x64), QColor(0xf5, 0xb9, 0x42)};
    for (int i = 0; i < 3; ++i) {
        painter.setBrush(lamps[i]);
        painter.drawEllipse(QPointF(9.0 + i * 3.5, 21.5), 1.2, 1.2);
    }

    QPen wave(Qt::white, 2.0, Qt::SolidLine, Qt::RoundCap);
    painter.setPen(wave);
    painter.setBrush(Qt::NoBrush);
    painter.drawArc(QRectF(9, 6, 14, 14), 45 * 16, 90 * 16);
    painter.drawArc(QRectF(12.5, 9.5, 7, 7), 45 * 16, 90 * 16);
    painter.end();
    return image;
}

QIcon AppIcon() {
    QIcon icon;
    for (int size : {16, 24, 32, 48, 64, 128}) {
        icon.addPixmap(QPixmap::fromImage(DrawAppIcon(size)));
    }
    return icon;
}
