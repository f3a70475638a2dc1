#pragma once
// The window tests' fixture: a VarnelWindow on the offscreen platform with its form found by
// object name, shown as far as a test needs, its reports ticked by the timer or by hand, and
// started against a server as a user would. A test class derives from it, calls openWindow from
// its init and closeWindow from its cleanup, and uses the members below.

#include "PadRecords.h"
#include "VarnelWindow.h"
#include "WindowTestSupport.h"

#include <QObject>
#include <QString>

#include <cstddef>
#include <cstdint>
#include <memory>

class QMenu;
class QPlainTextEdit;
class QTimer;

namespace nem {

class WindowFixture : public QObject {
    Q_OBJECT

public:
    // Run by the test's main before the application object exists.
    static void initMain();

protected:
    enum class Showing { Hidden, Exposed, Active }; // how far openWindow shows the window
    enum class Ticks { ByTimer, ByHand };           // ByHand: the 16 ms report timer stopped

    // Makes the window and shows it; false, with the failure recorded, when its form is not
    // complete or it does not come up as asked.
    bool openWindow(Showing showing, Ticks ticks = Ticks::ByTimer);
    void closeWindow();

    QString text(std::size_t slot) const;      // what the slot's report box shows
    void tick();                               // one report tick, as the timer gives
    void deliver(const PadReportData& report); // as the client hands a report over
    void startAgainst(std::uint16_t port);     // the port set in the form, then Start clicked

    // Opens the context menu of a report box as a right click does, and returns the menu shown.
    static QMenu* openReportMenu(QPlainTextEdit* edit);

    std::unique_ptr<VarnelWindow> window;
    std::unique_ptr<WindowForm> form;
    QTimer* reportTimer = nullptr; // the window's own

private Q_SLOTS:
    void initTestCase(); // the report types made known to queued connections
};

} // namespace nem
