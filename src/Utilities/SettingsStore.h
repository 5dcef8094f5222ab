#pragma once

#include <QSettings>

// The program's one settings file, Tiralo.conf in the user's configuration folder (organisation
// "Tiralo", no application name): the program, its console tools and the fakes' programs all
// read and write this same file.
class SettingsStore : public QSettings
{
    Q_OBJECT
public:
    explicit SettingsStore(QObject *parent = nullptr);
};
