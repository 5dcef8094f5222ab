// The Russian catalogue: the build packs its source whole into the program, every text the
// interface and the core translate has an entry there under the same context and every entry is
// used (a text without one silently stays English), and the program's loader finds it for every
// Russian locale and for no other.

#include "ProgramLifecycle.h"
#include "TiraloProgram.h"
#include "support/TestProcess.h"
#include "support/TestWaits.h"

#include <QCoreApplication>
#include <QFile>
#include <QLocale>
#include <QMap>
#include <QProcess>
#include <QTemporaryDir>
#include <QTranslator>
#include <QXmlStreamReader>
#include <QtTest>

namespace {

// The checked-in translation source, found through the compile-time source directory rather than
// the build tree, so the tests compare against what is edited.
const QString kSource = QStringLiteral(TIRALO_SOURCE_DIR "/tr/orv_ru.ts");

// A translation source: (context, source text) → translation.
struct Catalogue
{
    // Taken from the language attribute of the TS root element; empty when the attribute is
    // missing.
    QString language;
    // Keyed by context and source text; the value is the translation text, which may be empty.
    QMap<QPair<QString, QString>, QString> entries;
    // Counts message elements marked numerus="yes"; their translations are not read into entries
    // as plural forms.
    int pluralEntries = 0;
    // Empty on success; otherwise the path and the reason, for QVERIFY2 to print.
    QString error;
};

// Walks start elements in document order, remembering the latest context name and source text and
// pairing them with each translation as it comes. This relies on name, source and translation
// appearing in that order within each message. A later message with the same context and source
// replaces the earlier one, so duplicates count once.
Catalogue readCatalogue(const QString &path)
{
    Catalogue catalogue;
    QFile file(path);
    // An unreadable file yields no entries and an error, never a partial catalogue.
    if (!file.open(QIODevice::ReadOnly)) {
        catalogue.error = path + QStringLiteral(": ") + file.errorString();
        return catalogue;
    }
    QXmlStreamReader xml(&file);
    QString context;
    QString source;
    while (!xml.atEnd()) {
        xml.readNext();
        if (!xml.isStartElement())
            continue;
        if (xml.name() == QLatin1String("TS")) {
            catalogue.language = xml.attributes().value(QLatin1String("language")).toString();
        } else if (xml.name() == QLatin1String("name")) {
            context = xml.readElementText();
        } else if (xml.name() == QLatin1String("message")) {
            if (xml.attributes().value(QLatin1String("numerus")) == QLatin1String("yes"))
                ++catalogue.pluralEntries;
        } else if (xml.name() == QLatin1String("source")) {
            source = xml.readElementText();
        } else if (xml.name() == QLatin1String("translation")) {
            // readElementText reports an error on child elements, so a plural translation made of
            // numerusform elements would end the read with an error.
            catalogue.entries.insert({context, source}, xml.readElementText());
        }
    }
    // Entries read before a parse error are kept, so callers must check error before trusting
    // them.
    if (xml.hasError())
        catalogue.error = path + QStringLiteral(": ") + xml.errorString();
    return catalogue;
}

// Runs one of Qt's translation tools; whether it ended well and said nothing.
bool runTool(const QString &program, const QStringList &arguments, QString *output)
{
    // Both output streams are merged into output so the caller can show them as the failure
    // message.
    QProcess tool;
    tool.start(program, arguments);
    const bool ended = tool.waitForFinished(TestWaits::scaled(120000));
    *output = QString::fromLocal8Bit(tool.readAllStandardOutput() + tool.readAllStandardError());
    // Any output at all counts as failure, so a tool's warnings fail the test just as a non-zero
    // exit, a crash or a timeout do; a program that cannot start also fails, because
    // waitForFinished returns false.
    return ended && tool.exitStatus() == QProcess::NormalExit && tool.exitCode() == 0
        && output->trimmed().isEmpty();
}

// One line per key, in the form context: "source", so the warnings can be read as a list.
QString describe(const QList<QPair<QString, QString>> &keys)
{
    QStringList lines;
    for (const auto &key : keys)
        lines << key.first + QStringLiteral(": \"") + key.second + QLatin1Char('"');
    return lines.join(QLatin1Char('\n'));
}

// A translator of the program's, for the locale, while it lives.
class InstalledTranslation
{
public:
    explicit InstalledTranslation(const QString &locale)
    {
        // The locale is set before loading, because the loader chooses the catalogue from the
        // default locale.
        ProgramLifecycle::setDefaultLocale(locale);
        loaded = TiraloProgram::loadTranslation(&translator);
    }
    // Removing the translator and going back to en_US keeps one test or data row from leaving
    // Russian texts for the next.
    ~InstalledTranslation()
    {
        QCoreApplication::removeTranslator(&translator);
        QLocale::setDefault(QLocale(QStringLiteral("en_US")));
    }
    QTranslator translator;
    bool loaded = false;
};

} // namespace

