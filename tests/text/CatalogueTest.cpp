// The catalogue of the user's words: every language has every text, with the same places to
// fill; the Russian texts are the system's own, letter for letter; English has no Cyrillic.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "text/Catalogue.h"
#include "text/Language.h"
#include "text/LanguageFiles.h"
#include "tests/support/Cyrillic.h"

namespace ctflash {
namespace {

// The {N} places a text has.
std::set<std::string> Places(const std::string& text) {
    // A set, so order and repeats drop out: "{2} <- {1}" and "{1} {2} {1}" both give {1} and {2},
    // which lets a translation reorder or repeat its places.
    std::set<std::string> places;
    // Adding to i instead of subtracting from size() keeps the unsigned bound right for texts
    // shorter than three characters. Just one digit from 1 to 9 between braces counts, so "{0}"
    // and "{10}" are passed over.
    for (std::size_t i = 0; i + 2 < text.size(); ++i)
        if (text[i] == '{' && text[i + 2] == '}' && text[i + 1] >= '1' && text[i + 1] <= '9')
            places.insert(text.substr(i, 3));
    return places;
}

TEST(Catalogue, EveryLanguageHasEveryTextWithTheSamePlacesAndNoUnknownNames) {
    // Stops the test here when fewer than two languages are found; otherwise the loop below could
    // pass while comparing nothing, or English only with itself.
    ASSERT_GE(LanguageFiles().size(), 2u);
    const Catalogue& english = Catalogue::English();
    for (const LanguageFile& file : LanguageFiles()) {
        SCOPED_TRACE(std::string(file.code));
        std::vector<std::string> unknown;
        // Parsed afresh from the file's own content, with `unknown` collecting what the parser
        // could not place, so that a misspelt name shows up as an error.
        const Catalogue c =
            Catalogue::Parse(std::string(file.code), std::string(file.content), &unknown);
        // unknown.front() is evaluated only when the expectation fails, and then the list has an
        // element.
        EXPECT_TRUE(unknown.empty()) << "unknown name or line: " << unknown.front();
        // Index 0 is not checked; the texts run from 1 up to, but not including, Count.
        for (std::size_t i = 1; i < static_cast<std::size_t>(TextId::Count); ++i) {
            const auto id = static_cast<TextId>(i);
            EXPECT_FALSE(c.Raw(id).empty()) << "no text for " << TextIdNames[i];
            EXPECT_EQ(Places(c.Raw(id)), Places(english.Raw(id))) << TextIdNames[i];
        }
    }
}

TEST(Catalogue, RussianKeepsTheSystemsOwnTextsLetterForLetter) {
    const Catalogue& ru = Catalogue::Russian();
    // Spelling, spacing and punctuation are compared exactly, oddities included: LogRefused ends
    // in one dot, LogAborted in three, and LogCaptureAborted has a space before its three.
    const std::vector<std::pair<TextId, std::string>> own{
        {TextId::LogSwitchOn, "Включай ресивер ;)"},
        {TextId::LogStartSending, "Начинаем передавать данные..."},
        {TextId::LogCrcRetry, "ERROR in CRC.. Retrie"},
        {TextId::LogRefused, "Прервано."},
        {TextId::LogAborted, "Прервано..."},
        {TextId::LogDataSent, "Данные переданы в ОЗУ."},
        {TextId::LogFlashTimeout, "Таймаут записи во флешь..."},
        {TextId::LogUploadDone, "Завершено."},
        {TextId::LogCaptureStart, "Начинаем прием данных"},
        {TextId::LogReadError, "Ошибка чтения ...."},
        {TextId::LogCaptureAborted, "Прервано ..."},
        {TextId::LogWriteCommand, "Получена команда записи"},
        {TextId::LogPlayingFlash, "Имитируем запись во флешь :)"},
        {TextId::LogCaptureDone, "Завершено"},
        {TextId::ListFailedBox, "Error get com port list!!!!\r\nLoading default list"},
        {TextId::CaptionPortBox, "Настройки порта"},
        {TextId::CaptionActionBox, "Действие"},
        {TextId::ButtonRead, "&Read"},
        {TextId::ButtonWrite, "&Write"},
        {TextId::ButtonAbort, "&Abort"},
        {TextId::FilterImages, "CT update files"},
        {TextId::FilterAll, "all files"},
    };
    for (const auto& [id, text] : own) EXPECT_EQ(ru(id), text);
    // The argument goes into {1} as the text it is, so the hexadecimal digits come out unchanged.
    EXPECT_EQ(ru(TextId::LogReceiving, {"1FFFF4"}), "Принимаем 1FFFF4 байт");
}

TEST(Catalogue, EnglishHasNoCyrillicLetter) {
    const Catalogue& en = Catalogue::English();
    for (std::size_t i = 1; i < static_cast<std::size_t>(TextId::Count); ++i)
        EXPECT_FALSE(test::HasCyrillic(en.Raw(static_cast<TextId>(i)))) << TextIdNames[i];
}

TEST(Catalogue, FillsPlacesWithTextAndWithMessagesAndFallsBackToEnglish) {
    // The text puts {2} first, so arguments must be matched by number and not by position:
    // "ttyUSB0" is {1} and lands last. The second argument is itself a message, and "xx" has no
    // OpenBusy, so its words come from English.
    const Catalogue partial = Catalogue::Parse("xx", "# a start\nStatusGone = {2} <- {1}\n");
    EXPECT_EQ(partial(TextId::StatusGone, {"ttyUSB0", Message(TextId::OpenBusy)}),
              "busy (held by another program) <- ttyUSB0");
    EXPECT_EQ(partial(TextId::OpenBusy), "busy (held by another program)");  // not in "xx"
    // The inner message is put into words by the same catalogue as the outer one, so both halves
    // are Russian.
    EXPECT_EQ(Catalogue::Russian()(Message(TextId::ErrorLine, {Message(TextId::OpenBusy)})),
              "Ошибка: занят (его держит другая программа)");
    // A message made from plain text instead of a TextId keeps its braces as they are.
    EXPECT_EQ(Catalogue::English()(Message("{1} stays as it is")), "{1} stays as it is");
}

TEST(Language, FromTheLocaleRussianForTheUnsetAndCLocales) {
    // The language part alone decides, whether "_", "-", "." or "@" follows it or nothing does.
    // Languages other than Russian get English, Ukrainian among them.
    const std::vector<std::pair<std::string, std::string>> cases{
        {"", "ru"},          {"C", "ru"},          {"C.UTF-8", "ru"},  {"POSIX", "ru"},
        {"ru_RU.UTF-8", "ru"}, {"ru", "ru"},       {"ru-RU", "ru"},    {"en_US.UTF-8", "en"},
        {"en_GB", "en"},     {"de_DE.UTF-8", "en"}, {"uk_UA@euro", "en"},
    };
    for (const auto& [locale, code] : cases) EXPECT_EQ(LanguageOfLocale(locale), code) << locale;
    EXPECT_EQ(LanguageNamed("en"), "en");
    EXPECT_EQ(LanguageNamed("ru"), "ru");
    // An unknown name gives no value here, whereas an unknown locale above falls back to English.
    EXPECT_EQ(LanguageNamed("xx"), std::nullopt);
}

}  // namespace
}  // namespace ctflash
