// The row of controller previews on the offscreen platform: where each preview sits beside its
// slot's text, the orientation it is handed on each report tick, clicks that switch the slot's
// report between its raw and statistics views, and what the window leaves of the shared
// rendering objects when it goes or fails to come up. The report timer is stopped so each test
// ticks by hand.

#include "Direct3DPlatform.h"
#include "ErrorCodeException.h"
#include "GlobalD3DDevice.h"
#include "LoopbackPeer.h"
#include "MatrixMath.h"
#include "MotionState.h"
#include "TriangleRenderWidget.h"
#include "VarnelWindow.h"
#include "WindowFixture.h"
#include "software/SoftwareDirect3D.h"

#include <QHBoxLayout>
#include <QPlainTextEdit>
#include <QSignalSpy>
#include <QTest>

#include <algorithm>
#include <array>
#include <cmath>
#include <memory>
#include <utility>
#include <vector>

using namespace nem;

namespace {

// Each slot's own controller turning, each at its own pitch rate.
PadReportData slotTurningReport(std::uint8_t slot, DeviceModel model, int i) {
    Mac mac = padMac;
    mac[5] = static_cast<std::uint8_t>(mac[5] + slot);
    return turningReport(slot, model, i, mac, 60.0f + 10.0f * static_cast<float>(slot));
}

// The model each slot holds in the tests that feed all four.
constexpr std::array<DeviceModel, 4> slotModels = {DeviceModel::DS4, DeviceModel::DS3,
                                                   DeviceModel::DS4, DeviceModel::DS3};

float largestDifference(const D3DMATRIX& a, const D3DMATRIX& b) {
    float largest = 0.0f;
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c)
            largest = std::max(largest, std::fabs(a.m[r][c] - b.m[r][c]));
    return largest;
}

// The view a slot's report shows, read from its seventh line.
enum class View { Raw, Statistics, Unknown };

View viewOf(const QString& text) {
    const QStringList lines = text.split(QLatin1Char('\n'));
    if (lines.size() < 7)
        return View::Unknown;
    if (lines[6].startsWith(QStringLiteral("Accel: ")))
        return View::Raw;
    if (lines[6].startsWith(QStringLiteral("Acc(")))
        return View::Statistics;
    return View::Unknown;
}

// Hands out software Direct3D objects, keeping a reference of its own to the latest so a test
// can see how many references others still hold; or, refusing, hands out none at all.
class Direct3DWatch {
public:
    explicit Direct3DWatch(bool refuse = false) {
        previous = setDirect3DSource([this, refuse](unsigned sdkVersion) -> IDirect3D9* {
            ++created;
            if (refuse)
                return nullptr;
            IDirect3D9* object = createSoftwareDirect3D(sdkVersion);
            if (object != nullptr) {
                object->AddRef();
                forgetLatest();
                latest = object;
            }
            return object;
        });
    }
    ~Direct3DWatch() {
        setDirect3DSource(std::move(previous));
        forgetLatest();
    }
    Direct3DWatch(const Direct3DWatch&) = delete;
    Direct3DWatch& operator=(const Direct3DWatch&) = delete;

    // References to the latest object held by everyone but this watch.
    unsigned long othersReferences() const {
        if (latest == nullptr)
            return 0;
        latest->AddRef();
        return latest->Release() - 1;
    }

    int created = 0; // objects asked for

private:
    void forgetLatest() {
        if (latest != nullptr)
            latest->Release();
        latest = nullptr;
    }

    IDirect3D9* latest = nullptr;
    Direct3DSource previous;
};

} // namespace

class PreviewRowTest : public WindowFixture {
    Q_OBJECT

private:
    std::array<QHBoxLayout*, 4> rows{};
    std::array<TriangleRenderWidget*, 4> previews{};

    std::array<View, 4> views() const {
        return {viewOf(text(0)), viewOf(text(1)), viewOf(text(2)), viewOf(text(3))};
    }

private Q_SLOTS:
    void init() {
        QVERIFY(openWindow(Showing::Exposed, Ticks::ByHand));
        for (std::size_t i = 0; i < 4; ++i) {
            rows[i] = window->findChild<QHBoxLayout*>(QStringLiteral("layout%1").arg(i + 1));
            QVERIFY(rows[i] != nullptr);
            QCOMPARE(rows[i]->count(), 2);
            previews[i] = qobject_cast<TriangleRenderWidget*>(rows[i]->itemAt(1)->widget());
            QVERIFY(previews[i] != nullptr);
        }
    }

