// Draws the documentation's pictures of the motion-axes check.
//
//   axes_doc_pictures poses DIR
//       The slot preview in each pose a person holds the controller in, as a server that maps
//       every axis right makes the window show it: DIR/pose-NAME.png, drawn by the preview's
//       software renderer without a display.
//
//   axes_doc_pictures window FILE [--gyro-axes SPEC] [--accel-axes SPEC]
//       The "Motion axes" window at the verdict of a generated guided session with the server's
//       mistakes given (by default gyro yaw and roll swapped and accel Z inverted), grabbed from
//       the screen: run it on a real display, for example under xvfb-run.
//
//   axes_doc_pictures states DIR
//       The same window in each state the guide goes through, grabbed from the screen as
//       DIR/axes-STATE.png: waiting for reports, a step under way, a note below the status, a
//       guide stopped by another controller, a verdict with findings and no verdict.

#include "GuidedSessionGenerator.h"
#include "MotionAxesWindow.h"
#include "PosePreview.h"
#include "PreviewPicture.h"
#include "ReportAxisSample.h"

#include <QApplication>
#include <QDir>
#include <QImage>
#include <QPixmap>
#include <QScreen>
#include <QTest>
#include <QWidget>

#include <cstdio>
#include <functional>
#include <limits>
#include <optional>
#include <string>

using namespace nem;

namespace {

constexpr QSize kPoseSize{320, 200}; // pixels

int writePoses(const QString& directory) {
    if (!QDir().mkpath(directory)) {
        std::fprintf(stderr, "cannot create %s\n", qPrintable(directory));
        return 1;
    }
    for (const PreviewPoseInfo& info : previewPoses()) {
        const QImage picture = drawPreviewPicture(previewMatrixInPose(info.pose), kPoseSize);
        const QString file = QDir(directory).filePath(
            QStringLiteral("pose-%1.png")
                .arg(
                    QString::fromUtf8(info.name.data(), static_cast<qsizetype>(info.name.size()))));
        if (picture.isNull() || !picture.save(file)) {
            std::fprintf(stderr, "cannot write %s\n", qPrintable(file));
            return 1;
        }
        std::printf("%s\n", qPrintable(file));
    }
    return 0;
}

// Grabs the window as it is once it has laid out and painted.
bool grabTo(QWidget& window, const QString& file) {
    QTest::qWait(300);
    const QPixmap shot = window.screen()->grabWindow(window.winId());
    if (shot.isNull() || !shot.save(file)) {
        std::fprintf(stderr, "cannot write %s\n", qPrintable(file));
        return false;
    }
    std::printf("%s\n", qPrintable(file));
    return true;
}

int grabWindow(const QString& file, const GuidedSessionOptions& options) {
    MotionAxesWindow window(0, nullptr);
    window.show();
    if (!QTest::qWaitForWindowExposed(&window)) {
        std::fprintf(stderr, "the window was never shown: is there a display?\n");
        return 1;
    }
    GuidedSessionGenerator generator(options);
    std::uint32_t packetNumber = 0;
    for (double fed = 0.0; fed < 2.0 * generator.passSeconds() && !window.guide().done();
         fed += 0.25) {
        for (const AxisSample& sample : generator.generate(0.25))
            window.addReport(reportOf(sample, 0, ++packetNumber), sample.arrivalSeconds);
        window.refresh();
    }
    if (!window.guide().done()) {
        std::fprintf(stderr, "the guide did not finish\n");
        return 1;
    }
    return grabTo(window, file) ? 0 : 1;
}

int grabStates(const QString& directory) {
    if (!QDir().mkpath(directory)) {
        std::fprintf(stderr, "cannot create %s\n", qPrintable(directory));
        return 1;
    }
    struct State {
        const char* name;
        bool swapped;                                // gyro yaw and roll swapped
        std::function<void(AxisSample&, int)> spoil; // changes the nth sample
        std::function<bool(const MotionAxesWindow&)> reached;
    };
    const auto nanYaw = [](AxisSample& sample, int n) {
        if (n % 50 == 0)
            sample.gyro[1] = std::numeric_limits<float>::quiet_NaN();
    };
    const auto newController = [](AxisSample& sample, int) {
        if (sample.arrivalSeconds >= 20.0)
            sample.mac = std::array<std::uint8_t, 6>{0x02, 0, 0, 0, 0, 0x01};
    };
    const auto atStep = [](std::size_t step) {
        return [step](const MotionAxesWindow& w) { return w.guide().stepIndex() >= step; };
    };
    const auto done = [](const MotionAxesWindow& w) { return w.guide().done(); };
    const State states[] = {
        {"waiting", false, {}, [](const MotionAxesWindow&) { return true; }},
        {"step", false, {}, atStep(3)},
        {"note", false, nanYaw, atStep(3)},
        {"stopped", false, newController, done},
        {"findings", true, {}, done},
        {"no-verdict", false, nanYaw, done},
    };
    for (const State& state : states) {
        MotionAxesWindow window(0, nullptr);
        window.show();
        if (!QTest::qWaitForWindowExposed(&window)) {
            std::fprintf(stderr, "the window was never shown: is there a display?\n");
            return 1;
        }
        GuidedSessionOptions options;
        options.seed = 3;
        if (state.swapped)
            options.gyroAxes = *SignedPermutation::parse("pitch,roll,yaw", AxisKind::Gyro);
        GuidedSessionGenerator generator(options);
        std::uint32_t packetNumber = 0;
        int count = 0;
        for (double fed = 0.0; fed < 2.0 * generator.passSeconds() && !state.reached(window);
             fed += 0.25) {
            for (AxisSample sample : generator.generate(0.25)) {
                if (state.spoil)
                    state.spoil(sample, ++count);
                window.addReport(reportOf(sample, 0, ++packetNumber), sample.arrivalSeconds);
            }
            window.refresh();
        }
        if (!grabTo(window, QDir(directory).filePath(
                                QStringLiteral("axes-%1.png").arg(QLatin1String(state.name)))))
            return 1;
    }
    return 0;
}

int usage(const char* program) {
    std::fprintf(stderr,
                 "usage: %s poses DIR\n"
                 "       %s window FILE [--gyro-axes SPEC] [--accel-axes SPEC]\n"
                 "       %s states DIR\n",
                 program, program, program);
    return 2;
}

} // namespace

