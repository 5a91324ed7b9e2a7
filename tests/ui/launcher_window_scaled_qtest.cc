// The skinned window with Qt's scale factor at 2 on a real (virtual)
// display: the window, its shape and its controls all twice their size,
// checked at known pixels of the screen.
#include <QApplication>
#include <QTest>

#include "core/launcher_table.h"
#include "platform/message_box.h"
#include "ui/qt/launcher_dlg.h"
#include "ui/qt/pic_button.h"
#include "ui/qt/pic_progress.h"
#include "ui/qt/skin.h"
#include "window_test_util.h"

using ui::CLauncherDlg;

namespace {

constexpr int kScale = 2;
constexpr QRgb kMagenta = 0xFFFF00FF;

// The screen's device pixels that show one logical pixel of the window.
class ScaledShot {
 public:
  ScaledShot(QImage screen, QPoint device_origin)
      : screen_(std::move(screen)), origin_(device_origin) {}

  // True when every device pixel of logical pixel `at` (window coordinates)
  // shows `colour`; otherwise says which one differs.
  bool Shows(QPoint at, QRgb colour) const {
    for (int dy = 0; dy < kScale; ++dy) {
      for (int dx = 0; dx < kScale; ++dx) {
        QPoint device = origin_ + at * kScale + QPoint(dx, dy);
        if (screen_.pixel(device) != colour) {
          qWarning("logical (%d, %d), device (%d, %d): %08x, expected %08x", at.x(), at.y(),
                   device.x(), device.y(), screen_.pixel(device), colour);
          return false;
        }
      }
    }
    return true;
  }
  // The device pixel `offset` away from the window's device origin.
  QRgb Device(QPoint offset) const { return screen_.pixel(origin_ + offset); }

 private:
  QImage screen_;
  QPoint origin_;
};

}  // namespace

class LauncherWindowScaledTest : public QObject {
  Q_OBJECT

 private slots:
  void initTestCase() {
    ui::InitSkinResources();
    QVERIFY(core::LoadLauncherTable(std::string(LAUNCHER_SOURCE_DIR) + "/res/launcher_table.ini"));
    qunsetenv("LAUNCHER_ANSWERS");
    platform::ResetScriptedAnswers();
    QCOMPARE(qApp->devicePixelRatio(), qreal(kScale));
  }

