// The window's report slots on the offscreen platform: each slot's text on the ticks, touchpad
// contacts followed into dots on the real canvas, the touchpad click and the cross button, and
// reports that carry extreme floats. The report timer is stopped so each test ticks by hand.

#include "DrawingWidget.h"
#include "PadReportText.h"
#include "VarnelWindow.h"
#include "WindowFixture.h"

#include <QApplication>
#include <QPlainTextEdit>
#include <QRegularExpression>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <memory>
#include <vector>

using namespace nem;

namespace {

// Differs from padMac, which the reports print as AC:12:34:56:78:9A, in its last octet only, so a
// report carrying it in a slot that padMac used counts as a change of controller.
constexpr Mac otherMac{0xAC, 0x12, 0x34, 0x56, 0x78, 0x9B};
// Colours are 0xAARRGGBB. All four have full alpha, so OR-ing two of them changes only the colour
// channels and a pixel can be compared by plain equality.
constexpr QRgb black = 0xFF000000;
constexpr QRgb blue = 0xFF0000FF;
constexpr QRgb red = 0xFFFF0000;
constexpr QRgb white = 0xFFFFFFFF;

// Everything after the "Pad N" line of a slot that has had no report. Tests prepend that line
// themselves and compare the whole text, so each space and the empty line at the end count. The
// sticks read -1.00 rather than 0.00 because a raw axis value of zero is one end of the range, not
// the middle.
const QString zeroedReport =
    QStringLiteral("Type: NON State: DISCONNECTED PacketNum: 0 Addr: 00:00:00:00:00:00 NONE "
                   "Battery: NONE\n"
                   "TS: 0.000000 UPD:  60.000 DT: Min  0.000 Max  0.000 Avg 16.667\n"
                   "LS: X -1.00 Y -1.00 B 0.00 \t RS: X -1.00 Y -1.00 B 0.00\n"
                   "DPAD: U 0.00 D 0.00 L 0.00 R 0.00 \t SELECT: 0.00 START: 0.00 PS: 0.00\n"
                   "X: 0.00 O: 0.00 S: 0.00 T: 0.00 \t L1: 0.00 L2: 0.00 \t R1: 0.00 R2: 0.00\n"
                   "Accel: X +0.000 Y +0.000 Z +0.000 Gyro: P    +0.000 Y    +0.000 R    +0.000\n"
                   "\n");

// Base for the reports of most tests, which then change single fields. Tracking depends on the
// model, so the caller must choose it; successive reports of one slot are given rising timestamps,
// 4000 apart.
PadReportData padReport(std::uint8_t slot, DeviceModel model, std::uint64_t timestamp,
                        const Mac& mac = padMac) {
    PadReportData r = makeReport(slot, static_cast<std::uint8_t>(model), 1, mac);
    r.motionTimestamp = timestamp;
    r.accelY = -1.0f;
    return r;
}

// Takes the report by value and returns the changed copy, so one base can serve several reports.
// Both contacts are replaced, and callers pass {} for the one they do not use.
PadReportData withTouches(PadReportData r, TouchContact first, TouchContact second) {
    r.touches[0] = first;
    r.touches[1] = second;
    return r;
}

QStringList linesOf(const QString& text) {
    return text.split(QLatin1Char('\n'));
}

// Every number in the text, read back; MAC octets and labels are skipped.
std::vector<double> numbersIn(const QString& text) {
    // A match needs a decimal point, so whole numbers such as the packet number or touch
    // coordinates are not returned, and neither are "inf" or "nan", which a caller has to look for
    // separately. The lookbehind keeps a match from starting right after a hex digit or a colon.
    // "X -0.500" gives -0.5.
    static const QRegularExpression number(QStringLiteral("(?<![0-9A-Fa-f:])[-+]?[0-9]+\\.[0-9]+"));
    std::vector<double> values;
    for (auto it = number.globalMatch(text); it.hasNext();)
        values.push_back(it.next().captured().toDouble());
    return values;
}

} // namespace

class ReportWindowTest : public WindowFixture {
    Q_OBJECT

private:
    DrawingWidget* canvas = nullptr;

    // The canvas pixels that are not the cleared black.
    std::vector<std::pair<QPoint, QRgb>> paintedPixels() const {
        // The scan runs row by row, so the pixels come out ordered by y and then x.
        std::vector<std::pair<QPoint, QRgb>> painted;
        for (int y = 0; y < canvas->height(); ++y)
            for (int x = 0; x < canvas->width(); ++x)
                if (canvas->pixelAt(x, y) != black)
                    painted.emplace_back(QPoint(x, y), canvas->pixelAt(x, y));
        return painted;
    }