    void cleanup() {
        closeWindow();
        rows.fill(nullptr);
        previews.fill(nullptr);
    }

    // --- layout ------------------------------------------------------------------------------

    void eachRowHoldsItsTextThenItsPreview() {
        QWidget* central = window->centralWidget();
        QCOMPARE(window->findChildren<GlobalD3DDevice*>().size(), 1);
        QCOMPARE(window->findChildren<TriangleRenderWidget*>().size(), 4);
        for (std::size_t i = 0; i < 4; ++i) {
            QCOMPARE(rows[i]->itemAt(0)->widget(), form->textEdits[i]);
            TriangleRenderWidget* preview = previews[i];
            QCOMPARE(preview->parentWidget(), central);
            QCOMPARE(preview->minimumSize(), QSize(50, 50));
            QCOMPARE(preview->sizePolicy().horizontalPolicy(), QSizePolicy::Expanding);
            QCOMPARE(preview->sizePolicy().verticalPolicy(), QSizePolicy::Expanding);
            QCOMPARE(preview->sizePolicy().horizontalStretch(), 0);
            QCOMPARE(preview->sizePolicy().verticalStretch(), 0);
            QVERIFY(preview->isVisible());

            // On screen: right of the text, on the same row, and a row below the one before.
            const QRect textArea = form->textEdits[i]->geometry();
            const QRect area = preview->geometry();
            QVERIFY2(area.left() > textArea.right(), qPrintable(QStringLiteral("slot %1").arg(i)));
            QVERIFY(area.top() <= textArea.bottom() && area.bottom() >= textArea.top());
            if (i > 0)
                QVERIFY(area.top() > previews[i - 1]->geometry().bottom());
        }
    }

    void previewNeverSmallerThanFiftyPixels_data() {
        QTest::addColumn<QSize>("windowSize");
        QTest::newRow("initial size") << QSize(871, 843);
        QTest::newRow("as small as it goes") << QSize(1, 1);
        QTest::newRow("narrow and tall") << QSize(1, 1400);
        QTest::newRow("wide and low") << QSize(1800, 1);
        QTest::newRow("large") << QSize(1600, 1200);
    }

    void previewNeverSmallerThanFiftyPixels() {
        QFETCH(QSize, windowSize);
        window->resize(windowSize);
        QCoreApplication::processEvents();
        for (std::size_t i = 0; i < 4; ++i) {
            const QRect area = previews[i]->geometry();
            QVERIFY2(area.width() >= 50 && area.height() >= 50,
                     qPrintable(QStringLiteral("slot %1 is %2 x %3")
                                    .arg(i)
                                    .arg(area.width())
                                    .arg(area.height())));
            QVERIFY(window->centralWidget()->rect().contains(area));
            QVERIFY(area.left() > form->textEdits[i]->geometry().right());
        }
    }

    // --- orientation -------------------------------------------------------------------------

    void previewGetsItsSlotsMatrixOnEachTick() {
        // The same reports fed to motion states of our own give the matrices to expect.
        std::array<MotionState, 4> expected;
        for (std::size_t i = 0; i < 4; ++i)
            QCOMPARE(largestDifference(previews[i]->rotation(), identityMatrix()), 0.0f);

        int n = 0;
        for (int batch = 0; batch < 3; ++batch) {
            for (int k = 0; k < 40; ++k, ++n) {
                for (std::uint8_t s = 0; s < 4; ++s) {
                    // Slot 3 stays still, so one preview must keep showing the start pose.
                    if (s == 3)
                        continue;
                    const PadReportData r = slotTurningReport(s, slotModels[s], n);
                    deliver(r);
                    expected[s].update(r);
                }
            }
            // Between ticks the previews keep the matrix of the last tick.
            const std::array<D3DMATRIX, 4> before = {
                previews[0]->rotation(), previews[1]->rotation(), previews[2]->rotation(),
                previews[3]->rotation()};
            for (std::size_t i = 0; i < 4; ++i)
                QCOMPARE(largestDifference(previews[i]->rotation(), before[i]), 0.0f);

            tick();
            for (std::size_t i = 0; i < 4; ++i) {
                const D3DMATRIX want = expected[i].previewMatrix();
                QVERIFY2(largestDifference(previews[i]->rotation(), want) < 1e-6f,
                         qPrintable(QStringLiteral("slot %1, batch %2").arg(i).arg(batch)));
                if (i < 3) {
                    QVERIFY2(largestDifference(want, before[i]) > 1e-3f,
                             qPrintable(QStringLiteral("slot %1 did not turn").arg(i)));
                }
            }
        }
        QCOMPARE(largestDifference(previews[3]->rotation(), identityMatrix()), 0.0f);
    }

