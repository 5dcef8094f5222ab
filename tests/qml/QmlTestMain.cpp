// The Qt Quick Test runner: tests/qml/tst_*.qml, each file run with "-input FILE". The setup does
// what the program does before its root file loads, through the program's own code.

#include "IOSKeyboard.h"
#include "Logger/LogCategories.h"
#include "Logger/Logger.h"
#include "Logger/QmlLog.h"
#include "ProgramLifecycle.h"
#include "ProgramTwins.h"
#include "QmlRegistrations.h"
#include "QmlTestSupport.h"
#include "TiraloProgram.h"
#include "support/TestEnvironment.h"

#include <QCoreApplication>
#include <QQmlContext>
#include <QQmlEngine>
#include <QtQuickTest>

#include <memory>

class QmlTestSetup : public QObject
{
    Q_OBJECT
public slots:
    void applicationAvailable()
    {
        QCoreApplication::setOrganizationName(QStringLiteral("Tiralo"));
        QCoreApplication::setApplicationName(QStringLiteral("Tiralo"));
        registerLogCategories(Logger::instance());
        ProgramLifecycle::setDefaultLocale(QStringLiteral("en_US"));
        // Frontends that tests create find their backends, as in the program.
        ProgramTwins::registerAll();
        // The program's look: its controls style and fonts.
        TiraloProgram::selectControlsStyle();
        TiraloProgram::addFonts();
        // Made here, not with the setup object: they are QObjects of the application's thread.
        m_keyboard = std::make_unique<IOSKeyboard>();
        m_qmlLog = std::make_unique<QmlLog>();
        m_support = std::make_unique<QmlTestSupport>();
    }

    void qmlEngineAvailable(QQmlEngine *engine)
    {
        QmlRegistrations::publish(engine, m_keyboard.get(), m_qmlLog.get());
        engine->rootContext()->setContextProperty(QStringLiteral("testSupport"), m_support.get());
    }

    void cleanupTestCase()
    {
        m_support.reset();
        m_qmlLog.reset();
        m_keyboard.reset();
        TestEnvironment::tearDown();
    }

private:
    std::unique_ptr<IOSKeyboard> m_keyboard;
    std::unique_ptr<QmlLog> m_qmlLog;
    std::unique_ptr<QmlTestSupport> m_support;
};

QUICK_TEST_MAIN_WITH_SETUP(tiralo, QmlTestSetup)

#include "QmlTestMain.moc"
