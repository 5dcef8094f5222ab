#include "Utilities/TempFolder.h"
#include "Utilities/TempFolder_p.h"
#include "support/LogSpy.h"
#include "support/TestEnvironment.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QScopeGuard>
#include <QSemaphore>
#include <QTemporaryDir>

#include <atomic>
#include <thread>

#include <cerrno>
#include <csignal>
#include <sys/stat.h>
#include <unistd.h>

namespace {

void writeFile(const QString &path, const QByteArray &content = QByteArrayLiteral("x"))
{
    QFile file(path);
    QVERIFY2(file.open(QIODevice::WriteOnly), qPrintable(path));
    file.write(content);
}

// A process id that no process has now.
pid_t deadPid()
{
    for (pid_t pid = 4194000; pid > 1000; --pid) {
        if (::kill(pid, 0) != 0 && errno == ESRCH)
            return pid;
    }
    return -1;
}

bool exists(const QString &path)
{
    struct stat st;
    return ::lstat(QFile::encodeName(path).constData(), &st) == 0;
}

int modeOf(const QString &path)
{
    struct stat st;
    if (::lstat(QFile::encodeName(path).constData(), &st) != 0)
        return -1;
    return int(st.st_mode & 07777);
}

QString ownPid()
{
    return QString::number(::getpid());
}

} // namespace

// The temporary folder lives in a place every user of the machine can write to: these cases are
// the ways another user (or a crashed run) can have prepared it.
class TestTempFolder : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void cleanup();

    void pathsAreSetButNothingIsCreated();
    void folderIsMadePrivate();
    void leftoversOfEndedRunsAreRemoved();
    void liveInstanceFolderIsKept();
    void linkInsideOwnFolderIsNotFollowed();
    void linkedRootIsNeitherFollowedNorUsed();
    void foreignRootIsNeitherTouchedNorUsed();
    void emptyRootPathRemovesNothing();
    void removalAtTheEndWaitsForAWriteAndEndsWriting();
    void writeSaysWhyItRefused_data();
    void writeSaysWhyItRefused();
    void unusableTemporaryPathFallsBack_data();
    void unusableTemporaryPathFallsBack();

private:
    std::unique_ptr<QTemporaryDir> m_base;
    QString base() const { return m_base->path(); }
};

void TestTempFolder::init()
{
    m_base = std::make_unique<QTemporaryDir>();
    QVERIFY(m_base->isValid());
    setTempRootPath(QString());
    setTempDirPath(QString());
}

void TestTempFolder::cleanup()
{
    // Whatever a case locked up must still be removable by the fixture.
    ::chmod(QFile::encodeName(base() + QStringLiteral("/Tiralo")).constData(), 0700);
    ::lchown(QFile::encodeName(base() + QStringLiteral("/Tiralo")).constData(), ::geteuid(),
             ::getegid());
    m_base.reset();
    setTempRootPath(QString());
    setTempDirPath(QString());
}

void TestTempFolder::pathsAreSetButNothingIsCreated()
{
    TempFolder::setUpPaths(base());
    QCOMPARE(tempRootPath(), base() + QStringLiteral("/Tiralo"));
    QCOMPARE(tempDirPath(), base() + QStringLiteral("/Tiralo/") + ownPid());
    QVERIFY(!exists(tempRootPath()));

    // Starting without a root folder deletes nothing and succeeds.
    removeTempRoot();
    QVERIFY(!exists(tempRootPath()));
    QVERIFY(QFileInfo(base()).isDir());
}

void TestTempFolder::folderIsMadePrivate()
{
    TempFolder::setUpPaths(base());
    QVERIFY(TempFolder::ensureTempDir());
    QCOMPARE(modeOf(tempRootPath()), 0700);
    QCOMPARE(modeOf(tempDirPath()), 0700);

    // A root of this user left open by an older run is closed again.
    QVERIFY(::chmod(QFile::encodeName(tempRootPath()).constData(), 0777) == 0);
    QVERIFY(TempFolder::ensureTempDir());
    QCOMPARE(modeOf(tempRootPath()), 0700);

    // Quitting deletes the process's folder with its copies, and the then empty root.
    QVERIFY(QDir().mkpath(tempDirPath() + QStringLiteral("/assets/dbc")));
    writeFile(tempDirPath() + QStringLiteral("/assets/dbc/12340_en_US.db"));
    removeTempRoot();
    QVERIFY(!exists(tempRootPath()));
}

