/*
 * Checks PartnerServer, a QObject-derived record that is also copied, streamed and stored in
 * QVariant. Its meta types must already be registered by start-up before the tests touch them, and
 * a second registration must change nothing and log nothing. Round trips and a byte-for-byte
 * comparison fix the QDataStream layout, while the copy test shows that assignment keeps the
 * target's parent and a copy starts without one. The five QML properties are constant and
 * read-only.
 */
#include "PartnerServer.h"
#include "support/LogSpy.h"
#include "support/TestEnvironment.h"

#include <QBuffer>

// The partner record as a value: its data stream (the saved partner's settings format), copies
// and the variant conversions the settings rely on.
class TestPartnerServer : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void streamRoundTrip_data();
    void streamRoundTrip();
    void streamLayout();
    void copies();
    void fromVariant();
};

namespace {

// Record with id 8 shared by the layout, copy and variant tests.
PartnerServer sample()
{
    return PartnerServer(8, QStringLiteral("Sample"), QStringLiteral("logon.example.org"),
                         QUrl(QStringLiteral("https://example.org/logo.png")),
                         QUrl(QStringLiteral("https://example.org/")));
}

} // namespace

void TestPartnerServer::initTestCase()
{
    // Registered while the program starts, before anything reads the settings: looked up by
    // name before this test names the types itself.
    const int type = QMetaType::type("PartnerServer");
    QVERIFY(type != QMetaType::UnknownType);
    // The list name is an alias, so both names resolve to one type id.
    QCOMPARE(QMetaType::type("PartnerServerList"), QMetaType::type("QList<PartnerServer>"));
    QVERIFY(QMetaType::type("PartnerServerList") != QMetaType::UnknownType);
    const PartnerServer server = sample();
    QByteArray bytes;
    QDataStream out(&bytes, QIODevice::WriteOnly);
    // save succeeding shows that stream operators were registered with the type, which writing a
    // PartnerServer into the settings needs.
    QVERIFY(QMetaType::save(out, type, &server));
    QCOMPARE(type, qMetaTypeId<PartnerServer>());

    // Start-up registers them once more, harmlessly.
    LogSpy spy;
    // LogSpy captures messages from here on; an expected count of zero means re-registration emits
    // no warning.
    PartnerServer::registerMetaTypes();
    QCOMPARE(QMetaType::type("PartnerServer"), type);
    QVERIFY(QMetaType::save(out, type, &server));
    QCOMPARE(spy.entries().size(), 0);
}

void TestPartnerServer::streamRoundTrip_data()
{
    QTest::addColumn<uint>("serverId");
    QTest::addColumn<QString>("serverName");
    QTest::addColumn<QString>("realmlist");
    QTest::addColumn<QUrl>("logo");
    QTest::addColumn<QUrl>("siteUrl");

    QTest::newRow("full") << 8u << QStringLiteral("Sample") << QStringLiteral("logon.example.org")
                          << QUrl(QStringLiteral("https://example.org/logo.png"))
                          << QUrl(QStringLiteral("https://example.org/"));
    QTest::newRow("empty") << 0u << QString() << QString() << QUrl() << QUrl();
    // 0xFFFFFFFF is the largest value the 32-bit id holds, and the Cyrillic name checks that
    // non-ASCII text survives the stream.
    QTest::newRow("largest id, non-ASCII name")
        << 0xFFFFFFFFu << QStringLiteral("Сервер «Север»") << QStringLiteral("127.0.0.1")
        << QUrl(QStringLiteral("http://example.org/ü.png"))
        << QUrl(QStringLiteral("http://example.org/?a=b#c"));
    // An unclosed IPv6 bracket and a port above 65535 both make QUrl invalid, which
    // streamRoundTrip expects to read back as an empty QUrl.
    QTest::newRow("invalid addresses")
        << 9u << QStringLiteral("Broken") << QStringLiteral("logon.example.org")
        << QUrl(QStringLiteral("http://[::1/logo.png")) << QUrl(QStringLiteral("http://a:99999/"));
}

void TestPartnerServer::streamRoundTrip()
{
    QFETCH(uint, serverId);
    QFETCH(QString, serverName);
    QFETCH(QString, realmlist);
    QFETCH(QUrl, logo);
    QFETCH(QUrl, siteUrl);

    QByteArray bytes;
    {
        QDataStream out(&bytes, QIODevice::WriteOnly);
        out << PartnerServer(serverId, serverName, realmlist, logo, siteUrl);
        QCOMPARE(out.status(), QDataStream::Ok);
    }
    QObject parent;
    PartnerServer read(&parent);
    QDataStream in(bytes);
    in >> read;
    QCOMPARE(in.status(), QDataStream::Ok);
    // Reading must consume exactly the bytes writing produced, leaving no trailing field.
    QVERIFY(in.atEnd());
    QCOMPARE(read.serverId, serverId);
    QCOMPARE(read.serverName, serverName);
    QCOMPARE(read.realmlist, realmlist);
    // An address that is not valid comes back empty, not half parsed.
    QCOMPARE(read.logo, logo.isValid() ? logo : QUrl());
    QCOMPARE(read.siteUrl, siteUrl.isValid() ? siteUrl : QUrl());
    // Reading fills the record in place.
    QCOMPARE(read.parent(), &parent);
}

