#include "LinkStatusLabel.h"

#include <QString>
#include <QTimer>

#include <utility>

namespace nem {

LinkStatusLabel::LinkStatusLabel(Sampler sampler, QWidget* parent)
    : QLabel(parent), sample(std::move(sampler)) {
    setObjectName(QStringLiteral("linkStatusLine"));
    setTextInteractionFlags(Qt::TextSelectableByMouse);
    refreshTimer = new QTimer(this);
    connect(refreshTimer, &QTimer::timeout, this, &LinkStatusLabel::refresh);
    refreshTimer->start(refreshInterval);
    refresh();
}

void LinkStatusLabel::refresh() {
    const QString line = QString::fromStdString(linkStatusLine(sample()));
    if (line != text())
        setText(line);
}

} // namespace nem
