/*
 * Binds the store to the native format in user scope, keyed by organisation only.
 */
#include "SettingsStore.h"

SettingsStore::SettingsStore(QObject *parent)
    : QSettings(QSettings::NativeFormat, QSettings::UserScope, QStringLiteral("Tiralo"), QString(),
                parent)
{ }
