// Start-up of the window: the port list, the first port, the error box, a port that does not
// open, and changing the port by hand.
#include <gtest/gtest.h>
#include <sys/file.h>
#include <unistd.h>

#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QTest>
#include <QMessageBox>
#include <QTimer>
#include <algorithm>
#include <filesystem>
#include <functional>
#include <memory>

#include "comm/PortListing.h"
#include "tests/support/PtyPair.h"
#include "tests/ui/UiFixtures.h"
#include "ui/ErrorBoxText.h"

namespace ctflash {
namespace {

const QColor Green(0, 128, 0), Red(255, 0, 0);

QColor PanelColour(const QtForm1& f) { return f.PCon->palette().color(QPalette::Window); }

bool PortOpen(QtForm1& f) { return f.Logic().port().IsOpen(); }
// Changes each time the window opens its port, the same name again included.
unsigned Opens(QtForm1& f) { return f.Logic().port().OpenCount(); }

class WindowStartTest : public ::testing::Test {
protected:
    // The machine's port listing as the next window will see it.
    void ListPorts(std::vector<std::string> names, bool ok = true) {
        lister_ = [names, ok](std::vector<PortInfo>& out) {
            for (const auto& n : names) out.push_back({n, ""});
            return ok;
        };
    }
    PortLister lister_;
};

TEST_F(WindowStartTest, OpensFirstPortInSortedOrder) {
    test::PtyPair pty;
    struct Case {
        std::vector<std::string> listed;
        std::string text;
        QColor colour;
        std::string tipHas;
    };
    const std::vector<Case> cases{
        // Listed ports are shown short (pts/N); the missing one sorts after it.
        {{"ttyctflash-no-such-port", pty.slavePath()}, ShortPortName(pty.slavePath()), Green,
         " is open"},
        {{}, "", Red, "empty"},
        {{"/tmp/ctflash-no-such-port"}, "/tmp/ctflash-no-such-port", Red, "no such device"},
    };
    for (const auto& c : cases) {
        ListPorts(c.listed);
        QtForm1 form(nullptr, lister_);
        EXPECT_EQ(form.ComBox->currentText().toStdString(), c.text);
        EXPECT_EQ(form.ComBox->count(), static_cast<int>(c.listed.size()));
        EXPECT_EQ(PanelColour(form), c.colour) << c.text;
        EXPECT_TRUE(form.PCon->toolTip().contains(QString::fromStdString(c.tipHas)))
            << form.PCon->toolTip().toStdString();
        EXPECT_EQ(form.PCon->text(), "Status");
        EXPECT_EQ(PortOpen(form), c.colour == Green);
    }
}

TEST_F(WindowStartTest, PortListFailureShowsErrorBoxBeforeTheWindow) {
    ListPorts({}, false);
    QString title, text;
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    bool windowShownFirst = false;
    QTimer watcher;
    QObject::connect(&watcher, &QTimer::timeout, [&] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (!box) return;
        title = box->windowTitle();
        text = box->text();
        icon = box->icon();
        for (QWidget* w : QApplication::topLevelWidgets())
            if (qobject_cast<QtForm1*>(w) && w->isVisible()) windowShownFirst = true;
        box->button(QMessageBox::Ok)->click();
    });
    watcher.start(20);
    QtForm1 form(nullptr, lister_);
    watcher.stop();

