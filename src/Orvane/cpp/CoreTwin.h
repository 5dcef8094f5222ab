#pragma once

#include "TwinObject.h"

#include <QString>

// What both halves of the core service share: its one error, relayed from the backend to every
// frontend.
class CoreTwin : public TwinObject
{
    Q_OBJECT
public:
    using TwinObject::TwinObject;
    Kind twinKind() const override { return KindTwin; }
    virtual void twinFamilyMember() = 0;

signals:
    void error(QString errorText);
};
