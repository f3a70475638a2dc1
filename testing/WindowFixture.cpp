#include "WindowFixture.h"

#include "PadMetaTypes.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTest>
#include <QTimer>

namespace nem {

void WindowFixture::initMain() {
    VarnelWindow::setApplicationAttributes();
}

void WindowFixture::initTestCase() {
    registerPadMetaTypes();
}

bool WindowFixture::openWindow(Showing showing, Ticks ticks) {
    window = std::make_unique<VarnelWindow>();
    form = std::make_unique<WindowForm>(*window);
    reportTimer = reportTimerOf(*window);
    if (!QTest::qVerify(form->complete(), "form->complete()", "", __FILE__, __LINE__))
        return false;
    if (ticks == Ticks::ByHand) {
        if (!QTest::qVerify(reportTimer != nullptr, "reportTimer != nullptr", "", __FILE__,
                            __LINE__))
            return false;
        reportTimer->stop();
    }
    if (showing == Showing::Hidden)
        return true;
    window->show();
    if (showing == Showing::Exposed)
        return QTest::qVerify(QTest::qWaitForWindowExposed(window.get()),
                              "QTest::qWaitForWindowExposed(window.get())", "", __FILE__, __LINE__);
    QApplication::setActiveWindow(window.get());
    return QTest::qVerify(QTest::qWaitForWindowActive(window.get()),
                          "QTest::qWaitForWindowActive(window.get())", "", __FILE__, __LINE__);
}

void WindowFixture::closeWindow() {
    reportTimer = nullptr;
    form.reset();
    window.reset();
}

QString WindowFixture::text(std::size_t slot) const {
    return form->textEdits[slot]->toPlainText();
}

void WindowFixture::tick() {
    window->onTimerTimeout();
}

void WindowFixture::deliver(const PadReportData& report) {
    window->onPadDataArrived(report);
}

void WindowFixture::startAgainst(std::uint16_t port) {
    form->portSpinBox->setValue(port);
    QTest::mouseClick(form->startButton, Qt::LeftButton);
}

QMenu* WindowFixture::openReportMenu(QPlainTextEdit* edit) {
    const QPoint at = edit->viewport()->rect().center();
    QContextMenuEvent event(QContextMenuEvent::Mouse, at, edit->viewport()->mapToGlobal(at));
    QApplication::sendEvent(edit->viewport(), &event);
    return qobject_cast<QMenu*>(QApplication::activePopupWidget());
}

} // namespace nem