  void windowShapeAndControlsScaleTogether() {
    window_test::Backdrop behind;
    QVERIFY(behind.Show());
    CLauncherDlg dlg(std::nullopt, std::nullopt);
    const QImage background = dlg.background().toImage();
    QCOMPARE(background.size(), QSize(1042, 710));
    dlg.setMask(ui::ShapeFromPicture(dlg.background()));
    dlg.progress()->SetRange(100);
    QVERIFY(dlg.progress()->SetPos(50));  // fills 225 of 451 pixels
    dlg.move(50, 50);
    dlg.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dlg));
    QTest::qWait(200);
    const QImage screen = window_test::GrabScreen();
    const QPoint origin = dlg.mapToGlobal(QPoint(0, 0)) * kScale;
    QVERIFY(QRect(QPoint(0, 0), screen.size()).contains(QRect(origin, background.size() * kScale)));
    ScaledShot shot(screen, origin);
    const QRgb green = window_test::Backdrop::kColour;
    auto bg = [&](QPoint p) { return background.pixel(p); };

    // The shape's outline at its doubled place: the rim at the middle of
    // each side, the backdrop right beyond it.
    const int w = background.width(), h = background.height();
    for (auto [rim, out] : {std::pair{QPoint(1017, h / 2), QPoint(1018, h / 2)},
                            std::pair{QPoint(24, h / 2), QPoint(23, h / 2)},
                            std::pair{QPoint(w / 2, 685), QPoint(w / 2, 686)},
                            std::pair{QPoint(w / 2, 24), QPoint(w / 2, 23)}}) {
      QVERIFY(bg(rim) != kMagenta);
      QCOMPARE(bg(out), kMagenta);
      QVERIFY(shot.Shows(rim, bg(rim)));
      QVERIFY(shot.Shows(out, green));
    }

    // The cut-outs at their doubled places: a corner and the round hole.
    // Where the hole would be were the shape left unscaled, the window shows.
    for (QPoint cut : {QPoint(2, 2), QPoint(86, 300)}) {
      QCOMPARE(bg(cut), kMagenta);
      QVERIFY(shot.Shows(cut, green));
    }
    QPoint unscaled_hole = QPoint(86, 300) / kScale;
    QVERIFY(bg(unscaled_hole) != kMagenta);
    QVERIFY(shot.Shows(unscaled_hole, bg(unscaled_hole)));
    QVERIFY(shot.Shows(QPoint(60, 200), bg(QPoint(60, 200))));

    // The start button's (disabled) picture fills its doubled rectangle.
    const QImage start = QPixmap(QStringLiteral(":/skin/start_disabled.png")).toImage();
    QCOMPARE(start.size(), CLauncherDlg::kStartRect.size());
    const QPoint start_at = CLauncherDlg::kStartRect.topLeft();
    for (int y = 0; y < start.height(); ++y) {
      for (int x = 0; x < start.width(); ++x) {
        if (qAlpha(start.pixel(x, y)) != 255) continue;
        QVERIFY(shot.Shows(start_at + QPoint(x, y), start.pixel(x, y)));
      }
    }

    // The bar at its doubled rectangle, its fill (one colour across, as
    // the one-pixel fill picture is stretched) ending at twice 225 pixels.
    const QRect bar = CLauncherDlg::kProgressRect;
    const QImage drawn = dlg.progress()->grab().toImage();
    QCOMPARE(drawn.size(), bar.size() * kScale);
    for (int y = 0; y < drawn.height(); ++y) {
      for (int x = 0; x < drawn.width(); ++x) {
        QCOMPARE(shot.Device(bar.topLeft() * kScale + QPoint(x, y)), drawn.pixel(x, y));
      }
    }
    const int mid = drawn.height() / 2;
    for (int x = 0; x < 225 * kScale; ++x) QCOMPARE(drawn.pixel(x, mid), drawn.pixel(0, mid));
    QVERIFY(drawn.pixel(225 * kScale, mid) != drawn.pixel(0, mid));
    const QImage fill = QPixmap(QStringLiteral(":/skin/progress_fill.png")).toImage();
    bool a_fill_row = false;
    for (int y = 0; y < fill.height(); ++y) a_fill_row |= fill.pixel(0, y) == drawn.pixel(0, mid);
    QVERIFY(a_fill_row);
    screen.save(QDir::temp().filePath("launcher-window-scaled.png"));

    // Without its shape the window covers twice the background's size: the
    // background's corner pixels at the device rectangle's corners, and the
    // backdrop right beyond.
    dlg.clearMask();
    QTest::qWait(200);
    ScaledShot whole(window_test::GrabScreen(), origin);
    for (QPoint corner : {QPoint(0, 0), QPoint(w - 1, 0), QPoint(0, h - 1), QPoint(w - 1, h - 1)}) {
      QVERIFY(whole.Shows(corner, bg(corner)));
    }
    QCOMPARE(whole.Device({kScale * w, kScale * h - 1}), green);
    QCOMPARE(whole.Device({kScale * w - 1, kScale * h}), green);
    QCOMPARE(whole.Device({-1, 0}), green);
    QCOMPARE(whole.Device({0, -1}), green);
  }
};
int main(int argc, char** argv) {
  // The scale factor is read when the application starts.
  qputenv("QT_SCALE_FACTOR", QByteArray::number(kScale));
  QApplication app(argc, argv);
  LauncherWindowScaledTest test;
  return QTest::qExec(&test, argc, argv);
}

#include "launcher_window_scaled_qtest.moc"