    // The pixel a dot at touchpad position (x, y) lands on.
    QPoint canvasPixel(std::uint16_t x, std::uint16_t y) const {
        // The scale is width - 1, so position 1920 lands on the last column instead of one past
        // it, and the cast drops the fraction. On a canvas 300 wide, x = 960 gives 299 * 0.5 =
        // 149.5, hence column 149.
        const float fx = static_cast<float>(x) / 1920.0f;
        const float fy = static_cast<float>(y) / 942.0f;
        return {static_cast<int>(static_cast<float>(canvas->width() - 1) * fx),
                static_cast<int>(static_cast<float>(canvas->height() - 1) * fy)};
    }

private Q_SLOTS:
    void init() {
        QVERIFY(openWindow(Showing::Exposed, Ticks::ByHand));
        canvas = window->findChild<DrawingWidget*>(QStringLiteral("drawingSpace"));
        QVERIFY(canvas != nullptr);
        QVERIFY(canvas->width() > 100 && canvas->height() > 100);
    }

    void cleanup() {
        closeWindow();
        canvas = nullptr;
    }

    // --- text --------------------------------------------------------------------------------

    void everySlotShowsItsZeroedReportFromTheFirstTick() {
        // The one test that lets the real timer run, to show that it drives the ticks.
        // QTRY_COMPARE keeps the event loop turning until the text matches or its timeout ends.
        reportTimer->start();
        for (std::size_t i = 0; i < 4; ++i)
            QTRY_COMPARE(text(i), QStringLiteral("Pad %1\n").arg(i) + zeroedReport);
    }

    void reportShowsInItsOwnSlotInTheChosenView() {
        // Slot 2 gets different values with mixed signs on the axes, so a swapped axis, a wrong
        // sign or a wrong slot shows in the text.
        PadReportData r = padReport(2, DeviceModel::DS4, 1234567);
        r.accelX = 0.25f;
        r.accelY = -0.5f;
        r.accelZ = 1.0f;
        r.gyroPitch = 90.0f;
        r.gyroYaw = -45.0f;
        r.gyroRoll = 30.0f;
        deliver(r);
        tick();
        QStringList lines = linesOf(text(2));
        QCOMPARE(lines[0], QStringLiteral("Pad 2"));
        QCOMPARE(lines[1], QStringLiteral("Type: DS4 State: CONNECTED PacketNum: 1 Addr: "
                                          "AC:12:34:56:78:9A USB Battery: FULL"));
        QCOMPARE(lines[6], QStringLiteral("Accel: X +0.250 Y -0.500 Z +1.000 Gyro: P   +90.000 "
                                          "Y   -45.000 R   +30.000"));
        // After a single report the orientation is still the start pose, printed with the 1 last.
        // crossButtonResetsTheOrientation looks for this same line.
        QCOMPARE(lines[7], QStringLiteral("Quaternion: +0.000 +0.000 +0.000 +1.000 Beta: +10.000"));
        QCOMPARE(lines[10], QStringLiteral("Tracked 0: 0xFF     0     0 (   +0    +0)"));
        for (std::size_t i : {0u, 1u, 3u})
            QCOMPARE(text(i), QStringLiteral("Pad %1\n").arg(i) + zeroedReport);

        // The statistics view takes the averages: the report counts once, then no more.
        window->toggleMotionStats(2);
        // Must be ignored; the comparison of slots 0, 1 and 3 below shows that no other slot
        // changed its view.
        window->toggleMotionStats(4); // no such slot
        tick();
        lines = linesOf(text(2));
        // The count is 1 although a tick has already shown this report, because the raw view does
        // not take the averages. X and Z are printed with their signs turned, Y as it came. The
        // length is sqrt(0.25² + 0.5² + 1.0²) = 1.146, and the last two numbers match sqrt(0.25² +
        // 0.5²) / 1.146 = 0.488 and 1.0 / 1.146 = 0.873.
        QCOMPARE(lines[6], QStringLiteral("Acc(1): -0.250 -0.500 -1.000 (val: +1.146 spd: +1.146 "
                                          "vert: +0.488 +0.873)"));
        QCOMPARE(lines[7], QStringLiteral("Gyr(1):   -90.000   +45.000   +30.000 (angle:    +0.000 "
                                          "   +0.000    +0.000)"));
        // The rotation as an identity matrix, one row per line. The first two rows end in a space
        // and the third does not, and two empty lines follow.
        QCOMPARE(lines.mid(8),
                 QStringList({QStringLiteral("+1.000 +0.000 +0.000 "),
                              QStringLiteral("+0.000 +1.000 +0.000 "),
                              QStringLiteral("+0.000 +0.000 +1.000"), QString(), QString()}));
        // No report came between these ticks, so the count falls to 0: the statistics tick before
        // it took the average.
        tick();
        QVERIFY(linesOf(text(2))[6].startsWith(QStringLiteral("Acc(0): ")));
        for (std::size_t i : {0u, 1u, 3u})
            QCOMPARE(text(i), QStringLiteral("Pad %1\n").arg(i) + zeroedReport);

        window->toggleMotionStats(2);
        tick();
        QCOMPARE(linesOf(text(2))[7],
                 QStringLiteral("Quaternion: +0.000 +0.000 +0.000 +1.000 Beta: +10.000"));
    }

