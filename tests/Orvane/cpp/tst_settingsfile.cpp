/*
 * Checks that the shared settings file, copied from a fixture that holds a saved partner record,
 * keeps that record's line when an unrelated key is written through a plain QSettings. The config
 * location is first pointed at a temporary directory, so a QSettings built from the organization
 * name alone opens the copied file.
 */
#include "support/TestEnvironment.h"

#include <QSettings>
#include <QTemporaryDir>

// A program that never names the partner record (a console tool, a fake server, this test)
// still reads a saved partner from the shared settings file and writes it back intact.
class TestSettingsFile : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void savedPartnerSurvivesOtherWrites();

private:
    QTemporaryDir m_config;
};

void TestSettingsFile::initTestCase()
{
    QVERIFY(m_config.isValid());
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(m_config.path()));
}

void TestSettingsFile::savedPartnerSurvivesOtherWrites()
{
    QFile fixture(QStringLiteral(TIRALO_TEST_DATA_DIR "/settings/saved-partner.conf"));
    QVERIFY(fixture.open(QIODevice::ReadOnly));
    // trimmed() drops the trailing newline, so the last line after the split is the record's own
    // line.
    const QByteArray saved = fixture.readAll().trimmed();
    const QString path = m_config.filePath(QStringLiteral("Tiralo.conf"));
    QVERIFY(QFile::copy(fixture.fileName(), path));
    // Made owner-writable so QSettings can rewrite the copy, whatever mode it got from the
    // fixture.
    QVERIFY(QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner));

    {
        QSettings settings(QSettings::NativeFormat, QSettings::UserScope, QStringLiteral("Tiralo"),
                           QString());
        QCOMPARE(settings.fileName(), path);
        // The type name shows the value was loaded as the registered PartnerServer type, not left
        // as plain text.
        QCOMPARE(settings.value(QStringLiteral("Saved/PartnerServer")).typeName(), "PartnerServer");
        settings.setValue(QStringLiteral("Protocol/Seed8606"),
                          QStringLiteral("38A78315F8922530719867B18C04E2AA"));
        settings.sync();
        QCOMPARE(settings.status(), QSettings::NoError);
    }
    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QList<QByteArray> lines = file.readAll().split('\n');
    QVERIFY(lines.contains("Seed8606=38A78315F8922530719867B18C04E2AA"));
    QVERIFY2(lines.contains(saved.split('\n').last()), lines.join('\n').constData());
}

TIRALO_TEST_MAIN(TestSettingsFile)
#include "tst_settingsfile.moc"
