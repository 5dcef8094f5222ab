#include "Sockets/Rc4Stream.h"
#include "Sockets/Sha1Hasher.h"
#include "Sockets/WorldEncryptor243.h"
#include "Sockets/WorldEncryptor335.h"
#include "support/LogSpy.h"
#include "support/TestEnvironment.h"

#include <QTemporaryDir>

// A machine without OpenSSL's legacy provider (no RC4): the build 12340 cipher refuses to switch
// on with a logged reason and nothing crashes, while everything that needs no RC4 keeps working.
// Its own executable, because the helpers load their providers once per process.
class TestLegacyProvider : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void withoutRc4();

private:
    QTemporaryDir m_emptyModules;
};

void TestLegacyProvider::initTestCase()
{
    QVERIFY(m_emptyModules.isValid());
    // Where libcrypto looks for its provider modules: here it finds none.
    qputenv("OPENSSL_MODULES", QFile::encodeName(m_emptyModules.path()));
}

void TestLegacyProvider::withoutRc4()
{
    const QByteArray sessionKey(WorldEncryptor::SessionKeyLength, '\x2A');
    const QByteArray seed(16, '\x07');

    LogSpy spy;
    WorldEncryptor335 cipher(seed, seed);
    QVERIFY(!cipher.enableEncryption(sessionKey));
    QVERIFY(!cipher.isEnabled());
    QVERIFY(spy.contains(QStringLiteral("default"),
                         QStringLiteral("libcrypto call OSSL_PROVIDER_load(legacy) failed"),
                         QtCriticalMsg));
    QVERIFY(spy.contains(QStringLiteral("default"),
                         QStringLiteral("libcrypto call EVP_CIPHER_fetch(RC4) failed"),
                         QtCriticalMsg));
    QByteArray header(6, '\x01');
    QVERIFY(!cipher.encrypt(reinterpret_cast<uchar *>(header.data()), header.size()));
    QCOMPARE(header, QByteArray(6, '\x01'));

    Rc4Stream stream;
    QVERIFY(!stream.isValid());

    // SHA-1 and HMAC come from the default provider, which is built in.
    Sha1Hasher hasher;
    QVERIFY(hasher.addData("abc", 3));
    QVERIFY(hasher.finish());
    WorldEncryptor243 other(seed);
    QVERIFY(other.enableEncryption(sessionKey));
    QVERIFY(other.isEnabled());
}

TIRALO_TEST_MAIN(TestLegacyProvider)
#include "tst_legacyprovider.moc"