    void reportsDrawAsTheyWouldWithShaping() {
        // The boxes lay out their text unshaped, which is cheaper; it must not change a pixel.
        PadReportData r = padReport(0, DeviceModel::DS4, 1234567);
        // Infinity and a number near the float limit give the longest and most unusual strings a
        // line can hold, where a difference in character placement is most likely to show.
        r.accelX = std::numeric_limits<float>::infinity();
        r.gyroYaw = 3.4e38f;
        r.touches[0] = {1, 0x2A, 1919, 941};
        deliver(r);
        tick();
        QPlainTextEdit* shown = form->textEdits[0];
        QPlainTextEdit shaped;
        QFont font = shown->font();
        // Replaces the box's whole style strategy, which turns shaping back on. With the font
        // merely copied, both boxes would draw the same way and the comparison would prove
        // nothing.
        font.setStyleStrategy(QFont::PreferDefault);
        shaped.setFont(font);
        // Flags and size are copied too, so that wrapping and the visible part agree and shaping
        // is the one intended difference.
        shaped.setTextInteractionFlags(shown->textInteractionFlags());
        shaped.resize(shown->size());
        shaped.setPlainText(text(0));
        shaped.show();
        QVERIFY(QTest::qWaitForWindowExposed(&shaped));
        QCOMPARE(shown->viewport()->grab().toImage(), shaped.viewport()->grab().toImage());
    }

    void aLiveReportKeepsTheUsersScrollPosition() {
        // The report is longer than its box: a user who scrolls down to the motion lines keeps
        // seeing them while the report changes on every tick, and the text is still the whole
        // report.
        QPlainTextEdit* box = form->textEdits[1];
        // Asks for the report line at the top of the view instead of the scroll bar's value, which
        // may rightly change when a wrapped line above gains or loses a row. The point (2, 2) lies
        // just inside the top row.
        const auto firstShownLine = [box] {
            return box->cursorForPosition(QPoint(2, 2)).blockNumber();
        };
        // Gets exactly the reports the slot gets, the first one included, so that the text
        // expected at the end can be computed independently. Leaving one out would make the two
        // drift apart.
        MotionState expectedMotion;
        PadReportData r = turningReport(1, DeviceModel::DS4, 0);
        expectedMotion.update(r);
        deliver(r);
        tick();
        QScrollBar* bar = box->verticalScrollBar();
        QVERIFY2(bar->maximum() > 1, "the report fits its box; nothing to scroll");
        // The bottom is the hardest place to keep: setting the whole text anew would send the view
        // back to the top.
        bar->setValue(bar->maximum());
        const int scrolledTo = firstShownLine();
        QVERIFY(scrolledTo > 1);
        for (int i = 1; i < 30; ++i) {
            r = turningReport(1, DeviceModel::DS4, i);
            expectedMotion.update(r);
            deliver(r);
            tick();
            QCoreApplication::processEvents();
            QCOMPARE(firstShownLine(), scrolledTo);
        }
        // Tracking with both entries free: id 0xFF, positions and movements zero.
        const TrackedTouches none{{0xFF, 0xFF}, {0, 0}, {0, 0}, {0, 0}, {0, 0}};
        // The fourth argument chooses the view, false for raw and true for statistics. Comparing
        // the whole text shows that updating the box in pieces left no stale characters behind.
        QCOMPARE(text(1).toStdString(), padReportText(1, r, expectedMotion, false, none));
    }

