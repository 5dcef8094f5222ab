#pragma once

#include "WorldCharListHandlerNotifier.h"

// A character-list notifier that also keeps the list for a QML view. The model owns the
// characters it shows (copies, children of the model), so they stay valid whatever happens to
// the handler that listed them.
class WorldCharListHandlerNotifierModel : public WorldCharListHandlerNotifier
{
    Q_OBJECT
    Q_PROPERTY(QList<QObject *> charsModel READ charsModel NOTIFY charsModelChanged)
public:
    explicit WorldCharListHandlerNotifierModel(QObject *parent = nullptr);
    ~WorldCharListHandlerNotifierModel() override;

    QList<QObject *> charsModel() const { return m_charsModel; }

public slots:
    void updateCharsModel(QList<Player> chars);

signals:
    void charsModelChanged();

private:
    QList<QObject *> m_charsModel;
};