int main(int argc, char** argv) {
    if (argc < 3)
        return usage(argv[0]);
    const std::string mode = argv[1];
    if (mode == "poses") {
        if (argc != 3)
            return usage(argv[0]);
        if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
            qputenv("QT_QPA_PLATFORM", "offscreen");
        QApplication app(argc, argv);
        return writePoses(QString::fromLocal8Bit(argv[2]));
    }
    if (mode == "states") {
        if (argc != 3)
            return usage(argv[0]);
        QApplication app(argc, argv);
        return grabStates(QString::fromLocal8Bit(argv[2]));
    }
    if (mode != "window")
        return usage(argv[0]);
    GuidedSessionOptions options;
    options.seed = 3;
    options.gyroAxes = *SignedPermutation::parse("pitch,roll,yaw", AxisKind::Gyro);
    options.accelAxes = *SignedPermutation::parse("x,y,-z", AxisKind::Accel);
    for (int i = 3; i < argc; ++i) {
        const std::string option = argv[i];
        if (i + 1 >= argc)
            return usage(argv[0]);
        const std::string value = argv[++i];
        const AxisKind kind = option == "--gyro-axes" ? AxisKind::Gyro : AxisKind::Accel;
        const std::optional<SignedPermutation> mapping = SignedPermutation::parse(value, kind);
        if ((option != "--gyro-axes" && option != "--accel-axes") || !mapping)
            return usage(argv[0]);
        (kind == AxisKind::Gyro ? options.gyroAxes : options.accelAxes) = *mapping;
    }
    QApplication app(argc, argv);
    return grabWindow(QString::fromLocal8Bit(argv[2]), options);
}
