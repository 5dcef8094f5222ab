#pragma once

#include <QObject>

// A QObject that can re-emit every like-named signal of another object; the base of handlers
// and their notifiers.
class QObjectNotifier : public QObject
{
    Q_OBJECT
public:
    explicit QObjectNotifier(QObject *parent = nullptr);

protected slots:
    // Relays every signal of source that this object also declares (QObject's own excepted).
    void bindSignalsFromObject(QObject *source);
};