    EXPECT_EQ(title, "Ctflash_ui_tests");
    EXPECT_EQ(text, "Error get com port list!!!!\nLoading default list.");
    EXPECT_EQ(icon, QMessageBox::Critical);
    EXPECT_FALSE(windowShownFirst);
    EXPECT_EQ(form.ComBox->count(), 4);
    EXPECT_EQ(form.ComBox->currentText(), "ComBox");
    EXPECT_EQ(PanelColour(form), form.palette().color(QPalette::Button));
    EXPECT_FALSE(PortOpen(form));
}

// The window shows the program's own icon, the one the package installs, at every size.
TEST_F(WindowStartTest, ShowsItsOwnIcon) {
    QtForm1 form(nullptr, lister_);
    for (int size : {16, 32, 48, 256}) {
        const QImage shown = form.windowIcon().pixmap(size, size).toImage();
        const QImage installed(QStringLiteral(CTFLASH_SOURCE_DIR "/packaging/icons/ctflash-%1.png")
                                   .arg(size));
        ASSERT_FALSE(installed.isNull()) << size;
        ASSERT_EQ(shown.size(), installed.size()) << size;
        // A pixmap keeps its pixels premultiplied: edges may round by a step or two.
        int differ = 0;
        for (int y = 0; y < size; ++y)
            for (int x = 0; x < size; ++x) {
                const QColor a = shown.pixelColor(x, y), b = installed.pixelColor(x, y);
                differ += std::abs(a.alpha() - b.alpha()) > 3 ||
                          (b.alpha() > 32 && (std::abs(a.red() - b.red()) > 3 ||
                                              std::abs(a.green() - b.green()) > 3 ||
                                              std::abs(a.blue() - b.blue()) > 3));
            }
        EXPECT_EQ(differ, 0) << "pixels of the " << size << " px icon";
    }
}

TEST(ErrorBoxTest, TitleAndMessageText) {
    const std::vector<std::pair<std::string, std::string>> titles{
        {"/usr/bin/ctflash", "Ctflash"},
        {"C:/tools/CTFLASH.EXE", "Ctflash"},
        {"C:\\tools\\CTFLASH.EXE", "Ctflash"},
        {"/opt/my.tool.bin", "My"},
    };
    for (const auto& [path, title] : titles) EXPECT_EQ(ApplicationTitle(path), title) << path;
    const std::vector<std::pair<std::string, std::string>> texts{
        {"Error get com port list!!!!\r\nLoading default list",
         "Error get com port list!!!!\nLoading default list."},
        {"Time Out", "Time Out."},
        {"ends with a stop.", "ends with a stop."},
        {"ends with a bang!", "ends with a bang!"},  // '!' comes before '.'
    };
    for (const auto& [message, shown] : texts) EXPECT_EQ(ErrorBoxText(message), shown) << message;
}

TEST_F(WindowStartTest, PortThatDoesNotOpenTurnsRedWithReason) {
    test::PtyPair first, held;
    // Another program holds this one.
    const int holder = ::open(held.slavePath().c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
    ASSERT_GE(holder, 0);
    ASSERT_EQ(::flock(holder, LOCK_EX | LOCK_NB), 0);

    ListPorts({first.slavePath()});
    QtForm1 form(nullptr, lister_);
    ASSERT_EQ(PanelColour(form), Green);

    const std::vector<std::pair<std::string, std::string>> cases{
        {"/tmp/ctflash-no-such-port", "no such device"},
        {held.slavePath(), "busy"},
    };
    for (const auto& [name, reason] : cases) {
        test::EnterPortName(form, name);
        EXPECT_EQ(form.ComBox->currentText().toStdString(), name);
        EXPECT_EQ(PanelColour(form), Red) << name;
        EXPECT_TRUE(form.PCon->toolTip().contains(QString::fromStdString(reason)))
            << form.PCon->toolTip().toStdString();
        // The port open before was closed: choosing it again opens it again.
        test::EnterPortName(form, first.slavePath());
        EXPECT_EQ(PanelColour(form), Green) << "back to " << first.slavePath();
    }
    ::close(holder);
}


TEST_F(WindowStartTest, TypedNameIsOpenedWhenTheEditEnds) {
    test::PtyPair first, second;
    ListPorts({first.slavePath()});
    QtForm1 form(nullptr, lister_);
    ASSERT_EQ(PanelColour(form), Green);
    const unsigned before = Opens(form);

    // Key by key, the prefixes of the name are never opened: the first port stays open.
    QLineEdit* edit = form.ComBox->lineEdit();
    edit->selectAll();
    QTest::keyClicks(edit, QString::fromStdString(second.slavePath()));
    EXPECT_EQ(Opens(form), before);
    EXPECT_TRUE(
        form.PCon->toolTip().contains(QString::fromStdString(ShortPortName(first.slavePath()))));

    QTest::keyClick(edit, Qt::Key_Return);
    EXPECT_EQ(PanelColour(form), Green);
    EXPECT_TRUE(form.PCon->toolTip().contains(QString::fromStdString(second.slavePath())))
        << form.PCon->toolTip().toStdString();
}

// Moving the focus out of the selector without typing reopens nothing: the open port stays
// as it is, and after the list error no port is tried at all.
TEST_F(WindowStartTest, LeavingTheSelectorReopensNothing) {
    test::PtyPair pty;
    // The port is opened through a link that then goes: a reopen could only fail.
    const std::string link = "/tmp/ctflash-ui-link-" + std::to_string(::getpid());
    struct Case {
        const char* what;
        bool listFails;
        QColor colour;  // before and after
    };
    const std::vector<Case> cases{{"port open", false, Green}, {"after the list error", true, {}}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_EQ(::symlink(pty.slavePath().c_str(), link.c_str()), 0);
        ListPorts({link}, !c.listFails);
        QTimer okPresser;  // the list error's box
        QObject::connect(&okPresser, &QTimer::timeout, [] {
            if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget()))
                box->button(QMessageBox::Ok)->click();
        });
        okPresser.start(20);
        QtForm1 form(nullptr, lister_);
        okPresser.stop();
        ::unlink(link.c_str());
        const QColor colour = c.listFails ? form.palette().color(QPalette::Button) : c.colour;
        ASSERT_EQ(PanelColour(form), colour);
        const unsigned opens = Opens(form);

        form.show();
        form.activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&form));
        for (QWidget* next : std::initializer_list<QWidget*>{form.Button1, form.Button3}) {
            form.ComBox->setFocus();
            QApplication::processEvents();
            ASSERT_TRUE(form.ComBox->hasFocus());
            if (next == form.Button1)
                QTest::keyClick(form.ComBox->lineEdit(), Qt::Key_Tab);
            else
                QTest::mouseClick(next, Qt::LeftButton);  // Abort: takes the focus, no job
            QApplication::processEvents();
            EXPECT_FALSE(form.ComBox->hasFocus());
            EXPECT_EQ(PanelColour(form), colour) << form.PCon->toolTip().toStdString();
            EXPECT_EQ(Opens(form), opens);
        }
    }
}

