// The main window's status line on a real window, against the simulator program over loopback:
// waiting, then what reports, a slot that falls silent, the simulator killed, no answer, stopped;
// and a port where nothing listens. With NEM_WINDOW_SHOTS set to a folder, each state's window is
// saved there as status-<state>.png (run under Xvfb with QT_QPA_PLATFORM=xcb for real pixels).

#include "ChildProcess.h"
#include "LoopbackPeer.h"
#include "VarnelWindow.h"
#include "WindowFixture.h"

#include <QApplication>
#include <QLabel>
#include <QScreen>
#include <QStatusBar>
#include <QTest>

#include <chrono>
#include <csignal>
#include <memory>
#include <optional>
#include <string>

using namespace nem;
using namespace std::chrono_literals;

namespace {

// Long enough for a loaded machine to bring the simulator's reports in, and for the no-answer
// time to pass after it is killed.
constexpr int settleLimit = 30000; // milliseconds

} // namespace

class LinkStatusWindowTest : public WindowFixture {
    Q_OBJECT

private:
    QLabel* statusLine() const {
        return window->statusBar()->findChild<QLabel*>(QStringLiteral("linkStatusLine"));
    }
    QString shown() const { return statusLine()->text(); }

    void shot(const char* state) {
        const QString folder = qEnvironmentVariable("NEM_WINDOW_SHOTS");
        if (folder.isEmpty())
            return;
        // Let the line and the boxes paint before the pixels are read.
        QTest::qWait(400);
        const QPixmap pixels = window->screen()->grabWindow(window->winId());
        QVERIFY(pixels.save(folder + QStringLiteral("/status-%1.png").arg(QLatin1String(state))));
    }

private Q_SLOTS:
    void init() { QVERIFY(openWindow(Showing::Exposed)); }
    void cleanup() { closeWindow(); }

    void stoppedBeforeTheFirstStart() {
        QVERIFY(statusLine() != nullptr);
        QVERIFY(statusLine()->isVisible());
        QCOMPARE(shown(), QStringLiteral("Stopped"));
    }

    // The simulator program's three controllers, each state of a run in turn.
    void followsARunAgainstTheSimulator() {
        // Slot 2's stream stops a while after it started, while the server goes on answering.
        ChildProcess simulator({NEM_SIM_PATH, "--port", "0", "--fault", "stream-stop=5@2"});
        const std::optional<std::string> banner = simulator.readLine(30s);
        if (!banner) {
            simulator.signal(SIGTERM);
            simulator.waitForExit(10s);
            QFAIL(("nem-sim did not start: " + simulator.errorOutput()).c_str());
        }
        const int port = std::stoi(banner->substr(banner->rfind(':') + 1));
        const QString server = QStringLiteral("127.0.0.1:%1").arg(port);
        for (std::size_t box = 0; box < 3; ++box)
            QTest::mouseClick(form->dataPorts[box], Qt::LeftButton);

        startAgainst(static_cast<std::uint16_t>(port));
        QCOMPARE(shown(), QStringLiteral("Waiting for %1...").arg(server));
        shot("waiting");

        QTRY_VERIFY_WITH_TIMEOUT(shown().startsWith(QStringLiteral("3 slots reporting, ")),
                                 settleLimit);
        QVERIFY2(shown().endsWith(QStringLiteral(" reports/s")), qPrintable(shown()));
        shot("reporting");

        QTRY_VERIFY_WITH_TIMEOUT(shown().contains(QStringLiteral("; Slot 2 silent for ")),
                                 settleLimit);
        QVERIFY2(shown().startsWith(QStringLiteral("2 slots reporting, ")), qPrintable(shown()));
        shot("silent-slot");

        // Slot 2 no longer asked for: quiet by the user's choice, not called silent.
        QTest::mouseClick(form->dataPorts[2], Qt::LeftButton);
        QTRY_VERIFY_WITH_TIMEOUT(!shown().contains(QStringLiteral("Slot 2")), settleLimit);
        QVERIFY2(shown().startsWith(QStringLiteral("2 slots reporting, ")), qPrintable(shown()));

        simulator.signal(SIGKILL);
        simulator.waitForExit(10s);
        QTRY_VERIFY_WITH_TIMEOUT(
            shown().startsWith(QStringLiteral("No answer from %1 for ").arg(server)), settleLimit);
        QVERIFY2(shown().endsWith(
                     QStringLiteral(" s: is the server running, and are the address and port "
                                    "right?")),
                 qPrintable(shown()));
        shot("no-answer");

        QTest::mouseClick(form->stopButton, Qt::LeftButton);
        QCOMPARE(shown(), QStringLiteral("Stopped"));
        shot("stopped");
    }

    // A port that was free a moment ago, nothing listening on it.
    void wrongPortReadsNoAnswer() {
        std::uint16_t port = 0;
        {
            LoopbackPeer peer;
            port = peer.port();
        }
        const QString server = QStringLiteral("127.0.0.1:%1").arg(port);
        for (QCheckBox* box : form->dataPorts)
            QTest::mouseClick(box, Qt::LeftButton);
        startAgainst(port);
        QCOMPARE(shown(), QStringLiteral("Waiting for %1...").arg(server));
        QTRY_VERIFY_WITH_TIMEOUT(
            shown().startsWith(QStringLiteral("No answer from %1 for ").arg(server)), settleLimit);
        QVERIFY2(shown().endsWith(
                     QStringLiteral(" s: is the server running, and are the address and port "
                                    "right?")),
                 qPrintable(shown()));
        shot("wrong-port");
        QTest::mouseClick(form->stopButton, Qt::LeftButton);
    }
};

QTEST_MAIN(LinkStatusWindowTest)
#include "LinkStatusWindowTest.moc"