    void reportForASlotBeyondTheFourTouchesNothing() {
        QSignalSpy dots(window.get(), &VarnelWindow::makeTouchpadDot);
        // 4 is the first number past the end, and 128 and 255 are values that would turn negative
        // in a signed byte.
        for (int slot : {4, 5, 128, 255}) {
            const auto s = static_cast<std::uint8_t>(slot);
            // Three reports with the same contacts, because a first report only picks them up;
            // were the slot followed, dots would come from the second one on.
            for (std::uint64_t i = 0; i < 3; ++i)
                deliver(withTouches(padReport(s, DeviceModel::DS4, 1000 + i * 4000),
                                    {1, 0x01, 100, 100}, {1, 0x02, 200, 200}));
        }
        tick();
        QCOMPARE(dots.count(), 0);
        for (std::size_t i = 0; i < 4; ++i)
            QCOMPARE(text(i), QStringLiteral("Pad %1\n").arg(i) + zeroedReport);
        // Slot 0 still starts its tracking from scratch: picked up, then the first dot.
        deliver(withTouches(padReport(0, DeviceModel::DS4, 1000), {1, 0x01, 100, 100}, {}));
        QCOMPARE(dots.count(), 0);
        deliver(withTouches(padReport(0, DeviceModel::DS4, 5000), {1, 0x01, 100, 100}, {}));
        QCOMPARE(dots.count(), 1);
    }

    // --- touch tracking ----------------------------------------------------------------------

