// The embedded page on a real (virtual) display: the loaded flag, app:
// links from a click and from a script, and alert() and confirm() as boxes.
#include <QApplication>
#include <QTemporaryDir>
#include <QTest>
#include <QWebEngineSettings>
#include <atomic>
#include <cstdlib>
#include <fstream>
#include <sstream>

#include "platform/message_box.h"
#include "platform/trace.h"
#include "ui/layout/app_link.h"
#include "ui/qt/html_ctrl.h"
#include "ui/qt/page_loader.h"

namespace {

struct Recorded : ui::CHtml_Host_Handlers {
  std::vector<std::pair<int, std::string>> commands;
  void AppCommand(int number, const std::string& text) override {
    commands.emplace_back(number, text);
  }
};

}  // namespace

class HtmlCtrlTest : public QObject {
  Q_OBJECT

 private slots:
  void appLinkRules() {
    struct Case {
      const char* rest;
      int number;
      const char* text;
    } cases[] = {{"5@hello", 5, "hello"}, {"x", 0, " "}, {"12", 12, " "},
                 {" -3@a@b", -3, "a@b"},  {"", 0, " "},  {"99999999999@z", 2147483647, "z"}};
    for (const Case& c : cases) {
      int number = -1;
      std::string text;
      ui::ParseAppLink(c.rest, &number, &text);
      QCOMPARE(number, c.number);
      QCOMPARE(text, std::string(c.text));
    }
    QVERIFY(ui::IsAppLink("APP:x"));
    QVERIFY(ui::IsAppLink("app:"));
    QVERIFY(!ui::IsAppLink("ap:"));
    QVERIFY(!ui::IsAppLink("http://app:1"));
  }

  void pageLoadsAndKeepsItselfThroughAppLinksAndAlerts() {
    QTemporaryDir dir;
    QString trace = dir.filePath("trace.log");
    qputenv("LAUNCHER_TRACE", trace.toLocal8Bit());
    qputenv("LAUNCHER_ANSWERS", "ok,ok,cancel");
    platform::ResetTrace();
    platform::ResetScriptedAnswers();
    QFile page(dir.filePath("page.html"));
    QVERIFY(page.open(QIODevice::WriteOnly));
    page.write("<html><body style='height:3000px'><a id=a href='app:5@hello'>go</a></body></html>");
    page.close();

    Recorded handlers;
    std::atomic<bool> loaded{false};
    // As in the window: a hidden child until its page has loaded.
    QWidget window;
    window.resize(1000, 600);
    window.show();
    ui::CHtmlCtrl view(&window, &handlers, &loaded);
    view.setGeometry(164, 122, 792, 387);
    view.hide();
    QVERIFY(!view.page()->settings()->testAttribute(QWebEngineSettings::ShowScrollBars));
    view.Navigate(QUrl::fromLocalFile(page.fileName()).toString().toStdString());
    QVERIFY(!loaded.load());
    QTRY_VERIFY_WITH_TIMEOUT(loaded.load(), 60000);
    QUrl url = view.url();
    view.show();

    view.page()->runJavaScript("document.getElementById('a').click()");
    QTRY_COMPARE_WITH_TIMEOUT(handlers.commands.size(), size_t(1), 10000);
    QCOMPARE(handlers.commands[0], std::make_pair(5, std::string("hello")));
    view.page()->runJavaScript("location.href = 'APP:x'");
    QTRY_COMPARE_WITH_TIMEOUT(handlers.commands.size(), size_t(2), 10000);
    QCOMPARE(handlers.commands[1], std::make_pair(0, std::string(" ")));
    QCOMPARE(view.url(), url);

    // The page is still there: its script runs and its alert is a box.
    auto traced = [&] {
      std::ifstream in(trace.toStdString());
      std::stringstream s;
      s << in.rdbuf();
      return QString::fromStdString(s.str());
    };
    view.page()->runJavaScript("alert('from ' + document.getElementById('a').textContent)");
    QTRY_VERIFY_WITH_TIMEOUT(traced().contains("box\tCaption\tfrom go\tok\tok"), 10000);
    // confirm() is an OK/Cancel box of the same service; the page gets the
    // button pressed (scripted here: OK, then Cancel).
    std::vector<QVariant> confirmed;
    for (const char* question : {"'sure?'", "'really?'"}) {
      view.page()->runJavaScript(QString("confirm(%1)").arg(question),
                                 [&](const QVariant& v) { confirmed.push_back(v); });
      QTRY_COMPARE_WITH_TIMEOUT(confirmed.size(), question[1] == 's' ? size_t(1) : size_t(2),
                                10000);
    }
    QCOMPARE(confirmed[0], QVariant(true));
    QCOMPARE(confirmed[1], QVariant(false));
    QVERIFY(traced().contains("box\tCaption\tsure?\tokcancel\tok"));
    QVERIFY(traced().contains("box\tCaption\treally?\tokcancel\tcancel"));
    qunsetenv("LAUNCHER_TRACE");
    qunsetenv("LAUNCHER_ANSWERS");
    platform::ResetTrace();
    platform::ResetScriptedAnswers();
  }
};

int main(int argc, char** argv) {
  QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
  QApplication app(argc, argv);
  HtmlCtrlTest test;
  return QTest::qExec(&test, argc, argv);
}
#include "html_ctrl_qtest.moc"
