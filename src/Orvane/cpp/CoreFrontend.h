#pragma once

#include "CoreTwin.h"

// The core service as the main window holds it: creating the first one starts the core thread
// with its services; its error() tells that the game data could not be prepared. Not final: QML
// creates it through a class derived from it.
class CoreFrontend : public CoreTwin
{
    Q_OBJECT
public:
    static constexpr char twinNameText[] = "Core";

    explicit CoreFrontend(QObject *parent = nullptr);

    Kind twinKind() const override { return KindFrontend; }
    const QMetaObject *twinBaseMetaObject() override { return &CoreTwin::staticMetaObject; }
    QString twinName() override { return QLatin1String(twinNameText); }
    void twinFamilyMember() override { }
};