void TestTempFolder::leftoversOfEndedRunsAreRemoved()
{
    const pid_t dead = deadPid();
    QVERIFY(dead > 0);
    const QString root = base() + QStringLiteral("/Tiralo");
    const QString ended = root + QLatin1Char('/') + QString::number(dead);
    // A folder of an ended process that had this process's id.
    const QString reused = root + QLatin1Char('/') + ownPid();
    QVERIFY(QDir().mkpath(ended + QStringLiteral("/assets/dbc")));
    QVERIFY(QDir().mkpath(reused));
    writeFile(ended + QStringLiteral("/assets/dbc/8606_en_US.db"));
    writeFile(reused + QStringLiteral("/old.db"));
    // Not a process folder: not ours to judge.
    writeFile(root + QStringLiteral("/notes.txt"));

    TempFolder::setUpPaths(base());
    QCOMPARE(tempRootPath(), root);
    removeTempRoot();
    QVERIFY(!exists(ended));
    QVERIFY(!exists(reused));
    QVERIFY(exists(root + QStringLiteral("/notes.txt")));

    QVERIFY(QFile::remove(root + QStringLiteral("/notes.txt")));
    removeTempRoot();
    QVERIFY(!exists(root));
}

void TestTempFolder::liveInstanceFolderIsKept()
{
    const QString root = base() + QStringLiteral("/Tiralo");
    const QString live = root + QLatin1Char('/') + QString::number(::getppid());
    QVERIFY(QDir().mkpath(live + QStringLiteral("/assets/dbc")));
    writeFile(live + QStringLiteral("/assets/dbc/12340_ru_RU.db"));

    TempFolder::setUpPaths(base());
    QVERIFY(TempFolder::ensureTempDir());
    removeTempRoot();
    QVERIFY(exists(live + QStringLiteral("/assets/dbc/12340_ru_RU.db")));
    QVERIFY(!exists(tempDirPath()));
    QVERIFY(exists(root));
}

void TestTempFolder::linkInsideOwnFolderIsNotFollowed()
{
    QTemporaryDir victim;
    QVERIFY(victim.isValid());
    writeFile(victim.path() + QStringLiteral("/precious.txt"));

    TempFolder::setUpPaths(base());
    QVERIFY(TempFolder::ensureTempDir());
    QVERIFY(QFile::link(victim.path(), tempDirPath() + QStringLiteral("/assets")));
    QVERIFY(QFile::link(victim.path() + QStringLiteral("/precious.txt"),
                        tempDirPath() + QStringLiteral("/file")));

    removeTempRoot();
    QVERIFY(!exists(tempRootPath()));
    QVERIFY(exists(victim.path() + QStringLiteral("/precious.txt")));
}

void TestTempFolder::linkedRootIsNeitherFollowedNorUsed()
{
    QTemporaryDir victim;
    QVERIFY(victim.isValid());
    // Looks exactly like leftovers: a folder of an ended process and of this process.
    const QString target = victim.path() + QLatin1Char('/') + QString::number(deadPid());
    QVERIFY(QDir().mkpath(target));
    QVERIFY(QDir().mkpath(victim.path() + QLatin1Char('/') + ownPid()));
    writeFile(target + QStringLiteral("/precious.txt"));
    const QString planted = base() + QStringLiteral("/Tiralo");
    QVERIFY(QFile::link(victim.path(), planted));

    LogSpy log;
    TempFolder::setUpPaths(base());
    const QString own = base() + QStringLiteral("/Tiralo-") + QString::number(::geteuid());
    QCOMPARE(tempRootPath(), own);
    QVERIFY(log.contains(QStringLiteral("default"), QStringLiteral("is not a folder of this user"),
                         QtWarningMsg));

    // Even told to use the link, neither removal nor creation goes through it.
    setTempRootPath(planted);
    setTempDirPath(planted + QLatin1Char('/') + ownPid());
    removeTempRoot();
    QVERIFY(!TempFolder::ensureTempDir());
    QVERIFY(exists(target + QStringLiteral("/precious.txt")));
    QVERIFY(exists(victim.path() + QLatin1Char('/') + ownPid()));
    QVERIFY(QFileInfo(planted).isSymLink());
}

