// Every run of a test has a home of its own: what one run leaves in its settings and data
// folders is never read by another run, not even by a run of the same test at the same time.

#include "Utilities/SettingsStore.h"
#include "support/TestEnvironment.h"

#include <QDir>
#include <QStandardPaths>

class TestOwnHome : public QObject
{
    Q_OBJECT

private slots:
    // Found empty, then left with settings and data, as a run of any test may leave them.
    void startsEmpty_data()
    {
        QTest::addColumn<QString>("folder");
        QTest::newRow("settings") << QStandardPaths::writableLocation(
            QStandardPaths::GenericConfigLocation);
        QTest::newRow("data") << QStandardPaths::writableLocation(
            QStandardPaths::GenericDataLocation);
    }

    void startsEmpty()
    {
        QFETCH(QString, folder);
        const QStringList left =
            QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
        QVERIFY2(left.isEmpty(), qPrintable(folder + QStringLiteral(": ") + left.join(u' ')));
    }

    void cleanupTestCase()
    {
        SettingsStore settings;
        settings.setValue(QStringLiteral("ownHomeMarker"), true);
        settings.sync();
        QVERIFY(QDir().mkpath(QStandardPaths::writableLocation(QStandardPaths::AppDataLocation)));
    }
};

TIRALO_TEST_MAIN(TestOwnHome)
#include "tst_ownhome.moc"