void TestPartnerServer::streamLayout()
{
    // Id, name, logo, realm list, site: the addresses are not adjacent.
    QByteArray expected;
    {
        QDataStream out(&expected, QIODevice::WriteOnly);
        const PartnerServer server = sample();
        // Built field by field with a plain quint32 for the id, this is the byte sequence
        // operator<< must reproduce exactly.
        out << quint32(8) << server.serverName << server.logo << server.realmlist << server.siteUrl;
    }
    QByteArray bytes;
    QDataStream out(&bytes, QIODevice::WriteOnly);
    out << sample();
    QCOMPARE(bytes.toHex(), expected.toHex());
    // QDataStream is big-endian by default, so id 8 starts the bytes as 00 00 00 08.
    QCOMPARE(bytes.left(4), QByteArray::fromHex("00000008"));
}

void TestPartnerServer::copies()
{
    QObject parent;
    PartnerServer original(&parent);
    // Assignment copies the five fields but leaves the target's parent as it was.
    original = sample();
    QCOMPARE(original.parent(), &parent);
    QCOMPARE(original.serverName, QStringLiteral("Sample"));

    // A copy has no parent, so a list or a variant is its only owner.
    const PartnerServer copy(original);
    QCOMPARE(copy.parent(), nullptr);
    QCOMPARE(copy.serverId, 8u);
    QCOMPARE(copy.realmlist, QStringLiteral("logon.example.org"));
    QCOMPARE(copy.logo, original.logo);
    QCOMPARE(copy.siteUrl, original.siteUrl);
    {
        PartnerServerList list;
        list.append(original);
        list.append(original);
        QVariant variant = QVariant::fromValue(original);
        QCOMPARE(qvariant_cast<PartnerServer>(variant).serverName, QStringLiteral("Sample"));
    }
    // Only original is a child: appending to the list and wrapping in a variant made parentless
    // copies, destroyed when the block ended.
    QCOMPARE(parent.children().size(), 1);

    // The QML properties read the fields and nothing writes them.
    const QMetaObject *meta = copy.metaObject();
    for (int n = meta->propertyOffset(); n < meta->propertyCount(); ++n) {
        QVERIFY(meta->property(n).isConstant());
        QVERIFY2(!meta->property(n).isWritable(), meta->property(n).name());
    }
    // Counting from propertyOffset skips QObject's own properties, leaving exactly the five fields
    // read below.
    QCOMPARE(meta->propertyCount() - meta->propertyOffset(), 5);
    QCOMPARE(copy.property("serverId").toUInt(), 8u);
    QCOMPARE(copy.property("serverName").toString(), QStringLiteral("Sample"));
    QCOMPARE(copy.property("realmlist").toString(), QStringLiteral("logon.example.org"));
    QCOMPARE(copy.property("logo").toUrl(), original.logo);
    QCOMPARE(copy.property("siteUrl").toUrl(), original.siteUrl);
}

void TestPartnerServer::fromVariant()
{
    const QVariant text(QStringLiteral("hello"));
    // A string does not convert, and qvariant_cast then yields a default record with id 0 and
    // empty strings.
    QVERIFY(!text.canConvert(qMetaTypeId<PartnerServer>()));
    const PartnerServer fromText = qvariant_cast<PartnerServer>(text);
    QCOMPARE(fromText.serverId, 0u);
    QVERIFY(fromText.serverName.isEmpty());
    QVERIFY(fromText.realmlist.isEmpty());

    // Through QVariant's own stream, as the settings store it.
    QByteArray bytes;
    {
        QDataStream out(&bytes, QIODevice::WriteOnly);
        // QVariant's stream writes a user type by its name, so reading it back relies on that same
        // registered name to rebuild a PartnerServer.
        out << QVariant::fromValue(sample());
    }
    QVariant read;
    QDataStream in(bytes);
    in >> read;
    QCOMPARE(read.userType(), qMetaTypeId<PartnerServer>());
    QCOMPARE(qvariant_cast<PartnerServer>(read).siteUrl, sample().siteUrl);
}

TIRALO_TEST_MAIN(TestPartnerServer)
#include "tst_partnerserver.moc"
