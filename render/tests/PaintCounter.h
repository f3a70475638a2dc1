#pragma once
// Counts the paint events of the widgets it is installed on as an event filter. For a preview a
// paint is a frame; for the canvas, a repaint the window system is asked to show.

#include <QEvent>
#include <QObject>

namespace nem {

class PaintCounter : public QObject {
public:
    long paints = 0;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Paint) {
            ++paints;
        }
        return QObject::eventFilter(watched, event);
    }
};

} // namespace nem
