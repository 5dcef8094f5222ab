// How the roads' driver finds the interface's objects: it looks at each object once, however
// deep it lies, since a road may look on every frame the window draws.

#include "ProgramDriver.h"
#include "support/TestProcess.h"

#include <QQuickItem>
#include <QQuickWindow>
#include <QtTest>

namespace {

// An item that counts how often it is asked what it is, as a look asks each object it meets.
class CountedItem : public QQuickItem
{
public:
    CountedItem(QQuickItem *parent, int *looks)
        : QQuickItem(parent)
        , m_looks(looks)
    { }
    const QMetaObject *metaObject() const override
    {
        ++*m_looks;
        return QQuickItem::metaObject();
    }

private:
    int *m_looks;
};

} // namespace

class TestProgramDriver : public QObject
{
    Q_OBJECT
private slots:
    void looksAtEachObjectOnce_data();
    void looksAtEachObjectOnce();
};

void TestProgramDriver::looksAtEachObjectOnce_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("there");
    QTest::newRow("the deepest item") << QStringLiteral("deepest") << true;
    QTest::newRow("a name that is not there") << QStringLiteral("nothing") << false;
}

void TestProgramDriver::looksAtEachObjectOnce()
{
    QFETCH(QString, name);
    QFETCH(bool, there);
    // Nested as the interface's items are (a form in a loader, a control's parts, a list's
    // lines), each the visual child of the one above and its QObject child too.
    constexpr int Depth = 16;
    QQuickWindow window;
    int looks = 0;
    QQuickItem *item = window.contentItem();
    for (int level = 0; level < Depth; ++level)
        item = new CountedItem(item, &looks);
    item->setObjectName(QStringLiteral("deepest"));

    looks = 0;
    QCOMPARE(ProgramDriver::itemIn(&window, name), there ? item : nullptr);
    QVERIFY2(looks <= Depth,
             qPrintable(QString::number(looks) + QStringLiteral(" looks at ")
                        + QString::number(Depth) + QStringLiteral(" items")));
}

TIRALO_PROGRAM_TEST_MAIN(TestProgramDriver)
#include "tst_programdriver.moc"
