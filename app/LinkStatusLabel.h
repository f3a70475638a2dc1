#pragma once
// The main window's status line on screen: a label in the window's status bar that reads the
// window's figures a few times a second and shows them as linkStatusLine words them.
//
// Threading: GUI thread only.

#include "LinkStatusLine.h"

#include <QLabel>

#include <functional>

class QTimer;

namespace nem {

class LinkStatusLabel : public QLabel {
    Q_OBJECT

public:
    using Sampler = std::function<LinkStatusInput()>;

    // Often enough that a change reads at once, rarely enough to cost nothing beside the reports.
    static constexpr int refreshInterval = 250; // milliseconds

    // `sample` gives the figures of the moment; called on every refresh.
    LinkStatusLabel(Sampler sample, QWidget* parent);

public Q_SLOTS:
    // Shows the figures of now; runs by itself every refreshInterval.
    void refresh();

private:
    Sampler sample;
    QTimer* refreshTimer = nullptr;
};

} // namespace nem
