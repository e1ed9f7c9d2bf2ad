// The real file dialogs: they open on the name chosen last, and a name typed into one that
// was then cancelled does not come back.
#include <gtest/gtest.h>

#include <QApplication>
#include <QFileDialog>
#include <QLineEdit>
#include <QTimer>
#include <functional>

#include "ui/qt/DialogFileChooser.h"

namespace ctflash {
namespace {

// Runs `user` on the dialog once it is up; the text its name field showed on opening.
QString WithDialog(const std::function<std::optional<std::string>()>& show,
                   const std::function<void(QFileDialog&, QLineEdit&)>& user,
                   std::optional<std::string>* result = nullptr) {
    QString shown = QStringLiteral("<no dialog>");
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&] {
        auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
        auto* edit = dialog ? dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit")) : nullptr;
        if (!edit) return;
        poll.stop();
        shown = edit->text();
        user(*dialog, *edit);
    });
    poll.start(20);
    auto r = show();
    if (result) *result = r;
    return shown;
}

TEST(DialogFileChooserTest, OpensOnTheLastNameAndForgetsACancelledOne) {
    QWidget parent;
    DialogFileChooser chooser(&parent, Catalogue::Russian());
    using Show = std::function<std::optional<std::string>(const std::string&)>;
    const std::vector<std::pair<const char*, Show>> dialogs{
        {"open", [&](const std::string& last) { return chooser.ChooseUploadFile(last); }},
        {"save", [&](const std::string& last) { return chooser.ChooseCaptureFile(last); }},
    };
    for (const auto& [what, show] : dialogs) {
        SCOPED_TRACE(what);
        std::optional<std::string> result;
        // A name typed and then cancelled...
        WithDialog([&] { return show(""); },
                   [](QFileDialog& d, QLineEdit& e) {
                       e.setText(QStringLiteral("typed.upd"));
                       d.reject();
                   },
                   &result);
        EXPECT_FALSE(result.has_value());
        // ...is gone the next time.
        EXPECT_EQ(WithDialog([&] { return show(""); }, [](QFileDialog& d, QLineEdit&) { d.reject(); }),
                  QString());
        // The name chosen last is what it opens on.
        const QString shown = WithDialog([&] { return show("/tmp/chosen-last.upd"); },
                                         [](QFileDialog& d, QLineEdit&) { static_cast<QDialog&>(d).accept(); }, &result);
        EXPECT_EQ(shown, "chosen-last.upd");
        EXPECT_EQ(result.value_or(""), "/tmp/chosen-last.upd");
    }
}

}  // namespace
}  // namespace ctflash