class TestCatalogue : public QObject
{
    Q_OBJECT
private slots:
    void programHoldsTheWholeCatalogue();
    void everyTranslatedTextHasAnEntryAndEveryEntryIsUsed();
    void russianTexts_data();
    void russianTexts();
    void loaderChoosesByLocale_data();
    void loaderChoosesByLocale();
};

void TestCatalogue::programHoldsTheWholeCatalogue()
{
    const Catalogue source = readCatalogue(kSource);
    QVERIFY2(source.error.isEmpty(), qPrintable(source.error));

    // The compiled catalogue the program loads, read back by Qt's own converter.
    InstalledTranslation russian(QStringLiteral("ru_RU"));
    QVERIFY(russian.loaded);
    QTemporaryDir dir;
    // A Qt resource path can be read only inside this process, so the compiled catalogue is copied
    // to a real file that the external converter can open.
    QFile compiled(QStringLiteral(":/tr/orv_ru.qm"));
    QVERIFY(compiled.copy(dir.filePath(QStringLiteral("orv_ru.qm"))));
    QString output;
    // Converting the compiled file back to source form lets the packed entries be compared with
    // the checked-in ones key by key.
    QVERIFY2(runTool(QStringLiteral(TIRALO_LCONVERT),
                     {QStringLiteral("-i"), dir.filePath(QStringLiteral("orv_ru.qm")),
                      QStringLiteral("-o"), dir.filePath(QStringLiteral("back.ts"))},
                     &output),
             qPrintable(output));
    const Catalogue packed = readCatalogue(dir.filePath(QStringLiteral("back.ts")));
    QVERIFY2(packed.error.isEmpty(), qPrintable(packed.error));

    // A fixed count: adding or removing an entry in the source means changing this number too,
    // even when the packed file still matches.
    QCOMPARE(packed.entries.size(), 78);
    QCOMPARE(packed.language, QStringLiteral("ru_RU"));
    // Plural messages are not supported by readCatalogue's pairing, so none may reach the packed
    // file.
    QCOMPARE(packed.pluralEntries, 0);
    // Entries that translate to themselves ("To") are kept too.
    QCOMPARE(packed.entries, source.entries);
}

void TestCatalogue::everyTranslatedTextHasAnEntryAndEveryEntryIsUsed()
{
    // Qt's own extractor finds what the QML (qsTr, qsTranslate) and the C++ (tr) translate, with
    // the context each call uses at run time.
    QTemporaryDir dir;
    const QString found = dir.filePath(QStringLiteral("found.ts"));
    QString output;
    // -silent keeps the extractor's normal progress quiet, so runTool's empty-output rule fails
    // only on real warnings; -locations none leaves file positions out of found.ts.
    QVERIFY2(runTool(QStringLiteral(TIRALO_LUPDATE),
                     {QStringLiteral("-silent"), QStringLiteral("-locations"),
                      QStringLiteral("none"), QStringLiteral(TIRALO_SOURCE_DIR "/qml"),
                      QStringLiteral(TIRALO_SOURCE_DIR "/src"), QStringLiteral("-ts"), found},
                     &output),
             qPrintable(output));
    const Catalogue used = readCatalogue(found);
    QVERIFY2(used.error.isEmpty(), qPrintable(used.error));
    const Catalogue catalogue = readCatalogue(kSource);
    QVERIFY2(catalogue.error.isEmpty(), qPrintable(catalogue.error));

    // A set difference in both directions, by context and source only; the extractor leaves its
    // translations empty, so the translation texts are not compared.
    QList<QPair<QString, QString>> missing;
    for (auto it = used.entries.cbegin(); it != used.entries.cend(); ++it) {
        if (!catalogue.entries.contains(it.key()))
            missing << it.key();
    }
    QList<QPair<QString, QString>> unused;
    for (auto it = catalogue.entries.cbegin(); it != catalogue.entries.cend(); ++it) {
        if (!used.entries.contains(it.key()))
            unused << it.key();
    }
    // In full: a failure message would be cut short.
    if (!missing.isEmpty())
        qWarning().noquote() << "Translated without an entry:\n" + describe(missing);
    if (!unused.isEmpty())
        qWarning().noquote() << "Entries nothing translates:\n" + describe(unused);
    QVERIFY(missing.isEmpty());
    QVERIFY(unused.isEmpty());
    // A plural call in the code would need numerus entries that this catalogue and its reader do
    // not have.
    QCOMPARE(used.pluralEntries, 0);
}