    void crossButtonResetShowsInThePreviewOfTheSameTick() {
        for (int n = 0; n < 60; ++n)
            deliver(slotTurningReport(0, DeviceModel::DS4, n));
        tick();
        const D3DMATRIX turned = previews[0]->rotation();
        QVERIFY(largestDifference(turned, identityMatrix()) > 1e-2f);

        PadReportData pressed = slotTurningReport(0, DeviceModel::DS4, 60);
        pressed.gyroPitch = pressed.gyroYaw = pressed.gyroRoll = 0.0f;
        pressed.analogCross = 255;
        deliver(pressed);
        tick();
        // The text of this tick still shows the turned pose; the preview already the start pose.
        QVERIFY(!text(0).contains(QStringLiteral("Quaternion: +0.000 +0.000 +0.000 +1.000")));
        QVERIFY(largestDifference(previews[0]->rotation(), identityMatrix()) < 1e-5f);
    }

    void crossHeldKeepsThePreviewAtStartWhenAFrameTakesReports() {
        // A preview that begins a frame takes the reports waiting in the ring first; while Cross
        // is held they must not turn it away from the start pose between two ticks.
        auto crossHeld = [](int from, int count) {
            std::vector<PadReportData> reports;
            for (int n = from; n < from + count; ++n) {
                PadReportData r = slotTurningReport(0, DeviceModel::DS4, n);
                r.packetNumber = static_cast<std::uint32_t>(n + 1);
                r.analogCross = 255;
                reports.push_back(r);
            }
            return reports;
        };
        LoopbackPeer server;
        server.setReports(crossHeld(0, 40));
        window->setServer(0x7F000001, server.port());
        window->setDataSlots({true, false, false, false});
        QTest::mouseClick(form->startButton, Qt::LeftButton);
        QTRY_VERIFY_WITH_TIMEOUT(window->viewerCounts()[0].offered >= 40, 10000);
        tick();
        QVERIFY(largestDifference(previews[0]->rotation(), identityMatrix()) < 1e-5f);

        // The next request cycle brings reports that turn on, Cross still held.
        const std::uint64_t offered = window->viewerCounts()[0].offered;
        server.setReports(crossHeld(40, 40));
        QTRY_VERIFY_WITH_TIMEOUT(window->viewerCounts()[0].offered >= offered + 40, 10000);
        Q_EMIT previews[0]->frameBegun();
        QVERIFY(window->viewerCounts()[0].handled >= offered + 40); // the frame took them
        QVERIFY(largestDifference(previews[0]->rotation(), identityMatrix()) < 1e-5f);
        QTest::mouseClick(form->stopButton, Qt::LeftButton);
    }

    // --- clicks ------------------------------------------------------------------------------

    void clicksOnAPreviewSwitchOnlyItsSlotsView_data() {
        QTest::addColumn<QList<int>>("buttons"); // Qt::MouseButton values, clicked in order
        QTest::addColumn<bool>("statistics");
        QTest::newRow("left click shows statistics") << QList<int>{Qt::LeftButton} << true;
        QTest::newRow("second left click returns to raw")
            << QList<int>{Qt::LeftButton, Qt::LeftButton} << false;
        QTest::newRow("third left click shows statistics again")
            << QList<int>{Qt::LeftButton, Qt::LeftButton, Qt::LeftButton} << true;
        QTest::newRow("right click changes nothing") << QList<int>{Qt::RightButton} << false;
        QTest::newRow("middle click changes nothing") << QList<int>{Qt::MiddleButton} << false;
        QTest::newRow("right click keeps statistics")
            << QList<int>{Qt::LeftButton, Qt::RightButton} << true;
    }

