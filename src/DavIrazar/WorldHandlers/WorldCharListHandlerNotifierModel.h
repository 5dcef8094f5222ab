#pragma once

#include "WorldCharListHandlerNotifier.h"

// A character-list notifier that also keeps the list for a QML view. The model owns the
// characters it shows (copies, children of the model), so they stay valid whatever happens to
// the handler that listed them. The handler it is attached to hands it every list.
class WorldCharListHandlerNotifierModel : public WorldCharListHandlerNotifier
{
    Q_OBJECT
    Q_PROPERTY(QList<QObject *> charsModel READ charsModel NOTIFY charsModelChanged)
public:
    explicit WorldCharListHandlerNotifierModel(QObject *parent = nullptr);
    ~WorldCharListHandlerNotifierModel() override;

    QList<QObject *> charsModel() const { return m_charsModel; }

public slots:
    // Replaces the list with copies of the given Player objects, which need to live only for
    // this call; other objects are skipped. The previous copies are deleted later, so a view
    // still bound to them is not left with dangling objects while it rebinds.
    void updateCharsModel(const QList<QObject *> &chars);

signals:
    void charsModelChanged();

private:
    QList<QObject *> m_charsModel;
};
