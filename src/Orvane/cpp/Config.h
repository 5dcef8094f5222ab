#pragma once

#include "PartnerServer.h"
#include "SettingsStore.h"

#include <QString>

// The program's settings in its one settings file (shared with the world header seeds and the web
// client's signing key), and its two build constants; shown to QML as sConf. Every value is read
// from the store when asked for and written at once.
class Config : public SettingsStore
{
    Q_OBJECT
    Q_PROPERTY(QString savedUsername READ savedUsername CONSTANT)
    Q_PROPERTY(PartnerServer *savedPartnerServer READ savedPartnerServer CONSTANT)
    Q_PROPERTY(bool isSavedCustomServer READ isSavedCustomServer CONSTANT)
    Q_PROPERTY(QString programVersion READ programVersion CONSTANT)
    Q_PROPERTY(QString programBuild READ programBuild CONSTANT)
    Q_PROPERTY(uint unwantedUpdateBuild READ unwantedUpdateBuild CONSTANT)
    Q_PROPERTY(bool logFilesEnabled READ logFilesEnabled WRITE setLogFilesEnabled NOTIFY
                   logFilesEnabledChanged)
    Q_PROPERTY(QString logDir READ logDirectory CONSTANT)
public:
    static constexpr char SavedUsernameKey[] = "Saved/Username";
    static constexpr char SavedPartnerServerKey[] = "Saved/PartnerServer";
    static constexpr char SavedCustomServerKey[] = "Saved/CustomServer";
    static constexpr char UnwantedUpdateBuildKey[] = "Update/UnwantedBuild";
    static constexpr char LogFilesEnabledKey[] = "LogFilesEnabled";

    explicit Config(QObject *parent = nullptr);
    ~Config() override;

    // The process-wide store, built on first use; start-up is the first user, so it belongs
    // to the main thread.
    static Config *instance();

    QString savedUsername() const;
    // Null when no partner is saved or the saved value is not a partner record. Otherwise the
    // address of the one record that every read refills, owned by this object.
    PartnerServer *savedPartnerServer();
    bool isSavedCustomServer() const;
    // Constants: safe from any thread.
    static QString programVersion() { return QStringLiteral("1.4.0"); }
    static QString programBuild() { return QStringLiteral("35"); }
    uint unwantedUpdateBuild() const;
    bool logFilesEnabled() const;
    QString logDirectory() const { return logDir; }

    Q_INVOKABLE void setSavedUsername(const QString &username);
    // Saves a copy of the record; null removes the saved partner.
    Q_INVOKABLE void setSavedPartnerServer(PartnerServer *parnterServer);
    Q_INVOKABLE void setSavedCustomServer(bool b);
    Q_INVOKABLE void setUnwantedUpdateBuild(uint build);

    // Folder of the log files, for display only; start-up copies the logger's folder here
    // before the interface loads.
    QString logDir = QStringLiteral("<UNDEFINED>");

public slots:
    // Takes effect at the next start; emits every time, also when the value stays.
    void setLogFilesEnabled(bool enabled);

signals:
    void logFilesEnabledChanged(bool enabled);

private:
    PartnerServer m_lastPartnerServer;
};