    void clicksOnAPreviewSwitchOnlyItsSlotsView() {
        QFETCH(QList<int>, buttons);
        QFETCH(bool, statistics);
        for (std::size_t slot = 0; slot < 4; ++slot) {
            for (int n = 0; n < 5; ++n)
                deliver(slotTurningReport(static_cast<std::uint8_t>(slot), slotModels[slot], n));
        }
        tick();
        QCOMPARE(views(), (std::array<View, 4>{View::Raw, View::Raw, View::Raw, View::Raw}));

        for (std::size_t slot = 0; slot < 4; ++slot) {
            QSignalSpy clicked(previews[slot], &TriangleRenderWidget::mouseClicked);
            for (int button : buttons) {
                QTest::mouseClick(previews[slot], static_cast<Qt::MouseButton>(button),
                                  Qt::NoModifier, QPoint(20, 20));
            }
            // The view changes on the next tick, not at the click.
            QCOMPARE(viewOf(text(slot)), View::Raw);
            tick();
            std::array<View, 4> want{View::Raw, View::Raw, View::Raw, View::Raw};
            want[slot] = statistics ? View::Statistics : View::Raw;
            QCOMPARE(views(), want);
            QCOMPARE(clicked.size(), static_cast<qsizetype>(std::count(
                                         buttons.begin(), buttons.end(), int{Qt::LeftButton})));

            // Back to raw for the next slot, through the window's own slot.
            if (statistics)
                window->previewWidgetClicked(previews[slot]);
            tick();
        }
    }

    void aWidgetThatIsNoneOfTheFourIsIgnored() {
        auto* device = window->findChild<GlobalD3DDevice*>();
        QVERIFY(device != nullptr);
        QWidget elsewhere;
        elsewhere.resize(200, 200);
        auto* stranger = new TriangleRenderWidget(device, &elsewhere);
        stranger->resize(100, 100);
        connect(stranger, &TriangleRenderWidget::mouseClicked, window.get(),
                &VarnelWindow::previewWidgetClicked);
        elsewhere.show();
        QVERIFY(QTest::qWaitForWindowExposed(&elsewhere));

        const std::array<View, 4> allRaw{View::Raw, View::Raw, View::Raw, View::Raw};
        QSignalSpy clicked(stranger, &TriangleRenderWidget::mouseClicked);
        QTest::mouseClick(stranger, Qt::LeftButton, Qt::NoModifier, QPoint(10, 10));
        QCOMPARE(clicked.size(), 1);
        tick();
        QCOMPARE(views(), allRaw);
        window->previewWidgetClicked(nullptr);
        tick();
        QCOMPARE(views(), allRaw);
    }

    // --- shared rendering objects ------------------------------------------------------------

    void closingTheWindowLeavesNoReferenceToTheDirect3DObject() {
        cleanup(); // the window of init holds the process-wide object already
        Direct3DWatch watch;
        window = std::make_unique<VarnelWindow>();
        window->show();
        QVERIFY(QTest::qWaitForWindowExposed(window.get()));
        QTest::qWait(50); // a few frames drawn
        QCOMPARE(watch.created, 1);
        QVERIFY(watch.othersReferences() >= 1);

        window.reset();
        QCOMPARE(watch.othersReferences(), 0ul);

        // The next window starts from a new object.
        window = std::make_unique<VarnelWindow>();
        QCOMPARE(watch.created, 2);
        window.reset();
        QCOMPARE(watch.othersReferences(), 0ul);
    }

    void noDirect3DMeansNoWindow() {
        cleanup();
        {
            Direct3DWatch watch(true);
            bool thrown = false;
            try {
                VarnelWindow refused;
            } catch (const DirectXErrorCodeException&) {
                thrown = true;
            }
            QVERIFY(thrown);
            QCOMPARE(watch.created, 1);
        }
        // Nothing of the failed attempt stays in the way of the next window.
        Direct3DWatch watch;
        window = std::make_unique<VarnelWindow>();
        QCOMPARE(watch.created, 1);
        QCOMPARE(window->findChildren<TriangleRenderWidget*>().size(), 4);
    }
};

QTEST_MAIN(PreviewRowTest)
#include "PreviewRowTest.moc"