// The line behind the open port goes while no job runs (an adapter pulled out) and comes
// back under the same name: Enter on that name, or choosing it from the list, opens it again
// and reaches the new line.
TEST_F(WindowStartTest, AfterTheLineWentWhileIdleTheSameNameOpensAgain) {
    const std::string link = "/tmp/ctflash-ui-again-" + std::to_string(::getpid());
    auto pointAt = [&](const test::PtyPair& pty) {
        ::unlink(link.c_str());
        ASSERT_EQ(::symlink(pty.slavePath().c_str(), link.c_str()), 0);
    };
    // Whether our port holds `pty`: its lock refuses another holder.
    auto held = [](const test::PtyPair& pty) {
        const int fd = ::open(pty.slavePath().c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
        const bool locked = fd >= 0 && ::flock(fd, LOCK_EX | LOCK_NB) != 0;
        if (fd >= 0) ::close(fd);
        return locked;
    };
    auto first = std::make_unique<test::PtyPair>();
    pointAt(*first);
    ListPorts({link});
    QtForm1 form(nullptr, lister_);
    ASSERT_EQ(PanelColour(form), Green);
    ASSERT_TRUE(held(*first));

    struct Way {
        const char* what;
        std::function<void()> choose;
    };
    const std::vector<Way> ways{
        {"Enter on the same text",
         [&] { QTest::keyClick(form.ComBox->lineEdit(), Qt::Key_Return); }},
        {"the same entry chosen from the list",
         [&] {
             form.ComBox->showPopup();
             form.ComBox->hidePopup();
             emit form.ComBox->activated(form.ComBox->findText(QString::fromStdString(link)));
         }},
    };
    for (const auto& way : ways) {
        SCOPED_TRACE(way.what);
        first.reset();  // the line goes
        auto again = std::make_unique<test::PtyPair>();
        pointAt(*again);
        QApplication::processEvents();  // what the user's earlier action left to do
        const unsigned opens = Opens(form);
        way.choose();
        EXPECT_EQ(Opens(form), opens + 1);
        EXPECT_EQ(PanelColour(form), Green) << form.PCon->toolTip().toStdString();
        EXPECT_TRUE(held(*again)) << "the port did not reach the new line";
        first = std::move(again);
    }
    ::unlink(link.c_str());
}

// The list is read again each time it drops down: a port that appeared after start-up is
// offered, with its description; the text and the open port stay as they are.
TEST_F(WindowStartTest, ListIsReadAgainWhenItOpens) {
    char tmpl[] = "/tmp/ctflash-ui-ports-XXXXXX";
    const std::filesystem::path folder = ::mkdtemp(tmpl);
    // This machine's ports: the links in `folder`, described by where they lead.
    lister_ = [folder](std::vector<PortInfo>& out) {
        for (const auto& e : std::filesystem::directory_iterator(folder))
            out.push_back({e.path().string(), "pty " + std::filesystem::read_symlink(e).string()});
        std::sort(out.begin(), out.end(), [](auto& a, auto& b) { return a.name < b.name; });
        return true;
    };
    test::SimPeer first({"receiver", "--link", (folder / "a").string(), "--timeout", "20"});
    QtForm1 form(nullptr, lister_);
    form.show();
    ASSERT_EQ(form.ComBox->count(), 1);
    ASSERT_EQ(PanelColour(form), Green);
    const QString text = form.ComBox->currentText();
    const unsigned opens = Opens(form);

    test::SimPeer second({"receiver", "--link", (folder / "b").string(), "--timeout", "20"});
    ASSERT_FALSE(second.path.empty());
    form.ComBox->showPopup();
    ASSERT_EQ(form.ComBox->count(), 2);
    EXPECT_EQ(form.ComBox->itemText(1).toStdString(), (folder / "b").string());
    EXPECT_EQ(form.ComBox->ListText(1).toStdString(),
              (folder / "b").string() + " — pty " + second.path);
    form.ComBox->hidePopup();
    EXPECT_EQ(form.ComBox->currentText(), text);
    EXPECT_EQ(Opens(form), opens);
    EXPECT_EQ(PanelColour(form), Green);
    std::filesystem::remove_all(folder);
}

}  // namespace
}  // namespace ctflash