    void touchTracking_data() {
        QTest::addColumn<std::vector<PadReportData>>("reports");
        QTest::addColumn<std::vector<int>>("dotsAfter");   // dot count after each report
        QTest::addColumn<QList<QVariantList>>("lastDots"); // colour, x, y of the last report's
        QTest::addColumn<QStringList>("tracked");          // the two Tracked lines at the end

        auto ds4 = [](std::uint64_t i, TouchContact a, TouchContact b) {
            return withTouches(padReport(0, DeviceModel::DS4, 1000 + i * 4000), a, b);
        };
        // The same float division by the touchpad's size that the expected signal arguments go
        // through, giving fractions from 0 to 1 and not canvas pixels.
        auto dot = [](QRgb colour, float x, float y) {
            return QVariantList{QVariant::fromValue(colour), x / 1920.0f, y / 942.0f};
        };

        // The movement in brackets is new minus old: 110 - 100 = +10 and 190 - 200 = -10.
        QTest::newRow("new contact is picked up without a dot, dots follow")
            << std::vector{ds4(0, {1, 0x05, 100, 200}, {}), ds4(1, {1, 0x05, 110, 190}, {})}
            << std::vector{0, 1} << QList<QVariantList>{dot(blue, 110, 190)}
            << QStringList{QStringLiteral("Tracked 0: 0x05   110   190 (  +10   -10)"),
                           QStringLiteral("Tracked 1: 0xFF     0     0 (   +0    +0)")};
        // Picking up a contact stores its id and position but not a movement, so entry 0 shows id
        // 0x06 at 300, 400 beside the +10 -10 left by id 0x05.
        QTest::newRow("lift frees the entry and a new id takes it in the same report")
            << std::vector{ds4(0, {1, 0x05, 100, 200}, {}), ds4(1, {1, 0x05, 110, 190}, {}),
                           ds4(2, {0, 0x05, 110, 190}, {1, 0x06, 300, 400})}
            << std::vector{0, 1, 1} << QList<QVariantList>{}
            << QStringList{QStringLiteral("Tracked 0: 0x06   300   400 (  +10   -10)"),
                           QStringLiteral("Tracked 1: 0xFF     0     0 (   +0    +0)")};
        QTest::newRow("the new id's dots start with the next report")
            << std::vector{ds4(0, {1, 0x05, 100, 200}, {}),
                           ds4(1, {0, 0x05, 100, 200}, {1, 0x06, 300, 400}),
                           ds4(2, {0, 0x05, 0, 0}, {1, 0x06, 295, 402})}
            << std::vector{0, 0, 1} << QList<QVariantList>{dot(blue, 295, 402)}
            << QStringList{QStringLiteral("Tracked 0: 0x06   295   402 (   -5    +2)"),
                           QStringLiteral("Tracked 1: 0xFF     0     0 (   +0    +0)")};
        // The second contact with id 0x09 must not take the free entry 1, or one finger would draw
        // in both colours. Entry 0 follows the first match, 10, 20 to 11, 22.
        QTest::newRow("two active contacts with one id: only entry 0 takes it")
            << std::vector{ds4(0, {1, 0x09, 10, 20}, {1, 0x09, 30, 40}),
                           ds4(1, {1, 0x09, 11, 22}, {1, 0x09, 33, 44})}
            << std::vector{0, 1} << QList<QVariantList>{dot(blue, 11, 22)}
            << QStringList{QStringLiteral("Tracked 0: 0x09    11    22 (   +1    +2)"),
                           QStringLiteral("Tracked 1: 0xFF     0     0 (   +0    +0)")};
        // The second report lists the contacts the other way round. Matching by position in the
        // report would give jumps of 1600; matching by id gives +50 +20 and -100 -100, and the
        // dots come in entry order, blue first.
        QTest::newRow("two contacts, blue and red, followed by id whatever their order")
            << std::vector{ds4(0, {1, 0x01, 100, 100}, {1, 0x02, 1800, 900}),
                           ds4(1, {1, 0x02, 1700, 800}, {1, 0x01, 150, 120})}
            << std::vector{0, 2} << QList<QVariantList>{dot(blue, 150, 120), dot(red, 1700, 800)}
            << QStringList{QStringLiteral("Tracked 0: 0x01   150   120 (  +50   +20)"),
                           QStringLiteral("Tracked 1: 0x02  1700   800 ( -100  -100)")};
        // A freed entry gets id 0xFF but keeps its last position, so 100, 100 is still printed.
        // The other contact stays in entry 1 and stays red.
        QTest::newRow("entry 1 keeps its contact while entry 0's lifts")
            << std::vector{ds4(0, {1, 0x01, 100, 100}, {1, 0x02, 1800, 900}),
                           ds4(1, {0, 0x01, 100, 100}, {1, 0x02, 1810, 905})}
            << std::vector{0, 1} << QList<QVariantList>{dot(red, 1810, 905)}
            << QStringList{QStringLiteral("Tracked 0: 0xFF   100   100 (   +0    +0)"),
                           QStringLiteral("Tracked 1: 0x02  1810   905 (  +10    +5)")};
        QTest::newRow("an id missing from the report frees its entry")
            << std::vector{ds4(0, {1, 0x01, 100, 100}, {}), ds4(1, {1, 0x03, 500, 600}, {})}
            << std::vector{0, 0} << QList<QVariantList>{}
            << QStringList{QStringLiteral("Tracked 0: 0x03   500   600 (   +0    +0)"),
                           QStringLiteral("Tracked 1: 0xFF     0     0 (   +0    +0)")};
        // Both reports carry id 0x05. If the DS3 report had been followed, the DS4 one would
        // continue that contact and send a dot.
        QTest::newRow("contacts of other models are not followed")
            << std::vector{withTouches(padReport(0, DeviceModel::DS3, 1000), {1, 0x05, 1, 2}, {}),
                           ds4(1, {1, 0x05, 3, 4}, {})}
            << std::vector{0, 0} << QList<QVariantList>{}
            << QStringList{QStringLiteral("Tracked 0: 0x05     3     4 (   +0    +0)"),
                           QStringLiteral("Tracked 1: 0xFF     0     0 (   +0    +0)")};
    }

    void touchTracking() {
        QFETCH(std::vector<PadReportData>, reports);
        QFETCH(std::vector<int>, dotsAfter);
        QFETCH(QList<QVariantList>, lastDots);
        QFETCH(QStringList, tracked);

        QSignalSpy dots(window.get(), &VarnelWindow::makeTouchpadDot);
        for (std::size_t i = 0; i < reports.size(); ++i) {
            // Marks where the last report's dots begin, so they can be compared apart from the
            // earlier ones.
            const qsizetype before = dots.count();
            deliver(reports[i]);
            QCOMPARE(dots.count(), dotsAfter[i]);
            if (i + 1 == reports.size()) {
                QCOMPARE(dots.count() - before, lastDots.size());
                for (qsizetype d = 0; d < lastDots.size(); ++d) {
                    const QVariantList& got = dots.at(before + d);
                    QCOMPARE(got.at(0).value<QRgb>(), lastDots[d].at(0).value<QRgb>());
                    QCOMPARE(got.at(1).toFloat(), lastDots[d].at(1).toFloat());
                    QCOMPARE(got.at(2).toFloat(), lastDots[d].at(2).toFloat());
                }
            }
        }
        // Reports alone do not change the text; the Tracked lines show the entries' state once a
        // tick has rendered it.
        tick();
        const QStringList lines = linesOf(text(0));
        QCOMPARE(lines.mid(10, 2), tracked);
    }

