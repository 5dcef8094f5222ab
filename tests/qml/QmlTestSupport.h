#pragma once

#include "support/BackendsGone.h"

#include <QList>
#include <QObject>
#include <QStringList>
#include <QUrl>

// What the QML tests need beyond the program's own context: the program's log files, the icon
// names the player record computes, a world session's character, objects by name, the settings
// file, the addresses handed to the desktop, the wait for the backends of frontends a test made,
// and how long a test waits. Published to the tests as "testSupport".
class QmlTestSupport : public QObject
{
    Q_OBJECT
public:
    explicit QmlTestSupport(QObject *parent = nullptr);
    ~QmlTestSupport() override;

    // Sends every message through the program's logger as well, from now until Qt Quick Test
    // puts its own handler back at the end of the test file (it shows them in its output and
    // writes no file otherwise). File logging on, console off.
    Q_INVOKABLE void routeMessagesToLogger();

    // The text of a file in the program's log folder ("" when it does not exist).
    Q_INVOKABLE QString logFileText(const QString &fileName) const;
    // Every race and class icon name the player record can give, with its folder below
    // assets/img/ ("races/races_human-male.png"), the error images included.
    Q_INVOKABLE QStringList playerIconPaths() const;

    // Gives a world session frontend another character the way its backend does: the
    // frontend's own player object is overwritten in place, then playerChanged follows.
    Q_INVOKABLE void setWorldSessionPlayer(QObject *worldSession, const QString &name, uint level,
                                           uint race, uint classId, uint gender);

    // The object of that name among the QObject children of root, however deep (QML makes
    // every object a child of the item or window it is declared in); null when there is none.
    Q_INVOKABLE QObject *findObject(QObject *root, const QString &objectName) const;

    // The program's settings file: emptied, as text (what has been written so far), and a
    // partner saved in it as the sign-in form saves one.
    Q_INVOKABLE void clearSettings();
    Q_INVOKABLE QString settingsText() const;
    Q_INVOKABLE void savePartner(uint serverId, const QString &serverName, const QString &realmlist,
                                 const QString &siteUrl);

    // Addresses the desktop was asked to open (never opened), oldest first.
    Q_INVOKABLE QStringList openedUrls() const;
    Q_INVOKABLE void clearOpenedUrls();

    // A test that makes a frontend, or an item that holds frontends however deep, watches it,
    // and once it has destroyed it waits (serving events, the deferred deletion included) until
    // the backends have acted on that, so nothing of it logs after the test function. Objects
    // that are no frontend are passed over.
    Q_INVOKABLE void watchBackend(QObject *object);
    Q_INVOKABLE bool waitForBackends();

    // A wait of ms in the build the suites were timed for, in this run (TestWaits::scaled): the
    // time of every tryVerify, tryCompare and SignalSpy.wait.
    Q_INVOKABLE int scaledWait(int ms) const;

public slots:
    void openUrl(const QUrl &url);

private:
    QStringList m_openedUrls;
    BackendsGone m_backends;
};
