// The interface in the language of its locale: Russian for a Russian locale, in the forms and
// in what the forms, the window and the sessions put on the status line; English for any other.

#include "ProgramDriver.h"
#include "support/TestProcess.h"

#include <QQuickItem>

class TestLanguageRoad : public QObject
{
    Q_OBJECT
private slots:
    void signInFormInTheLocalesLanguage_data();
    void signInFormInTheLocalesLanguage();
    void statusTextsInRussian();
    void chatInRussian();
};

void TestLanguageRoad::signInFormInTheLocalesLanguage_data()
{
    QTest::addColumn<QString>("locale");
    QTest::addColumn<QString>("prompt");
    QTest::addColumn<QString>("login");
    QTest::addColumn<QString>("account");
    QTest::addColumn<QString>("password");
    QTest::newRow("ru_RU") << "ru_RU"
                           << "Введите реалмлист и логин/пароль"
                           << "Войти"
                           << "Аккаунт"
                           << "Пароль";
    QTest::newRow("de_DE") << "de_DE"
                           << "Enter realmlist and credentials"
                           << "Login"
                           << "Account"
                           << "Password";
    QTest::newRow("C") << "C"
                       << "Enter realmlist and credentials"
                       << "Login"
                       << "Account"
                       << "Password";
}

void TestLanguageRoad::signInFormInTheLocalesLanguage()
{
    QFETCH(QString, locale);
    QFETCH(QString, prompt);
    QFETCH(QString, login);
    QFETCH(QString, account);
    QFETCH(QString, password);
    ProgramDriver program;
    program.setLocale(locale);
    QVERIFY(program.startAtSignIn());
    QVERIFY(program.waitForStatus(prompt));
    QCOMPARE(program.item("loginButton")->property("text").toString(), login);
    QCOMPARE(program.item("accountField")->property("placeholderText").toString(), account);
    QCOMPARE(program.item("passwordField")->property("placeholderText").toString(), password);
}

void TestLanguageRoad::statusTextsInRussian()
{
    ProgramDriver program;
    program.setLocale("ru_RU");
    QVERIFY(program.startAtSignIn());
    QVERIFY(program.signInToTheFakes("TEST", "WRONG"));
    QVERIFY(program.waitForError("Ошибка авторизации: логин/пароль неверен"));
    QVERIFY(program.waitFor([&] { return program.item("loginButton")->isVisible(); }));

    QVERIFY(program.signIn("TEST", "TEST"));
    QVERIFY(program.waitForStatus("Авторизация прошла успешно"));
    QVERIFY(program.waitForForm("FormRealmlist"));
    // The realm server goes away while the realm list is shown.
    program.servers().realm().abortClient();
    QVERIFY(program.waitForError("Соединение разорвано"));
    QVERIFY(program.waitForForm("FormAuth"));
}

void TestLanguageRoad::chatInRussian()
{
    ProgramDriver program;
    program.setLocale("ru_RU");
    QVERIFY(program.startAtSignIn());
    QVERIFY(program.signInToTheFakes("TEST", "TEST"));
    // Each list is chosen from once its form has flipped in, as a person does.
    QVERIFY(program.waitForForm("FormRealmlist"));
    QVERIFY(program.waitFor([&] { return program.click("realm0"); }));
    QVERIFY(program.waitForStatus("Получение списка персонажей..."));
    QVERIFY(program.waitForStatus("Выберите персонажа"));
    QVERIFY(program.waitForForm("FormCharList"));
    QVERIFY(program.waitFor([&] { return program.click("character0"); }));
    QVERIFY(program.waitForForm("FormChat"));

    // The channel's name (from the Russian game data) goes into the translated line.
    QVERIFY(program.waitFor([&] {
        return program.hasChatLine("Вы присоединились к каналу: [1. Общий: Элвиннский лес]");
    }));

    // The input row is the chat form's: its labels are translated under the form's name.
    QObject *label = program.item("chatInput")->property("label").value<QObject *>();
    QCOMPARE(label->property("text").toString(), QStringLiteral("Сказать:"));
    QVERIFY(program.type("chatInputField", "/p "));
    QVERIFY(program.waitFor(
        [&] { return label->property("text").toString() == QStringLiteral("Группа:"); }));
    QVERIFY(program.type("chatInputField", "/w Nobody "));
    QVERIFY(program.waitFor(
        [&] { return label->property("text").toString() == QStringLiteral("Шепнуть Nobody:"); }));
    QVERIFY(program.sendChatLine("hi"));
    QVERIFY(program.waitFor([&] { return program.hasChatLine("Игрок 'Nobody' не найден"); }));

    // Feedback sent without a text: the card says so in Russian.
    QVERIFY(program.click("chatAboutButton"));
    QVERIFY(program.waitForAboutOpened());
    QVERIFY(program.click("ratingGood"));
    QVERIFY(program.waitForFeedbackCardIn());
    QVERIFY(program.click("feedbackSend"));
    QQuickItem *error = program.item("feedbackError");
    QVERIFY(program.waitFor([&] { return error->isVisible(); }));
    QCOMPARE(error->property("text").toString(),
             QStringLiteral("Ошибка! Введены некорректные данные!"));
}

TIRALO_PROGRAM_TEST_MAIN(TestLanguageRoad)

#include "tst_languageroad.moc"