void TestTempFolder::foreignRootIsNeitherTouchedNorUsed()
{
    if (::geteuid() != 0)
        QSKIP("Giving a folder to another user needs root");
    const QString root = base() + QStringLiteral("/Tiralo");
    const QString ended = root + QLatin1Char('/') + QString::number(deadPid());
    QVERIFY(QDir().mkpath(ended));
    writeFile(ended + QStringLiteral("/theirs.db"));
    const uid_t nobody = 65534;
    QVERIFY(::chown(QFile::encodeName(root).constData(), nobody, nobody) == 0);
    QVERIFY(::chmod(QFile::encodeName(root).constData(), 0777) == 0);

    LogSpy log;
    TempFolder::setUpPaths(base());
    QCOMPARE(tempRootPath(), base() + QStringLiteral("/Tiralo-") + QString::number(::geteuid()));
    QVERIFY(log.contains(QStringLiteral("default"), QStringLiteral("is not a folder of this user"),
                         QtWarningMsg));
    QVERIFY(TempFolder::ensureTempDir());
    QCOMPARE(modeOf(tempDirPath()), 0700);

    setTempRootPath(root);
    setTempDirPath(root + QLatin1Char('/') + ownPid());
    removeTempRoot();
    QVERIFY(!TempFolder::ensureTempDir());
    QVERIFY(exists(ended + QStringLiteral("/theirs.db")));
}

void TestTempFolder::emptyRootPathRemovesNothing()
{
    // With no root path the folder named would be the working directory.
    const QString previous = QDir::currentPath();
    QVERIFY(QDir::setCurrent(base()));
    QVERIFY(QDir().mkpath(ownPid()));
    writeFile(ownPid() + QStringLiteral("/kept.txt"));
    removeTempRoot();
    setTempRootPath(QStringLiteral("relative"));
    removeTempRoot();
    QVERIFY(!TempFolder::ensureTempDir());
    QVERIFY(QDir::setCurrent(previous));
    QVERIFY(exists(base() + QLatin1Char('/') + ownPid() + QStringLiteral("/kept.txt")));
}

void TestTempFolder::removalAtTheEndWaitsForAWriteAndEndsWriting()
{
    // The program quits while another thread copies game data into the folder: the removal
    // waits for that copy, and no thread makes the folder again after it.
    TempFolder::setUpPaths(base());
    QSemaphore writing;
    QSemaphore proceed;
    std::atomic<bool> folderKeptWhileWriting{false};
    std::thread writer([&] {
        TempFolder::withTempDir([&](const QString &dir) {
            writing.release();
            proceed.acquire();
            folderKeptWhileWriting = exists(dir);
            return true;
        });
    });
    writing.acquire();
    std::atomic<bool> removed{false};
    std::thread ender([&] {
        TempFolder::removeAtEnd();
        removed = true;
    });
    QTest::qWait(200);
    const bool removedWhileWriting = removed;
    proceed.release();
    writer.join();
    ender.join();
    QVERIFY(!removedWhileWriting);
    QVERIFY(folderKeptWhileWriting);
    QVERIFY(!exists(base() + QStringLiteral("/Tiralo")));

    LogSpy log;
    bool wrote = false;
    QCOMPARE(int(TempFolder::withTempDir([&wrote](const QString &) { return wrote = true; })),
             int(TempFolder::Result::EndBegun));
    QVERIFY(!wrote);
    QVERIFY(!exists(base() + QStringLiteral("/Tiralo")));
    for (const LogSpy::Entry &entry : log.entries())
        QVERIFY2(entry.type != QtWarningMsg && entry.type != QtCriticalMsg,
                 qPrintable(entry.message));

    // A program started anew in this process writes again.
    TempFolder::setUpPaths(base());
    QCOMPARE(int(TempFolder::withTempDir([](const QString &dir) { return exists(dir); })),
             int(TempFolder::Result::Written));
    removeTempRoot();
}

