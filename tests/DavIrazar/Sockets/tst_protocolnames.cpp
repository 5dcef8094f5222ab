/*
 * Checks the name lookups for world opcodes and realm commands, including values with no name and
 * values out of range, where the name is empty. It also checks that the values of Opcode::Code
 * have no holes except one two-value gap.
 */
#include "Opcode.h"
#include "RealmCmd.h"
#include "support/TestEnvironment.h"

#include <QMetaEnum>

class TestProtocolNames : public QObject
{
    Q_OBJECT
private slots:
    void opcodes_data();
    void opcodes();
    void opcodeTable();
    void realmCommands_data();
    void realmCommands();
};

void TestProtocolNames::opcodes_data()
{
    QTest::addColumn<quint32>("value");
    QTest::addColumn<QByteArray>("name");
    QTest::newRow("0") << 0u << QByteArray("MSG_NULL_ACTION");
    QTest::newRow("150") << 150u << QByteArray("SMSG_MESSAGECHAT");
    QTest::newRow("492") << 492u << QByteArray("SMSG_AUTH_CHALLENGE");
    QTest::newRow("741") << 741u << QByteArray("CMSG_GM_UNTEACH");
    // 742 and 743 are in the gap and have no names.
    QTest::newRow("742 gap") << 742u << QByteArray();
    QTest::newRow("743 gap") << 743u << QByteArray();
    QTest::newRow("744") << 744u << QByteArray("SMSG_GROUP_JOINED_BATTLEGROUND");
    QTest::newRow("829") << 829u << QByteArray("SMSG_MOTD");
    QTest::newRow("947") << 947u << QByteArray("SMSG_GM_MESSAGECHAT");
    // NUM_MSG_TYPES is itself a named value, and the values above it have no names.
    QTest::newRow("1311") << 1311u << QByteArray("NUM_MSG_TYPES");
    QTest::newRow("1312") << 1312u << QByteArray();
    QTest::newRow("huge") << 0xFFFFFFFFu << QByteArray();
}

void TestProtocolNames::opcodes()
{
    QFETCH(quint32, value);
    QFETCH(QByteArray, name);
    QCOMPARE(Opcode::name(value), name);
}

void TestProtocolNames::opcodeTable()
{
    const QMetaEnum codes = QMetaEnum::fromType<Opcode::Code>();
    // The 1310 keys cover 0..741 and 744..1311, NUM_MSG_TYPES included: 742 + 568 = 1310.
    QCOMPARE(codes.keyCount(), 1310);
    QCOMPARE(int(Opcode::NUM_MSG_TYPES), 1311);
    // Values rise by one from 0 to 741, jump to 744, then rise by one to the end.
    for (int i = 0; i < codes.keyCount(); ++i)
        QCOMPARE(codes.value(i), i < 742 ? i : i + 2);
}

void TestProtocolNames::realmCommands_data()
{
    QTest::addColumn<qint32>("value");
    QTest::addColumn<QByteArray>("name");
    QTest::newRow("0") << 0 << QByteArray("CMD_AUTH_LOGON_CHALLENGE");
    QTest::newRow("16") << 16 << QByteArray("CMD_REALM_LIST");
    QTest::newRow("52") << 52 << QByteArray("CMD_XFER_CANCEL");
    // 4 falls between named realm commands and has no name.
    QTest::newRow("4") << 4 << QByteArray();
}

void TestProtocolNames::realmCommands()
{
    QFETCH(qint32, value);
    QFETCH(QByteArray, name);
    QCOMPARE(RealmCmd::name(value), name);
}

TIRALO_TEST_MAIN(TestProtocolNames)
#include "tst_protocolnames.moc"