void TestCatalogue::russianTexts_data()
{
    QTest::addColumn<QString>("context");
    QTest::addColumn<QString>("source");
    // A null argument means no arg() substitution; a non-null one, even an empty string, is passed
    // to arg().
    QTest::addColumn<QString>("argument");
    QTest::addColumn<QString>("shown");

    QTest::newRow("the core's text, without its second sentence")
        << "CoreBackend"
        << "Can't create temp files. Check permissions." << QString()
        << "Не могу создать временные файлы";
    QTest::newRow("a status of the window")
        << "MainCommon"
        << "Connection closed" << QString() << "Соединение разорвано";
    QTest::newRow("which server failed")
        << "MainCommon"
        << "Connection to the world server refused or broken" << QString()
        << "Соединение с сервером мира отклонено или разорвано";
    QTest::newRow("a status of the sign-in")
        << "FormAuth"
        << "Authorization successful" << QString() << "Авторизация прошла успешно";
    QTest::newRow("one word") << "FormRealmlist"
                              << "Realm is down" << QString() << "Мир недоступен";
    QTest::newRow("trailing blank") << "FormChat"
                                    << "Whisper " << QString() << "Шепнуть ";
    QTest::newRow("trailing blank after a colon")
        << "FormAuth"
        << "Application restart required. After restart you can find log files here: " << QString()
        << "Необходим перезапуск приложения. После перезапуска вы сможете найти лог-файлы "
           "тут: ";
    QTest::newRow("one word, not two") << "Feedback"
                                       << "Error! Incorrect e-mail or message text!" << QString()
                                       << "Ошибка! Введены некорректные данные!";
    QTest::newRow("the verb as it is said, not as it is bidden")
        << "FormChat"
        << "Join to Channel first" << QString() << "Вы не подключены к каналу, в который пишете";
    QTest::newRow("argument in a refusal") << "FormChat"
                                           << "Unknown command: %1"
                                           << "/9"
                                           << "Неизвестная команда: /9";
    QTest::newRow("line break after a blank")
        << "Feedback"
        << "Error! Unable to send message! \nTry again!" << QString()
        << "Ошибка! Не удалось отправить сообщение! \nПопробуйте еще раз!";
    QTest::newRow("stays as it is") << "FormChat"
                                    << "To" << QString() << "To";
    QTest::newRow("argument in a channel line") << "FormChat"
                                                << "Joined Channel: [%1]"
                                                << "Trade - City"
                                                << "Вы присоединились к каналу: [Trade - City]";
    QTest::newRow("argument in quotes") << "FormChat"
                                        << "Player '%1' doesn't exist"
                                        << "Bob"
                                        << "Игрок 'Bob' не найден";
    QTest::newRow("argument in the update offer")
        << "UpdateDialog"
        << "New version Tiralo (%1) is available. Do you want to download the update now?"
        << "1.5.0"
        << "Доступна новая версия Tiralo (1.5.0). Загрузить обновление сейчас?";
    QTest::newRow("argument in the mandatory update, no comma before the verb")
        << "UpdateDialog"
        << "Download Tiralo %1 to go on using it."
        << "1.5.0"
        << "Для продолжения работы необходимо загрузить обновление Tiralo 1.5.0.";
    // The same source text has an entry in more than one context, and each context must find its
    // own.
    QTest::newRow("one text in two contexts")
        << "MainCommon"
        << "Auth error: bad credentials" << QString() << "Ошибка авторизации: логин/пароль неверен";
    // There is no entry under this context, so translate falls back to the source text unchanged.
    QTest::newRow("a context without the text stays English") << "FormChat"
                                                              << "Login" << QString() << "Login";
}

void TestCatalogue::russianTexts()
{
    QFETCH(QString, context);
    QFETCH(QString, source);
    QFETCH(QString, argument);
    QFETCH(QString, shown);
    InstalledTranslation russian(QStringLiteral("ru_RU"));
    QVERIFY(russian.loaded);
    // The qPrintable buffers live until the end of the full expression, so they are valid for the
    // whole call. When there is no entry, the result is the source text itself.
    QString text = QCoreApplication::translate(qPrintable(context), qPrintable(source));
    // The argument is applied after translation, so the Russian text must keep the %1 marker for
    // the value to appear, for example "Unknown command: %1" with "/9" becomes the row's shown
    // text.
    if (!argument.isNull())
        text = text.arg(argument);
    QCOMPARE(text, shown);
}

void TestCatalogue::loaderChoosesByLocale_data()
{
    // Every locale starting with ru, bare ru included, is expected to load the catalogue; the
    // others, including C, are expected to load nothing and keep English.
    QTest::addColumn<QString>("locale");
    QTest::addColumn<bool>("loaded");
    QTest::addColumn<QString>("login");
    QTest::newRow("ru_RU") << "ru_RU" << true << "Войти";
    QTest::newRow("ru_UA") << "ru_UA" << true << "Войти";
    QTest::newRow("ru") << "ru" << true << "Войти";
    QTest::newRow("en_US") << "en_US" << false << "Login";
    QTest::newRow("de_DE") << "de_DE" << false << "Login";
    QTest::newRow("C") << "C" << false << "Login";
}

void TestCatalogue::loaderChoosesByLocale()
{
    QFETCH(QString, locale);
    QFETCH(bool, loaded);
    QFETCH(QString, login);
    InstalledTranslation translation(locale);
    QCOMPARE(translation.loaded, loaded);
    // FormAuth/Login is a known entry, so English here shows that no Russian translator is in
    // effect, not merely a missing entry.
    QCOMPARE(QCoreApplication::translate("FormAuth", "Login"), login);
}

TIRALO_GUI_TEST_MAIN(TestCatalogue)

#include "tst_catalogue.moc"
