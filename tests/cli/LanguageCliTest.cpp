// The console in the user's language. Asked for English, by the locale or by --lang en under
// a Russian one, not one Cyrillic letter reaches stdout or stderr, whatever happens: an
// upload, a capture, their failures, Ctrl-C, several ports, the progress bar on a terminal.
// With no locale, or a Russian one, the log lines are the Russian ones the console has
// always written. --lang names a language there are texts for, and is read before anything
// else on the command line.
#include <gtest/gtest.h>

#include <functional>
#include <optional>

#include "run/RunSink.h"
#include "tests/cli/CliFixture.h"
#include "tests/support/Cyrillic.h"
#include "tests/support/Process.h"
#include "tests/support/PtyPair.h"
#include "tests/support/SimPeer.h"
#include "tests/support/TerminalScreen.h"

namespace ctflash::test {
namespace {

// How a run is asked for English: by its locale, or by --lang under a Russian locale.
struct English {
    const char* name;
    std::string lang;  // LANG
    bool flag;         // --lang en, after the command's own arguments

    std::vector<std::string> Argv(std::vector<std::string> args) const {
        args.insert(args.begin(), Cli);
        if (flag) args.insert(args.end(), {"--lang", "en"});
        return InLocale(lang, args);
    }
};

const English Ways[] = {{"locale", "en_US.UTF-8", false}, {"flag", "ru_RU.UTF-8", true}};

const std::vector<std::string> EnglishUploadLog{
    "Switch the receiver on ;)", "Sending data...",
    "Data is in the receiver's memory; it writes its flash now.", "Flash write 1/1", "Done."};
const std::vector<std::string> RussianUploadLog{"Включай ресивер ;)",
                                                "Начинаем передавать данные...",
                                                "Данные переданы в ОЗУ.", "Flash write 1/1",
                                                "Завершено."};

struct Outcome {
    int status;
    std::string output;  // stdout and stderr as they came
};

using Scenario = std::function<Outcome(const TempDir&, const English&)>;

struct EnglishCase {
    const char* name;
    Scenario run;
    int status;
    std::vector<std::string> says;  // English words the run must show (so it said something)
};

Outcome Finish(Process& cli, int timeoutMs = 20000) {
    const int status = cli.wait(timeoutMs);
    return {status, cli.output()};
}

Outcome Upload(const TempDir& dir, const English& how) {
    SimPeer rx({"receiver", "--lines", "1", "--timeout", "10"});
    Process cli(how.Argv({"write", "--port", rx.path, dir / "image.upd"}), true);
    return Finish(cli);
}

Outcome CaptureFromSender(const TempDir& dir, const English& how) {
    SimPeer tx({"sender", dir / "image.upd", "--timeout", "10"});
    Process cli(how.Argv({"read", "--port", tx.path, dir / "got.upd"}), true);
    return Finish(cli);
}

Outcome CaptureWithoutSender(const TempDir& dir, const English& how) {
    PtyPair nobody;
    Process cli(how.Argv({"read", "--port", nobody.slavePath(), dir / "got.upd"}), true);
    return Finish(cli);
}

Outcome RefusedImage(const TempDir& dir, const English& how) {
    Process cli(how.Argv({"write", "--port", "/dev/ctflash-no-such-port", dir / "cut.upd"}), true);
    return Finish(cli);
}

Outcome PortNotOpen(const TempDir& dir, const English& how) {
    Process cli(how.Argv({"write", "--port", "/dev/ctflash-no-such-port", dir / "image.upd"}),
                true);
    return Finish(cli);
}

Outcome CtrlCWhileWaiting(const TempDir& dir, const English& how) {
    SimPeer rx({"receiver", "--no-c", "--timeout", "10"});
    Process cli(how.Argv({"write", "--port", rx.path, dir / "image.upd"}), true);
    cli.readLine();  // the greeting: the wait for "C" has begun
    cli.signal(SIGINT);
    return Finish(cli);
}

// Two receivers and a port that is not there: the summary names all three.
Outcome SeveralPorts(const TempDir& dir, const English& how) {
    SimPeer a({"receiver", "--lines", "1", "--timeout", "10"});
    SimPeer b({"receiver", "--lines", "1", "--timeout", "10"});
    Process cli(how.Argv({"write", "--port", a.path, "--port", b.path, "--port",
                          "/dev/ctflash-no-such-port", dir / "image.upd"}),
                true);
    return Finish(cli);
}

Outcome AnyPort(const TempDir& dir, const English& how) {
    SimPeer rx({"receiver", "--lines", "1", "--timeout", "10"});
    Process cli(how.Argv({"write", "--port", "any", "--port", rx.path, "--port",
                          "/dev/ctflash-no-such-port", dir / "image.upd"}),
                true);
    return Finish(cli);
}

Outcome Info(const TempDir& dir, const English& how) {
    Process cli(how.Argv({"info", dir / "cut.upd"}), true);
    return Finish(cli);
}

Outcome BadUsage(const TempDir&, const English& how) {
    Process cli(how.Argv({"write", "--port"}), true);
    return Finish(cli);
}

TEST(ConsoleInEnglish, NoCyrillicLetterReachesStdoutOrStderr) {
    const EnglishCase cases[] = {
        {"upload", Upload, 0, EnglishUploadLog},
        {"capture", CaptureFromSender, 0, {"Receiving data", "Receiving 0x", "Done"}},
        {"capture_without_sender", CaptureWithoutSender, 1,
         {"Read error.", "Error: no image was captured", "Done"}},
        {"refused_image", RefusedImage, run::ExitImageRefused, {"refused: the image file", "--force"}},
        {"port_not_open", PortNotOpen, run::ExitPortNotOpened,
         {"cannot open the port /dev/ctflash-no-such-port: no such device"}},
        {"ctrl_c", CtrlCWhileWaiting, run::ExitAborted,
         {"Aborted.", "aborted before the transfer began; nothing was sent"}},
        {"several_ports", SeveralPorts, run::ExitPortNotOpened,
         {"completed", "did not open", "2 of 3 ports completed", "port", "result"}},
        {"any_port", AnyPort, 0,
         {"skipped: cannot open the port", "waiting for a receiver to ask on",
          "Receiver found on", "Done."}},
        {"info", Info, 1, {"size: 2999 bytes", "agrees: no"}},
        {"usage_error", BadUsage, 2, {"--port needs a NAME", "usage:"}},
    };
    TempDir dir;
    WriteFile(dir / "image.upd", MakeImage(3000));
    Bytes cut = MakeImage(3000);
    cut.pop_back();
    WriteFile(dir / "cut.upd", cut);
    for (const English& how : Ways) {
        for (const EnglishCase& c : cases) {
            SCOPED_TRACE(std::string(how.name) + " " + c.name);
            const Outcome got = c.run(dir, how);
            EXPECT_EQ(got.status, c.status) << got.output;
            EXPECT_FALSE(HasCyrillic(got.output)) << got.output;
            for (const std::string& words : c.says)
                EXPECT_NE(got.output.find(words), std::string::npos) << got.output;
        }
    }
}

// The progress bar, and the board of several ports, on a terminal: the words drawn there and
// left on the screen are English ones.
TEST(ConsoleInEnglish, TheProgressBarAndTheBoardOnATerminalAreInEnglish) {
    TempDir dir;
    WriteFile(dir / "image.upd", MakeImage(16 * 1024));  // about 1.5 s at 115200 baud
    for (const bool several : {false, true}) {
        SCOPED_TRACE(several ? "several ports" : "one port");
        const std::vector<std::string> receiver{"receiver", "--baud",    "115200", "--lines",
                                                "1",        "--timeout", "10"};
        SimPeer a(receiver);
        std::optional<SimPeer> b;
        std::vector<std::string> args{"write", "--port", a.path};
        if (several) args.insert(args.end(), {"--port", b.emplace(receiver).path});
        args.push_back(dir / "image.upd");
        int status = -1;
        const std::string stream = RunOnTerminal(Ways[1].Argv(args), 100, status);
        EXPECT_EQ(status, 0) << stream;
        EXPECT_FALSE(HasCyrillic(stream)) << stream;
        for (const char* shown : {"/16 KiB", "KiB/s", " left"})
            EXPECT_NE(stream.find(shown), std::string::npos) << "never shown: " << shown;
        if (several) {
            EXPECT_NE(stream.find("2 of 2 ports completed"), std::string::npos) << stream;
        } else {
            std::vector<std::string> rows = Screen(stream, 100).rows;
            rows.pop_back();  // the cursor's empty row
            EXPECT_EQ(rows, EnglishUploadLog) << stream;
        }
    }
}

// The locale's variables in their order (LC_ALL, then LC_MESSAGES, then LANG), and --lang
// over all of them: the log of the same upload.
TEST(ConsoleLanguage, TheLocaleChoosesTheLogsLanguageAndLangOverridesIt) {
    const struct {
        std::vector<std::string> env;   // as env(1) takes them
        std::vector<std::string> lang;  // --lang, after the command's arguments
        const std::vector<std::string>& log;
    } cases[] = {
        {{}, {}, RussianUploadLog},  // nothing set
        {{"LANG=C"}, {}, RussianUploadLog},
        {{"LANG=POSIX"}, {}, RussianUploadLog},
        {{"LANG=ru_RU.UTF-8"}, {}, RussianUploadLog},
        {{"LANG=en_US.UTF-8"}, {}, EnglishUploadLog},
        {{"LANG=de_DE.UTF-8"}, {}, EnglishUploadLog},  // no German texts: English
        {{"LANG=ru_RU.UTF-8", "LC_MESSAGES=en_GB.UTF-8"}, {}, EnglishUploadLog},
        {{"LC_ALL=C.UTF-8", "LC_MESSAGES=en_GB.UTF-8"}, {}, RussianUploadLog},
        {{"LANG=en_US.UTF-8"}, {"--lang", "ru"}, RussianUploadLog},
        {{"LC_ALL=en_US.UTF-8"}, {"--lang=ru"}, RussianUploadLog},
        {{}, {"--lang=en"}, EnglishUploadLog},
    };
    TempDir dir;
    WriteFile(dir / "image.upd", MakeImage(3000));
    for (const auto& c : cases) {
        std::string name;
        for (const auto& part : c.env) name += part + " ";
        for (const auto& part : c.lang) name += part + " ";
        SCOPED_TRACE(name);
        SimPeer rx({"receiver", "--lines", "1", "--timeout", "10"});
        std::vector<std::string> argv{"/usr/bin/env"};
        argv.insert(argv.end(), c.env.begin(), c.env.end());
        argv.insert(argv.end(), {Cli, "write", "--port", rx.path, dir / "image.upd"});
        argv.insert(argv.end(), c.lang.begin(), c.lang.end());
        Process cli(argv);
        EXPECT_EQ(cli.wait(20000), 0);
        EXPECT_EQ(Lines(cli.output()), c.log);
    }
}

// --lang is taken first, wherever it stands: a usage error before it is said in the language
// it names; one that names no language is a usage error itself, in the locale's language.
TEST(ConsoleLanguage, LangIsReadFirstAndAnUnknownOneIsAUsageError) {
    const struct {
        std::string locale;
        std::vector<std::string> args;
        std::string says;
    } cases[] = {
        {"ru_RU.UTF-8", {"flash", "--lang", "en"}, "ctflash-cli: unknown command 'flash'\n"},
        {"en_US.UTF-8", {"flash", "--lang=ru"}, "ctflash-cli: неизвестная команда 'flash'\n"},
        {"en_US.UTF-8", {"write", "x.upd", "--lang", "xx"},
         "ctflash-cli: no texts in the language 'xx'; known: en, ru\n"},
        {"ru_RU.UTF-8", {"--lang=xx", "ports"},
         "ctflash-cli: нет текстов на языке 'xx'; известны: en, ru\n"},
        {"en_US.UTF-8", {"ports", "--lang"}, "ctflash-cli: --lang needs a CODE (en, ru)\n"},
        {"en_US.UTF-8", {"ports", "--lang="}, "ctflash-cli: --lang needs a CODE (en, ru)\n"},
    };
    for (const auto& c : cases) {
        std::vector<std::string> argv{Cli};
        argv.insert(argv.end(), c.args.begin(), c.args.end());
        Process cli(InLocale(c.locale, argv), /*mergeStderr=*/true);
        EXPECT_EQ(cli.wait(5000), 2) << c.says;
        EXPECT_EQ(cli.output().rfind(c.says, 0), 0u) << cli.output();
        EXPECT_NE(cli.output().find("usage: ctflash-cli"), std::string::npos) << c.says;
    }
}

}  // namespace
}  // namespace ctflash::test
