// The window's languages: which one a start chooses, the English catalogue put in force
// where the skin and the code read their texts, and a catalogue that keeps up with the
// texts: every text of the skin layouts and every translated text of the code has a
// finished English translation, and the catalogue holds nothing else.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTranslator>
#include <QXmlStreamReader>

#include <algorithm>
#include <map>
#include <set>
#include <string>
#include <utility>

#include "app/ui_language.h"
#include "tests/support/temp_dir.h"
#include "tests/toolkit/qt_test_app.h"
#include "toolkit/label_ui.h"
#include "ui/file_list.h"

namespace orvane {
namespace {

TEST(UiLanguage, TheVariableDecidesThenTheSystemLocale) {
    const struct {
        const char* choice;
        QLocale::Language system;
        UiLanguage expected;
    } cases[] = {
        {nullptr, QLocale::Chinese, UiLanguage::kChinese},
        {nullptr, QLocale::English, UiLanguage::kEnglish},
        {nullptr, QLocale::German, UiLanguage::kEnglish},
        {nullptr, QLocale::C, UiLanguage::kEnglish},
        {"en", QLocale::Chinese, UiLanguage::kEnglish},
        {"zh", QLocale::English, UiLanguage::kChinese},
        {"ZH", QLocale::German, UiLanguage::kChinese},
        {"EN", QLocale::Chinese, UiLanguage::kEnglish},
        // Not a choice we know: the system decides.
        {"", QLocale::Chinese, UiLanguage::kChinese},
        {"fr", QLocale::Chinese, UiLanguage::kChinese},
        {"zh_CN", QLocale::English, UiLanguage::kEnglish},
        {"english", QLocale::Chinese, UiLanguage::kChinese},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ChooseUiLanguage(c.choice, c.system), c.expected)
            << (c.choice ? c.choice : "(unset)") << " on "
            << QLocale::languageToString(c.system).toStdString();
    }
}

// The English catalogue in force: skin texts and tooltips as the toolkit reads them, and
// texts of the code, are English; without it they are the Chinese they are written in.
TEST(UiLanguage, EnglishReachesSkinTextsAndTheCodesTexts) {
    test::EnsureQtApplication();
    CLabelUI label;
    auto read = [&label] {
        label.SetAttribute(QStringLiteral("text"), QStringLiteral("录制桌面"));
        label.SetAttribute(QStringLiteral("tooltip"), QStringLiteral("开始录制"));
        return std::make_pair(label.GetText(), label.GetToolTip());
    };
    {
        QTranslator translator;
        ASSERT_TRUE(InstallUiLanguage(UiLanguage::kEnglish, translator));
        EXPECT_EQ(read(), std::make_pair(QStringLiteral("Record the screen"),
                                         QStringLiteral("Start recording")));
        EXPECT_EQ(CFileList::DeleteFailedText(),
                  "The file cannot be deleted! Make sure it is not in use and try again.");
        QCoreApplication::removeTranslator(&translator);
    }
    QTranslator unused;
    ASSERT_TRUE(InstallUiLanguage(UiLanguage::kChinese, unused));
    EXPECT_EQ(read(), std::make_pair(QStringLiteral("录制桌面"), QStringLiteral("开始录制")));
    EXPECT_EQ(CFileList::DeleteFailedText(),
              QStringLiteral("删除文件失败！请确定文件未使用后重试。"));
}

// A text by where it is looked up: context and source text.
using TextKey = std::pair<QString, QString>;

struct Translation {
    QString text;
    QString type;  // "unfinished", "vanished", "obsolete" or empty
};

// The text of the element the reader stands on; lupdate writes characters XML cannot hold
// (a carriage return) as <byte value="xd"/>.
QString ReadTsText(QXmlStreamReader& xml) {
    QString text;
    while (!xml.atEnd()) {
        const auto token = xml.readNext();
        if (token == QXmlStreamReader::Characters) {
            text += xml.text();
        } else if (token == QXmlStreamReader::StartElement && xml.name() == u"byte") {
            QString value = xml.attributes().value(QStringLiteral("value")).toString();
            const bool hex = value.startsWith(u'x');
            text += QChar(char16_t(value.mid(hex ? 1 : 0).toUInt(nullptr, hex ? 16 : 10)));
        } else if (token == QXmlStreamReader::EndElement && xml.name() != u"byte") {
            break;
        }
    }
    return text;
}

// Every message of a Qt Linguist file.
bool ReadTs(const QString& path, std::map<TextKey, Translation>* messages) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    QXmlStreamReader xml(&file);
    QString context;
    QString source;
    while (!xml.atEnd()) {
        if (xml.readNext() != QXmlStreamReader::StartElement)
            continue;
        if (xml.name() == u"name") {
            context = ReadTsText(xml);
        } else if (xml.name() == u"source") {
            source = ReadTsText(xml);
        } else if (xml.name() == u"translation") {
            Translation translation;
            translation.type = xml.attributes().value(QStringLiteral("type")).toString();
            translation.text = ReadTsText(xml);
            (*messages)[{context, source}] = translation;
        }
    }
    return !xml.hasError();
}