void TestTempFolder::writeSaysWhyItRefused_data()
{
    QTest::addColumn<bool>("folderUsable");
    QTest::addColumn<bool>("writeSucceeds");
    // 0: never; 1: before the write; 2: the moment the write has let go of the folder.
    QTest::addColumn<int>("endBegins");
    QTest::addColumn<int>("expected");
    QTest::addColumn<bool>("runs");
    const int written = int(TempFolder::Result::Written);
    const int endBegun = int(TempFolder::Result::EndBegun);
    const int failed = int(TempFolder::Result::WriteFailed);
    QTest::newRow("written") << true << true << 0 << written << true;
    QTest::newRow("write failed") << true << false << 0 << failed << true;
    QTest::newRow("folder cannot be made") << false << true << 0 << failed << false;
    QTest::newRow("the end had begun") << true << true << 1 << endBegun << false;
    QTest::newRow("written as the end began") << true << true << 2 << written << true;
    QTest::newRow("write failed as the end began") << true << false << 2 << failed << true;
    QTest::newRow("folder cannot be made as the end began")
        << false << true << 2 << failed << false;
}

void TestTempFolder::writeSaysWhyItRefused()
{
    QFETCH(bool, folderUsable);
    QFETCH(bool, writeSucceeds);
    QFETCH(int, endBegins);
    QFETCH(int, expected);
    QFETCH(bool, runs);
    TempFolder::setUpPaths(base());
    if (!folderUsable) {
        // Where the process's folder should be lies a file.
        QVERIFY(QDir().mkpath(tempRootPath()));
        writeFile(tempDirPath());
    }
    if (endBegins == 1)
        TempFolder::removeAtEnd();
    TempFolder::setUsedHook([endBegins] {
        if (endBegins == 2)
            TempFolder::removeAtEnd();
    });
    const auto unhook = qScopeGuard([] { TempFolder::setUsedHook({}); });

    LogSpy log;
    bool ran = false;
    const TempFolder::Result result = TempFolder::withTempDir([&](const QString &) {
        ran = true;
        return writeSucceeds;
    });
    QCOMPARE(int(result), expected);
    QCOMPARE(ran, runs);
    // Only the folder that cannot be made is worth a line above debug level.
    QCOMPARE(log.messages(QStringLiteral("default"), QtCriticalMsg).size(), folderUsable ? 0 : 1);
    if (endBegins != 0)
        QVERIFY(!exists(tempDirPath()));
}

void TestTempFolder::unusableTemporaryPathFallsBack_data()
{
    QTest::addColumn<QByteArray>("tmpdir");
    // Whether the value is refused with a warning: an empty one means "/tmp" to Qt as well.
    QTest::addColumn<bool>("refused");
    QTest::newRow("empty") << QByteArray("") << false;
    QTest::newRow("missing") << QByteArray("/nonexistent/tiralo-tmp") << true;
    QTest::newRow("relative") << QByteArray("tmp") << true;
    QTest::newRow("file system root") << QByteArray("/") << true;
}

void TestTempFolder::unusableTemporaryPathFallsBack()
{
    QFETCH(QByteArray, tmpdir);
    QFETCH(bool, refused);
    const QByteArray saved = qgetenv("TMPDIR");
    const bool wasSet = qEnvironmentVariableIsSet("TMPDIR");
    qputenv("TMPDIR", tmpdir);
    LogSpy log;
    const QString chosen = TempFolder::systemTempPath();
    TempFolder::setUpPaths(QString::fromLatin1(tmpdir));
    if (wasSet)
        qputenv("TMPDIR", saved);
    else
        qunsetenv("TMPDIR");

    QCOMPARE(chosen, QStringLiteral("/tmp"));
    // The warning names the value refused as it was given, which Qt's own reading of it (the
    // canonical path, empty for a folder that does not exist) may not show.
    const QString named =
        QStringLiteral("Temp path \"%1\" is not usable").arg(QString::fromLatin1(tmpdir));
    QVERIFY2(log.contains(QStringLiteral("default"), refused ? named : QStringLiteral("not usable"),
                          QtWarningMsg)
                 == refused,
             qPrintable(log.messages(QStringLiteral("default")).join(QLatin1Char('\n'))));
    QVERIFY(tempRootPath().startsWith(QStringLiteral("/tmp/Tiralo")));
    QVERIFY(tempDirPath().endsWith(QLatin1Char('/') + ownPid()));
}

TIRALO_TEST_MAIN(TestTempFolder)
#include "tst_tempfolder.moc"