    void dotsReachTheCanvasInTheEntrysColour() {
        // Corners and the middle of the touchpad: fractions 0, 1 and 0.5 of the canvas.
        deliver(withTouches(padReport(0, DeviceModel::DS4, 1000), {1, 0x01, 0, 0},
                            {1, 0x02, 1920, 942}));
        deliver(withTouches(padReport(0, DeviceModel::DS4, 5000), {1, 0x01, 0, 0},
                            {1, 0x02, 1920, 942}));
        deliver(withTouches(padReport(0, DeviceModel::DS4, 9000), {1, 0x01, 960, 471},
                            {1, 0x02, 1920, 942}));
        // Queued: nothing is on the canvas until the handler has returned and events run.
        QVERIFY(paintedPixels().empty());
        QCoreApplication::processEvents();

        const int right = canvas->width() - 1, bottom = canvas->height() - 1;
        const QPoint middle = canvasPixel(960, 471);
        QCOMPARE(middle, QPoint(right / 2, bottom / 2));
        const std::vector<std::pair<QPoint, QRgb>> expected{
            {QPoint(0, 0), blue}, {middle, blue}, {QPoint(right, bottom), red}};
        std::vector<std::pair<QPoint, QRgb>> painted = paintedPixels();
        std::sort(painted.begin(), painted.end(), [](const auto& a, const auto& b) {
            return std::pair(a.first.y(), a.first.x()) < std::pair(b.first.y(), b.first.x());
        });
        QCOMPARE(painted.size(), expected.size());
        for (std::size_t i = 0; i < expected.size(); ++i) {
            QCOMPARE(painted[i].first, expected[i].first);
            QCOMPARE(painted[i].second, expected[i].second);
        }

        // Both entries on one spot: the colours are OR-ed.
        deliver(withTouches(padReport(0, DeviceModel::DS4, 13000), {1, 0x01, 1920, 942},
                            {1, 0x02, 1920, 942}));
        QCoreApplication::processEvents();
        // 0xFF0000FF | 0xFFFF0000 = 0xFFFF00FF. The order in which the two dots arrive does not
        // matter.
        QCOMPARE(canvas->pixelAt(right, bottom), blue | red);
    }

    // --- touchpad click and cross button ---------------------------------------------------

    void touchpadClickClearsTheCanvasOnEveryTick_data() {
        QTest::addColumn<bool>("statistics");
        QTest::addColumn<int>("slot");
        // The numeric value of DeviceModel: 1 is DS3 and 2 is DS4.
        QTest::addColumn<int>("model");
        QTest::addColumn<bool>("clears");
        QTest::newRow("DS4, raw view") << false << 0 << 2 << true;
        QTest::newRow("DS4, statistics view") << true << 0 << 2 << true;
        QTest::newRow("DS4 in the last slot") << false << 3 << 2 << true;
        QTest::newRow("DS3 has no touchpad") << false << 1 << 1 << false;
    }

    void touchpadClickClearsTheCanvasOnEveryTick() {
        QFETCH(bool, statistics);
        QFETCH(int, slot);
        QFETCH(int, model);
        QFETCH(bool, clears);
        const auto s = static_cast<std::size_t>(slot);
        if (statistics)
            window->toggleMotionStats(s);

        PadReportData r =
            padReport(static_cast<std::uint8_t>(slot), static_cast<DeviceModel>(model), 1000);
        // Delivered once and then ticked three times: the slot keeps its latest report, so a click
        // that is still held clears the canvas again on each tick.
        r.touchButton = 0x01;
        deliver(r);
        for (int round = 0; round < 3; ++round) {
            // A new column each round, so in the row that must not clear, the white pixel seen is
            // the one just drawn.
            canvas->setDotAbsolute(white, 5 + round, 7);
            tick();
            QCOMPARE(canvas->pixelAt(5 + round, 7), clears ? black : white);
        }

        // Released: the canvas keeps what is drawn.
        r.touchButton = 0xFE;
        r.motionTimestamp = 5000;
        deliver(r);
        canvas->setDotAbsolute(white, 20, 21);
        tick();
        tick();
        QCOMPARE(canvas->pixelAt(20, 21), white);
    }