// Texts the skin layouts show: "text" and "tooltip" attributes in Chinese (a text of Latin
// letters and digits such as "Ctrl" or "100" reads the same in every language).
bool ReadSkinTexts(const QString& folder, std::set<TextKey>* texts, int* layouts) {
    const QStringList names = QDir(folder).entryList({QStringLiteral("*.xml")}, QDir::Files);
    for (const QString& name : names) {
        QFile file(folder + u'/' + name);
        if (!file.open(QIODevice::ReadOnly))
            return false;
        QXmlStreamReader xml(&file);
        while (!xml.atEnd()) {
            if (xml.readNext() != QXmlStreamReader::StartElement)
                continue;
            for (const char* attribute : {"text", "tooltip"}) {
                const QString text = xml.attributes().value(QLatin1String(attribute)).toString();
                const bool latin = std::all_of(text.begin(), text.end(),
                                               [](QChar c) { return c.unicode() < 0x80; });
                if (!latin)
                    texts->insert({QStringLiteral("skin"), text});
            }
        }
        if (xml.hasError())
            return false;
        ++*layouts;
    }
    return true;
}

bool HasHan(const QString& text) {
    return std::any_of(text.begin(), text.end(),
                       [](QChar c) { return c.unicode() >= 0x3000 && c.unicode() < 0xA000; });
}

// "%1".."%9" as they stand in a text.
std::set<QString> Placeholders(const QString& text) {
    std::set<QString> found;
    for (qsizetype i = 0; i + 1 < text.size(); ++i) {
        if (text[i] == u'%' && text[i + 1].isDigit())
            found.insert(text.mid(i, 2));
    }
    return found;
}

QString Describe(const TextKey& key) {
    QString source = key.second;
    source.replace(u'\n', QStringLiteral("\\n"));
    return QStringLiteral("%1: \"%2\"").arg(key.first, source);
}

TEST(EnglishCatalog, TranslatesEveryTextOfTheWindowAndNothingElse) {
    // The code's texts, as lupdate finds them in the folders of the window program.
    test::TempDir dir;
    const QString extracted = QString::fromStdString(dir.Str() + "/extracted.ts");
    QStringList arguments{QStringLiteral("-silent"), QStringLiteral("-locations"),
                          QStringLiteral("none")};
    for (const char* folder : {"app", "ui", "toolkit", "camera"})
        arguments << QStringLiteral(ORVANE_SOURCE_DIR "/") + QLatin1String(folder);
    arguments << QStringLiteral("-ts") << extracted;
    QProcess lupdate;
    lupdate.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    lupdate.start(QStringLiteral(ORVANE_LUPDATE), arguments);
    ASSERT_TRUE(lupdate.waitForFinished(120000));
    ASSERT_EQ(lupdate.exitCode(), 0);
    std::map<TextKey, Translation> found;
    ASSERT_TRUE(ReadTs(extracted, &found));

    std::set<TextKey> used;
    for (const auto& [key, translation] : found)
        used.insert(key);
    const size_t codeTexts = used.size();
    int layouts = 0;
    ASSERT_TRUE(ReadSkinTexts(QStringLiteral(ORVANE_SOURCE_DIR "/skin"), &used, &layouts));
    // The folders and layouts were read: the window has dozens of texts of each kind.
    EXPECT_GE(codeTexts, 30u);
    EXPECT_GE(layouts, 5);
    EXPECT_GE(used.size() - codeTexts, 50u);

    std::map<TextKey, Translation> catalog;
    ASSERT_TRUE(ReadTs(QStringLiteral(ORVANE_SOURCE_DIR "/translations/orvane_en.ts"), &catalog));
    QStringList missing, unfinished, notEnglish, placeholders, unused;
    for (const TextKey& key : used) {
        const auto it = catalog.find(key);
        if (it == catalog.end()) {
            missing << Describe(key);
            continue;
        }
        const Translation& english = it->second;
        if (!english.type.isEmpty() || english.text.isEmpty())
            unfinished << Describe(key);
        else if (HasHan(english.text))
            notEnglish << Describe(key);
        else if (Placeholders(english.text) != Placeholders(key.second))
            placeholders << Describe(key);
    }
    for (const auto& [key, translation] : catalog) {
        if (!used.contains(key))
            unused << Describe(key);
    }
    EXPECT_TRUE(missing.isEmpty()) << "texts with no English in translations/orvane_en.ts:\n"
                                   << missing.join(u'\n').toStdString();
    EXPECT_TRUE(unfinished.isEmpty()) << "translations left unfinished or empty:\n"
                                      << unfinished.join(u'\n').toStdString();
    EXPECT_TRUE(notEnglish.isEmpty()) << "translations still in Chinese:\n"
                                      << notEnglish.join(u'\n').toStdString();
    EXPECT_TRUE(placeholders.isEmpty()) << "translations whose %1.. differ from the text's:\n"
                                        << placeholders.join(u'\n').toStdString();
    EXPECT_TRUE(unused.isEmpty()) << "translations of texts nothing shows any more:\n"
                                  << unused.join(u'\n').toStdString();
}

}  // namespace
}  // namespace orvane