    void crossButtonResetsTheOrientation_data() {
        QTest::addColumn<int>("model");
        QTest::addColumn<int>("cross");
        QTest::addColumn<bool>("resets");
        // 101 and 102 lie on either side of the threshold, 102 being 0.4 of 255; 255 is a fully
        // pressed button. Both models must behave alike.
        for (const int model : {1, 2}) {
            const char* name = model == 1 ? "DS3" : "DS4";
            QTest::addRow("%s, cross at 101 does nothing", name) << model << 101 << false;
            QTest::addRow("%s, cross at 102 resets", name) << model << 102 << true;
            QTest::addRow("%s, cross at 255 resets", name) << model << 255 << true;
        }
    }

    void crossButtonResetsTheOrientation() {
        QFETCH(int, model);
        QFETCH(int, cross);
        QFETCH(bool, resets);
        const auto m = static_cast<DeviceModel>(model);

        // Twin motion state fed the same reports: what the slot shows without any reset.
        MotionState twin;
        // Declared outside the loop because the report with the cross pressed is the last turning
        // report with two fields changed, and the expected texts below need it too.
        PadReportData r{};
        for (int i = 0; i < 40; ++i) {
            r = turningReport(0, m, i);
            deliver(r);
            twin.update(r);
        }
        r.analogCross = static_cast<std::uint8_t>(cross);
        r.motionTimestamp += 4000;
        deliver(r);
        twin.update(r);

        // The tick that sees the cross shows the state before the reset; the next one after it.
        tick();
        tick();
        const QStringList raw = linesOf(text(0));
        // The raw ticks before this left the averages untaken, so the statistics tick covers the
        // whole run of reports, as the twin's does, whose averages were never taken either.
        window->toggleMotionStats(0);
        tick();
        const QStringList statistics = linesOf(text(0));

        // Does by hand on the twin what the window does on the tick: the orientation and the
        // displayed angles are separate state, and both must go back to zero.
        if (resets) {
            twin.resetOrientation();
            twin.setDisplayedAngles(0.0f, 0.0f, 0.0f);
        }
        const TrackedTouches none{{0xFF, 0xFF}, {0, 0}, {0, 0}, {0, 0}, {0, 0}};
        QCOMPARE(raw[7],
                 linesOf(QString::fromStdString(padReportText(0, r, twin, false, none)))[7]);
        const QStringList twinStatistics =
            linesOf(QString::fromStdString(padReportText(0, r, twin, true, none)));
        QCOMPARE(statistics[7], twinStatistics[7]);

        const bool atAngleZero =
            statistics[7].endsWith(QStringLiteral("(angle:    +0.000    +0.000    +0.000)"));
        // Checked in both directions: without a reset the angles must not be zero, which proves
        // that the forty reports did turn the pad and that the reset rows do not pass by accident.
        QCOMPARE(atAngleZero, resets);
        if (m == DeviceModel::DS4) {
            const bool atStartPose =
                raw[7] == QStringLiteral("Quaternion: +0.000 +0.000 +0.000 +1.000 Beta: +10.000");
            QCOMPARE(atStartPose, resets);
        }
    }

    // --- extreme floats ----------------------------------------------------------------------

    void extremeFloatsFormatAndTheSlotRecoversAfterAReset_data() {
        QTest::addColumn<float>("poison");
        // The expected text before any padding to the wider gyro column.
        QTest::addColumn<QString>("printed"); // how the raw Accel line shows it
        QTest::addColumn<int>("model");
        QTest::addColumn<bool>("gap"); // else a controller change
        QTest::addColumn<bool>("statistics");
        const struct {
            const char* name;
            float value;
            const char* printed;
        } poisons[] = {
            {"huge", 3.4e38f, "+339999995214436424907732413799364296704.000"},
            {"infinite", std::numeric_limits<float>::infinity(), " +inf"},
            {"negative infinite", -std::numeric_limits<float>::infinity(), " -inf"},
            {"NaN", std::numeric_limits<float>::quiet_NaN(), " +nan"},
        };
        // Four values, two models, two kinds of reset and two views make 32 rows.
        for (const auto& poison : poisons)
            for (const int model : {1, 2})
                for (const bool gap : {true, false})
                    for (const bool statistics : {false, true})
                        QTest::addRow("%s, %s, then a %s, %s view", poison.name,
                                      model == 1 ? "DS3" : "DS4", gap ? "gap" : "controller change",
                                      statistics ? "statistics" : "raw")
                            << poison.value << QString::fromLatin1(poison.printed) << model << gap
                            << statistics;
    }

    void extremeFloatsFormatAndTheSlotRecoversAfterAReset() {
        QFETCH(float, poison);
        QFETCH(QString, printed);
        QFETCH(int, model);
        QFETCH(bool, gap);
        QFETCH(bool, statistics);
        const auto m = static_cast<DeviceModel>(model);
        // Slot 1 gets the corrupt reports; slot 2 the same stream with zeros in their place.
        if (statistics) {
            window->toggleMotionStats(1);
            window->toggleMotionStats(2);
        }
        // Takes a copy, so setting the slot does not reach the caller's report. Both slots see the
        // same stream except during the corrupt reports.
        auto both = [this](PadReportData r) {
            r.slot = 1;
            deliver(r);
            r.slot = 2;
            deliver(r);
        };

        // One counter runs through all three phases, 0 to 19 ordinary, 20 to 22 corrupt and 23 to
        // 79 after the reset, so that the turning motion goes on without a jump of its own.
        int i = 0;
        for (; i < 20; ++i) {
            both(turningReport(0, m, i));
            if (i % 4 == 3)
                tick();
        }
        for (; i < 23; ++i) {
            PadReportData corrupt = turningReport(1, m, i);
            corrupt.accelX = corrupt.accelY = corrupt.accelZ = poison;
            corrupt.gyroPitch = corrupt.gyroYaw = corrupt.gyroRoll = poison;
            corrupt.touches[0] = {1, 0x01, 10, 10};
            deliver(corrupt);
            // Copied from the corrupt report, so the timestamp and the touch contact agree and the
            // six motion values are all that differs between the slots.
            PadReportData clean = corrupt;
            clean.slot = 2;
            clean.accelX = clean.accelY = clean.accelZ = 0.0f;
            clean.gyroPitch = clean.gyroYaw = clean.gyroRoll = 0.0f;
            deliver(clean);
            tick();
            const QStringList lines = linesOf(text(1));
            if (!statistics) {
                // The gyro column is at least 9 characters wide: " +inf" has 5 and gets 4 more
                // spaces, while the long number already exceeds 9 and is printed in full.
                const QString wide = printed.size() < 9
                                         ? QString(9 - printed.size(), QLatin1Char(' ')) + printed
                                         : printed;
                QCOMPARE(lines[6], QStringLiteral("Accel: X ") + printed + QStringLiteral(" Y ") +
                                       printed + QStringLiteral(" Z ") + printed +
                                       QStringLiteral(" Gyro: P ") + wide + QStringLiteral(" Y ") +
                                       wide + QStringLiteral(" R ") + wide);
            }
            // Checked in both views: even with the longest numbers the report is complete to its
            // last empty line and has not been cut off.
            QVERIFY(text(1).endsWith(QStringLiteral("\n\n")));
        }

        // The reset, then ordinary reports at the usual pace of about four per tick.
        const std::uint64_t skip = gap ? 2000000 : 0;
        const Mac& mac = gap ? padMac : otherMac;
        for (; i < 80; ++i) {
            PadReportData r = turningReport(0, m, i, mac);
            r.motionTimestamp += skip;
            both(r);
            if (i % 4 == 3)
                tick();
        }
        // The loop's last report, i = 79, was already ticked because 79 % 4 is 3, so this tick has
        // no new reports and also covers the statistics view with a count of zero.
        tick();

        const QString shown = text(1);
        // Has to look at the text itself, since numbersIn() does not match these words and would
        // pass over them.
        QVERIFY2(!shown.contains(QStringLiteral("nan")) && !shown.contains(QStringLiteral("inf")),
                 qPrintable(shown));
        const std::vector<double> values = numbersIn(shown);
        // Guards the loop below, which would pass on an empty list if the report were missing or
        // its numbers could not be read.
        QVERIFY(values.size() > 20);
        // A million is well above what ordinary reports print and far below anything left over
        // from 3.4e38, so a finite but spoiled value fails as well.
        for (const double value : values)
            QVERIFY2(std::isfinite(value) && std::fabs(value) < 1e6, qPrintable(shown));
        // A new controller starts from nothing, so nothing of the corrupt reports is left.
        if (!gap)
            QCOMPARE(linesOf(shown).mid(1), linesOf(text(2)).mid(1));
    }
};

// The generated main calls initMain() before it creates the application. The include after it
// brings in the moc output, which a Q_OBJECT class defined in a .cpp file needs in order to link.
QTEST_MAIN(ReportWindowTest)
#include "ReportWindowTest.moc"
